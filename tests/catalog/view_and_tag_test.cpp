/*
 * Runs viewAndTag against a fake console and checks which catalog entries are left, what the
 * screen shows and what becomes of the menu choice. The fixture fills the catalog, queues the keys
 * and makes the call, and the tests then read the same catalog and console. All keys must be
 * queued beforehand, because the list runs inside the call. The last test needs no console: it
 * hands a string of marks straight to removeMarkedEntries.
 */
#include "catalog/view_and_tag.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "console/output.h"
#include "program.h"
#include "support/fake_dos.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::FakeDos;
using test::TestConsole;

const std::string kEnter(1, key::enter);
const std::string kSpace(1, key::space);
const std::string kDown = extendedKey(KeyCode::down);

// Members are initialized in the order declared, so the console and the fake DOS must stay above
// program, which is built from them.
struct ViewFixture : ::testing::Test {
    TestConsole t;
    FakeDos dos;
    Program program{t.console, dos};
    int choice = 3;  // the main menu's View

    // A read catalog of count entries NAME1 .. NAMEn, each with comment "cn".
    void readEntries(int count) {
        // Writes rows 1 to count and leaves later rows as they were, so a smaller count after a
        // larger one would leave old entries past entryCount.
        DiskCatalog& c = program.catalog;
        for (int i = 1; i <= count; ++i) {
            std::string name = "NAME" + std::to_string(i) + ".TXT";
            // Names are padded to 12 characters: "NAME1.TXT" gets three spaces, "NAME14.TXT" two.
            // Comparisons with the stored name must include them.
            name.resize(12, ' ');
            c.entries[i] = {name, " 1-05-1990", " 1:07:58pm", "    " + std::to_string(100 + i),
                            "_____A", "c" + std::to_string(i)};
        }
        c.entryCount = static_cast<std::int16_t>(count);
        c.filesRead = static_cast<std::int16_t>(count);
        c.totalBytes = 362'496;
        c.freeBytes = 1024;
    }
    void view(const std::vector<std::string>& keys) {
        for (const std::string& k : keys) t.keys.push(k);
        viewAndTag(program.console, program.catalog, choice);
        // A leftover key means the list closed sooner than the script expected; a script that is
        // too short throws KeyScriptExhausted instead.
        EXPECT_TRUE(t.keys.empty());
    }
    // "N1:c1 N4:c4": the rows in use, by the digit of their name and their comment.
    std::string rows() const {
        std::string out;
        const DiskCatalog& c = program.catalog;
        for (int i = 1; i <= c.entryCount; ++i) {
            if (!out.empty()) out += ' ';
            // Takes a single digit after "NAME", so it tells entries apart only up to NAME9;
            // NAME14 would read as N1.
            out += "N" + c.entries[i].name.substr(4, 1) + ":" + c.entries[i].comment;
        }
        return out;
    }
    // With first at kCatalogRows + 1 the loop checks nothing, which is right for a full catalog.
    void expectRowsEmptyFrom(int first) const {
        for (int i = first; i <= kCatalogRows; ++i) {
            const CatalogEntry& e = program.catalog.entries[i];
            EXPECT_TRUE(e.name.empty() && e.comment.empty() && e.sizeText.empty() &&
                        e.date.empty() && e.time.empty() && e.attributes.empty())
                << "row " << i;
        }
    }
};

TEST_F(ViewFixture, RemovesTheMarkedEntriesWithTheirComments) {
    // The cursor starts on entry 1 and Space marks without moving it. In the first case Down,
    // Space, Down, Space marks 2 and 3, leaving 1, 4 and 5; in the third a second Space takes the
    // mark off again.
    struct Case {
        std::vector<std::string> keys;
        const char* left;
    } const cases[] = {
        {{kDown, kSpace, kDown, kSpace, kEnter}, "N1:c1 N4:c4 N5:c5"},
        {{kSpace, kDown, kSpace, kDown, kSpace, kDown, kSpace, kDown, kSpace, kEnter}, ""},
        {{kDown, kSpace, kSpace, kEnter}, "N1:c1 N2:c2 N3:c3 N4:c4 N5:c5"},
        {{kSpace, kDown, kDown, kDown, kDown, kSpace, kEnter}, "N2:c2 N3:c3 N4:c4"},
        {{kEnter}, "N1:c1 N2:c2 N3:c3 N4:c4 N5:c5"},
    };
    for (const Case& c : cases) {
        readEntries(5);
        view(c.keys);
        EXPECT_EQ(rows(), c.left);
        expectRowsEmptyFrom(program.catalog.entryCount + 1);
        EXPECT_EQ(program.catalog.filesRead, 5) << "the Read's count stays";
        EXPECT_EQ(program.catalog.totalBytes, 362'496);
        EXPECT_EQ(choice, 0);
        // The call has set choice to 0, so the next case needs the menu's value back.
        choice = 3;
    }
}

// Exclusions the collection catalog put back show as marks: Space takes one off and its row
// stays; the rows still marked when the list closes are removed, as marked ones always are.
TEST_F(ViewFixture, ExcludedRowsStartMarkedAndSpaceUnmarksThem) {
    readEntries(5);
    program.catalog.entries[2].excluded = true;
    program.catalog.entries[4].excluded = true;
    t.keys.push(kDown);
    // The exception leaves the list before Enter closes it, so nothing is removed and both marks
    // are still on the screen.
    EXPECT_THROW(viewAndTag(program.console, program.catalog, choice), KeyScriptExhausted);
    // Entry n is on screen row 9 + n. Its text fills columns 18 to 62, and a marked entry has >
    // and < in columns 17 and 63.
    EXPECT_EQ(t.text(10, 17, 63), " NAME1.TXT         101   1-05-1990   1:07:58pm ");
    EXPECT_EQ(t.text(11, 17, 63), ">NAME2.TXT         102   1-05-1990   1:07:58pm<");
    EXPECT_EQ(t.text(13, 17, 63), ">NAME4.TXT         104   1-05-1990   1:07:58pm<");

    readEntries(5);
    program.catalog.entries[2].excluded = true;
    program.catalog.entries[4].excluded = true;
    view({kDown, kSpace, kEnter});
    // Entry 2 was unmarked and stays; entry 4 kept its starting mark and is removed.
    EXPECT_EQ(rows(), "N1:c1 N2:c2 N3:c3 N5:c5");
    EXPECT_EQ(selectedCount(program.catalog), 4);
    for (int i = 1; i <= kCatalogRows; ++i) EXPECT_FALSE(program.catalog.entries[i].excluded) << i;
}

TEST_F(ViewFixture, ListsTheCatalogUnderTheTitleWindow) {
    readEntries(20);
    // Stop at the first key so that the screen can be read while the list waits.
    t.keys.push(kDown);
    EXPECT_THROW(viewAndTag(program.console, program.catalog, choice), KeyScriptExhausted);
    EXPECT_EQ(t.text(8, 15, 65), " ** Tag files <SPACEBAR> to EXCLUDE from listing **");
    EXPECT_EQ(t.attr(8, 20), attributeOf(11, 4));
    EXPECT_EQ(t.text(10, 18, 62), "NAME1.TXT         101   1-05-1990   1:07:58pm");
    // The list shows 14 entries at a time, on screen rows 10 to 23, so 15 to 20 are out of sight.
    EXPECT_EQ(t.text(23, 18, 62), "NAME14.TXT        114   1-05-1990   1:07:58pm");
    EXPECT_EQ(t.attr(12, 18), attributeOf(14, 4));
}

TEST_F(ViewFixture, MarksAreKeptAlignedAcrossConsecutiveRemovals) {
    readEntries(30);
    std::vector<std::string> keys;
    // Mark rows 14 to 17, the list scrolling on the way, and the last row.
    for (int i = 1; i < 14; ++i) keys.push_back(kDown);
    for (int i = 14; i <= 17; ++i) keys.insert(keys.end(), {kSpace, kDown});
    keys.push_back(extendedKey(KeyCode::end));
    keys.insert(keys.end(), {kSpace, kEnter});
    view(keys);
    // Five of the 30 are gone. Old entry 18 moves up four places to 14, and old 29 to 25.
    EXPECT_EQ(program.catalog.entryCount, 25);
    EXPECT_EQ(program.catalog.entries[13].name, "NAME13.TXT  ");
    EXPECT_EQ(program.catalog.entries[14].name, "NAME18.TXT  ");
    EXPECT_EQ(program.catalog.entries[14].comment, "c18");
    EXPECT_EQ(program.catalog.entries[25].name, "NAME29.TXT  ");
    expectRowsEmptyFrom(26);
}

TEST_F(ViewFixture, ClearsTheAreasItDrewOn) {
    readEntries(5);
    view({kDown, kSpace, kEnter});
    const int green = attributeOf(6, 2);
    for (int row : {7, 8, 9, 16, 24, 25}) {
        EXPECT_EQ(t.text(row), std::string(80, ' ')) << row;
        // Columns 1 and 80 are both checked because the clearing must reach the full width of the
        // screen.
        EXPECT_EQ(t.attr(row, 1), green) << row;
        EXPECT_EQ(t.attr(row, 80), green) << row;
    }
    // The list rows between the cleared areas stay until the main loop redraws.
    EXPECT_EQ(t.text(10, 18, 26), "NAME1.TXT");
}

TEST_F(ViewFixture, EmptyCatalogShowsTheTitleButNoList) {
    readEntries(0);
    program.catalog.filesRead = 2;
    // With no keys queued, a list that waited for one would throw, so returning at all shows that
    // none was opened.
    view({});
    EXPECT_EQ(program.catalog.entryCount, 0);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(t.text(8), std::string(80, ' '));
    EXPECT_EQ(t.text(12, 16, 66), std::string(51, ' '));
}

TEST_F(ViewFixture, RefusesBeforeARead) {
    program.catalog.entries[1].name = "LEFT.OVER   ";
    // An entry count of 1 does not make the catalog count as read: the call is still refused.
    program.catalog.entryCount = 1;
    t.keys.push("x", 500);  // the notice scrolls until a key comes
    viewAndTag(program.console, program.catalog, choice);
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(t.buzzes(), 1);
    EXPECT_EQ(choice, 3) << "the refusal changes nothing";
    EXPECT_EQ(program.catalog.entryCount, 1);
    EXPECT_EQ(program.catalog.entries[1].name, "LEFT.OVER   ");
    // The notice moves, so its words are looked for anywhere in columns 10 to 68.
    EXPECT_NE(t.text(12, 10, 68).find("READ a disk"), std::string::npos);
    EXPECT_EQ(t.attr(12, 40), attributeOf(14, 4));
    EXPECT_EQ(t.text(8), std::string(80, ' ')) << "no title window";
}

TEST(RemoveMarkedEntries, IgnoresMarksBeyondTheCatalogAndOtherCharacters) {
    DiskCatalog c;
    for (int i = 1; i <= 3; ++i) c.entries[i].name = std::string(1, char('A' + i - 1));
    c.entryCount = 3;
    // The first character belongs to entry 1. Y and 0 leave A and B alone, the 1 in third place
    // removes C, and the last three have no entry to act on.
    removeMarkedEntries(c, "Y01111");
    EXPECT_EQ(c.entryCount, 2);
    EXPECT_EQ(c.entries[1].name, "A");
    EXPECT_EQ(c.entries[2].name, "B");
    EXPECT_TRUE(c.entries[3].name.empty());
}

}  // namespace
}  // namespace qm
