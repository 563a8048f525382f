/*
 * Runs pickList with scripted keys and checks the window it leaves on the screen, the buzzes and
 * the returned choice and marks. Most tests go through Pick, whose constructor queues the keys and
 * runs the list to its end. A script without Enter runs dry inside pickList, and the exception
 * freezes the screen at that moment, so a test can look at a list still in use. Pick's helpers
 * then translate window rows and columns into screen cells.
 */
#include "console/pick_list.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "base/keys.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

const std::string kEnter(1, key::enter);
const std::string kSpace(1, key::space);
const std::string kDown = extendedKey(KeyCode::down);
const std::string kUp = extendedKey(KeyCode::up);
const std::string kHome = extendedKey(KeyCode::home);
const std::string kEnd = extendedKey(KeyCode::end);
const std::string kPgUp = extendedKey(KeyCode::pageUp);
const std::string kPgDn = extendedKey(KeyCode::pageDown);

std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int k = 1; k <= count; ++k) lines.push_back("Line " + std::to_string(k));
    return lines;
}

std::vector<std::string> repeat(const std::string& k, int times) {
    return std::vector<std::string>(times, k);
}

// The list of the View command's size: 30 lines, 14 rows, width 45, at row 9, column 16.
struct Pick {
    TestConsole t;
    PickListResult result;
    // Stays false when the keys ran out before Enter. The result then still has its initial value,
    // and only the screen and the buzzes are worth checking.
    bool finished = false;
    int top, left, width;

    Pick(std::vector<std::string> keys, int count = 30, int rows = 14, std::string marks = "N",
         int top_ = 9, int left_ = 16, int width_ = 45, int style = 6)
        : top(top_), left(left_), width(width_) {
        // The whole script must be queued before the call, because pickList runs to its end inside
        // this constructor.
        for (const auto& k : keys) t.keys.push(k);
        try {
            result = pickList(t.console, top, left, 15, 14, 1, style, rows, width,
                              numberedLines(count), "[FileName  -  Size]", marks);
            finished = true;
        } catch (const KeyScriptExhausted&) {
        }
    }
    // The columns from left are: border, bar of width + 2 cells, divider, indicator, border. With
    // left 16 and width 45 the bar takes 17 to 63, the divider 64, the indicator 65 and the right
    // border 66.
    int right() const { return left + width + 5; }
    // The bare line shown on window row i.
    std::string shown(int i) const {
        std::string s = t.text(top + i, left + 2, left + width + 1);
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is
        // an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int barRow() const {
        for (int i = 1; i <= 25 - top; ++i) {
            // 112 is 0x70, foreground 0 on background 7, the bar's attribute. The cell tested is
            // the bar's first one, left of the text.
            if (t.attr(top + i, left + 1) == 112) return i;
        }
        return 0;
    }
    // Window row of the indicator, with its character.
    std::pair<int, unsigned char> indicator() const {
        for (int i = 1; top + i < 25; ++i) {
            unsigned char c = t.ch(top + i, right() - 1);
            if (c != ' ') return {i, c};
        }
        return {0, ' '};
    }
};

TEST(PickList, ViewWindowGeometry) {
    // With no keys the script ends at the first wait, so the screen shows the list as it opens.
    // The bottom border is on row 24, which is top 9 plus 14 rows plus 1.
    Pick p({});
    EXPECT_EQ(p.t.ch(9, 16), 0xD5);
    EXPECT_EQ(p.t.ch(9, 66), 0xB8);
    EXPECT_EQ(p.t.ch(24, 16), 0xD4);
    EXPECT_EQ(p.t.ch(24, 66), 0xBE);
    EXPECT_EQ(p.t.ch(9, 64), 0xD1);
    EXPECT_EQ(p.t.ch(24, 64), 0xCF);
    EXPECT_EQ(p.t.ch(15, 64), 0xB3);
    EXPECT_EQ(p.t.attr(25, 20), 0);  // shadow row
    EXPECT_EQ(p.t.text(9, 19, 37), "[FileName  -  Size]");
    EXPECT_EQ(p.shown(1), "Line 1");
    EXPECT_EQ(p.shown(14), "Line 14");
    EXPECT_EQ(p.barRow(), 1);
    EXPECT_EQ(p.t.attr(10, 63), 112);
    EXPECT_EQ(p.t.attr(11, 17), 0x1F);
    // The indicator also tells which moves are possible: 25 is the down arrow on the first line,
    // 24 the up arrow on the last, 18 the double arrow in between, and 8 stands for a list of one
    // line.
    EXPECT_EQ(p.indicator(), (std::pair<int, unsigned char>{1, 25}));
    EXPECT_EQ(p.t.attr(10, 65), 0x1E);
}

TEST(PickList, SmallWindowSnapshot) {
    TestConsole t;
    t.keys.push(kDown);
    t.keys.push(kEnter);
    PickListResult r = pickList(t.console, 2, 3, 7, 15, 0, 2, 3, 10, {"one", "two", "three"},
                                "[Hi]", "n");
    EXPECT_EQ(r.chosen, 2);
    EXPECT_EQ(t.text(2, 3, 18), "\xD5\xCD\xCD[Hi]\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xB8");
    EXPECT_EQ(t.text(3, 3, 18), "\xB3 one        \xB3 \xB3");
    EXPECT_EQ(t.text(4, 3, 18), "\xB3 two        \xB3\x12\xB3");
    EXPECT_EQ(t.text(5, 3, 18), "\xB3 three      \xB3 \xB3");
    EXPECT_EQ(t.text(6, 3, 18), "\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xBE");
    EXPECT_EQ(t.attr(4, 4), 112);
    EXPECT_EQ(t.attr(4, 15), 112);
    EXPECT_EQ(t.attr(3, 4), 0x07);
}

TEST(PickList, SingleLineRefusesMovesAndReturnsOne) {
    Pick p({kDown, kUp, kHome, kEnd, kEnter}, 1, 14);
    ASSERT_TRUE(p.finished);
    EXPECT_EQ(p.t.buzzes(), 4);
    EXPECT_EQ(p.result.chosen, 1);
    EXPECT_EQ(p.result.rows, 1);
    EXPECT_EQ(p.indicator(), (std::pair<int, unsigned char>{1, 8}));
}

TEST(PickList, DownMovesTheBarThenScrolls) {
    Pick thirteen(repeat(kDown, 13));
    EXPECT_EQ(thirteen.barRow(), 14);
    EXPECT_EQ(thirteen.shown(1), "Line 1");
    EXPECT_EQ(thirteen.t.attr(23, 20), 112);

    Pick fourteen(repeat(kDown, 14));
    EXPECT_EQ(fourteen.barRow(), 14);
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(fourteen.shown(i), "Line " + std::to_string(i + 1));
    EXPECT_EQ(fourteen.t.attr(22, 20), 0x1F);
    EXPECT_EQ(fourteen.indicator(), (std::pair<int, unsigned char>{7, 18}));
    EXPECT_EQ(fourteen.t.buzzes(), 0);

    std::vector<std::string> keys = repeat(kDown, 14);
    keys.push_back(kEnter);
    Pick chosen(keys);
    EXPECT_EQ(chosen.result.chosen, 15);
}

TEST(PickList, IndicatorRowIsComputedInSinglePrecision) {
    // 8 / (32 / 14) + 0.5 and 9 / (36 / 14) + 0.5 are both 4 exactly: single precision falls
    // short of it in the first case, double precision in the second.
    Pick of32(repeat(kDown, 7), 32);
    EXPECT_EQ(of32.indicator(), (std::pair<int, unsigned char>{3, 18}));
    Pick of36(repeat(kDown, 8), 36);
    EXPECT_EQ(of36.indicator(), (std::pair<int, unsigned char>{4, 18}));
}

TEST(PickList, UpScrollsBackAtTheTop) {
    std::vector<std::string> keys = repeat(kDown, 14);
    for (int i = 0; i < 14; ++i) keys.push_back(kUp);
    Pick p(keys);
    EXPECT_EQ(p.barRow(), 1);
    EXPECT_EQ(p.shown(1), "Line 1");
    EXPECT_EQ(p.shown(14), "Line 14");
    // The formula alone would give 1 / (30 / 14) + 0.5, about 0.97 and so row 0; the first line
    // must still show on row 1.
    EXPECT_EQ(p.indicator(), (std::pair<int, unsigned char>{1, 25}));
    keys.push_back(kUp);
    Pick refused(keys);
    EXPECT_EQ(refused.t.buzzes(), 1);
}

// Cells that differ between two screens, as (row, column).
std::set<std::pair<int, int>> changedCells(const Screen& a, const Screen& b) {
    std::set<std::pair<int, int>> cells;
    for (int r = 1; r <= kScreenRows; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            if (!(a.at(r, c) == b.at(r, c))) cells.insert({r, c});
        }
    }
    return cells;
}

TEST(PickList, OneLineStepChangesOnlyTheBarLinesAndTheIndicator) {
    Pick before(repeat(kDown, 5));
    Pick after(repeat(kDown, 6));
    std::set<int> rows;
    for (auto [r, c] : changedCells(before.t.console.screen, after.t.console.screen)) {
        rows.insert(r);
        EXPECT_TRUE((c >= 17 && c <= 63) || c == 65) << r << "," << c;
    }
    // Bar from window row 6 to 7 (rows 15, 16); the indicator stays on window row 3.
    EXPECT_EQ(rows, (std::set<int>{15, 16}));

    Pick scrolled(repeat(kDown, 14));
    // The temporary Pick lives until changedCells has returned. The set holds plain row and column
    // numbers, so the loop does not depend on the destroyed screen.
    for (auto [r, c] : changedCells(Pick(repeat(kDown, 13)).t.console.screen,
                                    scrolled.t.console.screen)) {
        EXPECT_TRUE(r >= 10 && r <= 23 && ((c >= 17 && c <= 63) || c == 65)) << r << "," << c;
    }
}

TEST(PickList, RowsShrinkToTheCount) {
    Pick p({kEnter}, 10, 14);
    ASSERT_TRUE(p.finished);
    EXPECT_EQ(p.result.rows, 10);
    // The window is still on the screen after Enter, so its size can be checked once pickList has
    // returned.
    EXPECT_EQ(p.t.ch(20, 16), 0xD4);  // bottom border at top + 11
    EXPECT_EQ(p.t.attr(21, 20), 0);   // shadow below it
    EXPECT_EQ(p.t.ch(22, 20), ' ');
    EXPECT_EQ(p.t.attr(22, 20), 0x07);
}

TEST(PickList, PagesStopAtTheEndsWithTheBuzz) {
    struct Step {
        std::string key;
        int first;
        int buzzes;
    };
    // The last possible first line is 30 - 14 + 1 = 17, so the second page down moves by 2 instead
    // of 14 and buzzes. Going up, 17 - 14 gives 3, and the next page is cut short at 1.
    const std::vector<Step> steps = {
        {kPgDn, 15, 0}, {kPgDn, 17, 1}, {kPgUp, 3, 1}, {kPgUp, 1, 2}};
    std::vector<std::string> keys;
    for (const Step& s : steps) {
        keys.push_back(s.key);
        // Every step replays the script from the start in a new Pick, so the expected buzzes are
        // running totals.
        Pick p(keys);
        EXPECT_EQ(p.shown(1), "Line " + std::to_string(s.first)) << keys.size();
        EXPECT_EQ(p.barRow(), 1);
        EXPECT_EQ(p.t.buzzes(), s.buzzes) << keys.size();
    }
    keys.push_back(kEnter);
    Pick done(keys);
    EXPECT_EQ(done.result.chosen, 1);

    Pick withBar({kDown, kDown, kPgDn, kEnter});
    EXPECT_EQ(withBar.result.chosen, 17);
}

TEST(PickList, EndAndHome) {
    Pick end({kEnd});
    EXPECT_EQ(end.shown(1), "Line 17");
    EXPECT_EQ(end.barRow(), 14);
    EXPECT_EQ(end.t.attr(23, 18), 112);
    EXPECT_EQ(end.t.text(23, 18, 24), "Line 30");
    EXPECT_EQ(end.indicator(), (std::pair<int, unsigned char>{14, 24}));
    // The second End and the second Home change nothing and buzz once each.
    Pick endAgain({kEnd, kEnd, kHome, kHome, kEnter});
    EXPECT_EQ(endAgain.t.buzzes(), 2);
    EXPECT_EQ(endAgain.result.chosen, 1);
    Pick shortEnd({kEnd, kEnter}, 5, 14);
    EXPECT_EQ(shortEnd.result.chosen, 5);
    EXPECT_EQ(shortEnd.barRow(), 5);
}

TEST(PickList, MarkingTogglesWithSpace) {
    Pick marked({kDown, kDown, kSpace}, 5, 5, "y", 3, 10, 20, 1);
    // The marks sit in the bar's outer cells, columns 11 and 32, so the 20 columns of text between
    // them do not shift.
    EXPECT_EQ(marked.t.text(6, 11, 32), ">Line 3" + std::string(14, ' ') + "<");
    EXPECT_EQ(marked.t.attr(6, 11), 112);
    EXPECT_EQ(marked.t.text(5, 11, 32), " Line 2" + std::string(15, ' '));

    Pick result({kDown, kDown, kSpace, kEnter}, 5, 5, "Y", 3, 10, 20, 1);
    EXPECT_EQ(result.result.marks, "00100");
    EXPECT_EQ(result.result.chosen, 3);
    Pick twice({kDown, kDown, kSpace, kSpace, kEnter}, 5, 5, "Y", 3, 10, 20, 1);
    EXPECT_EQ(twice.result.marks, "00000");
    EXPECT_EQ(twice.t.text(6, 11, 32), " Line 3" + std::string(15, ' '));
}

TEST(PickList, MarkingOffRefusesSpace) {
    // A single Y in either case turns marking on, but a word that begins with Y does not. The
    // marks still come back as one 0 per line.
    for (const std::string marks : {"N", "", "YES"}) {
        Pick p({kSpace, kEnter}, 5, 5, marks);
        EXPECT_EQ(p.t.buzzes(), 1) << marks;
        EXPECT_EQ(p.result.marks, "00000") << marks;
    }
}

TEST(PickList, UnlistedKeysAreRefused) {
    // Scan code 32 has the same number as the space character. Code that looked at the last
    // character of the key alone would mark a line here.
    Pick p({extendedKey(32), "a", std::string(1, key::escape), extendedKey(KeyCode::left),
            extendedKey(KeyCode::f1), kEnter},
           5, 5, "Y");
    EXPECT_EQ(p.t.buzzes(), 5);
    EXPECT_EQ(p.result.marks, "00000");
    EXPECT_EQ(p.result.chosen, 1);
}

TEST(PickList, OverlongLinesAreCutAtTheWindow) {
    TestConsole t;
    t.keys.push(kEnter);
    pickList(t.console, 2, 3, 7, 15, 0, 4, 2, 5, {"ABCDEFGHIJ", "xy"}, "", "N");
    // Width 5 keeps ABCDE and drops the rest, so the blank after the text, the divider and the
    // border stay intact.
    EXPECT_EQ(t.text(3, 3, 13), "\xB3 ABCDE \xB3\x19\xB3");
}

TEST(PickList, EmptyListReturnsAtOnce) {
    TestConsole t;
    // No key is queued, so a wait for one would throw and fail the test. Choice 0 means that no
    // line was chosen, as lines count from 1.
    PickListResult r = pickList(t.console, 2, 3, 7, 15, 0, 4, 2, 5, {}, "", "Y");
    EXPECT_EQ(r.chosen, 0);
    EXPECT_EQ(r.marks, "");
}

}  // namespace
}  // namespace qm
