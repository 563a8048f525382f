/*
 * Drives editLine with scripted keys and checks the edited text, the buzzes, the cursor and the
 * cells on the screen. Each Edit object builds a fresh console, queues its keys and runs the
 * editor once in its constructor; the tests then read what is left. A script ending in Enter gives
 * a finished edit, while one without it stops in the middle, with the screen as it was after the
 * last key. The table in KeyCommands covers the keys, and the later tests cover geometry,
 * centring, cursor shape and overlong text.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/keys.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

const std::string kEnter(1, key::enter);
const std::string kEsc(1, key::escape);
const std::string kBackspace(1, key::backspace);
const std::string kCtrlD(1, key::ctrlD);
const std::string kCtrlT(1, key::ctrlT);
const std::string kTab(1, key::tab);
const std::string kHome = extendedKey(KeyCode::home);
const std::string kEnd = extendedKey(KeyCode::end);
const std::string kLeft = extendedKey(KeyCode::left);
const std::string kRight = extendedKey(KeyCode::right);
const std::string kIns = extendedKey(KeyCode::insert);
const std::string kDel = extendedKey(KeyCode::del);
const std::string kCtrlLeft = extendedKey(KeyCode::ctrlLeft);
const std::string kCtrlRight = extendedKey(KeyCode::ctrlRight);

// Runs the editor on keys; without a final Enter it stops where the script runs out, so the
// state in the middle of an edit can be read.
struct Edit {
    TestConsole t;
    std::string text;
    EditLineResult result;
    // Stays false when the keys run out; result is then never assigned, so only the screen and
    // cursor are worth reading.
    bool finished = false;

    Edit(int row, int column, int width, std::string label, std::string initial,
         const std::vector<std::string>& keys)
        : text(std::move(initial)) {
        // Each element is one key press, so an extended key must stay a single string.
        for (const auto& k : keys) t.keys.push(k);
        try {
            // Colours 14 on 1 give the attribute 0x1E that the geometry test expects.
            result = editLine(t.console, row, column, width, 14, 1, label, text);
            finished = true;
        } catch (const KeyScriptExhausted&) {
        }
    }
    int cursor() const { return t.console.screen.cursorColumn; }
};

struct Case {
    const char* name;
    // A negative width selects the edit form, which opens with the initial text and the cursor
    // behind it; the field is as wide as the absolute value.
    int width;
    std::string initial;
    std::vector<std::string> keys;
    std::string result;
    // Each refused key buzzes once and leaves text and cursor as they were.
    int buzzes;
    int cursorPosition;  // the cursor at Enter, 0 = fieldStart (column 10 without a label)
};

TEST(EditLine, KeyCommands) {
    // The edit form starts at the end of the text, so Left twice in "ABC DEF" puts the cursor on
    // E, position 5. Ctrl+T there cuts to the end and leaves "ABC D"; from Home it removes "ABC"
    // with its blank. Ctrl+Right from Home goes to 4, then to 7, and the third press is refused. A
    // second Ctrl+D at the end of the text does not buzz, but Del there does. In a full field a
    // typed character is refused in insert mode and accepted over an existing one in overwrite
    // mode.
    const std::vector<Case> cases = {
        {"typing appends", 10, "", {"a", "b", " ", "c", kEnter}, "ab c", 0, 4},
        {"edit form keeps blanks and case", -10, " Ab ", {kEnter}, " Ab ", 0, 4},
        {"esc then enter empties", -10, "BACKUP", {kEsc, kEnter}, "", 0, 0},
        {"insert into full field refused", -3, "ABC", {kHome, "X", kEnter}, "ABC", 1, 0},
        {"overwrite replaces in full field", -3, "ABC", {kHome, kIns, "X", kEnter}, "XBC", 0, 1},
        {"insert in the middle", -10, "AC", {kLeft, "B", kEnter}, "ABC", 0, 2},
        {"typing past full field refused", -3, "ABC", {"D", kEnter}, "ABC", 1, 3},
        {"left at start refused", 5, "", {kLeft, "x", kHome, kLeft, kEnter}, "x", 2, 0},
        {"right at end refused", -5, "ab", {kRight, kHome, kRight, kEnter}, "ab", 1, 1},
        {"ctrl+right word", -10, "ABC DEF", {kHome, kCtrlRight, kEnter}, "ABC DEF", 0, 4},
        {"ctrl+right from last word to end", -10, "ABC DEF",
         {kHome, kCtrlRight, kCtrlRight, kCtrlRight, kEnter}, "ABC DEF", 1, 7},
        {"ctrl+t deletes word and blank", -10, "ABC DEF", {kHome, kCtrlT, kEnter}, "DEF", 0, 0},
        {"ctrl+t on last word acts as ctrl+d", -10, "ABC DEF", {kLeft, kLeft, kCtrlT, kEnter},
         "ABC D", 0, 5},
        {"ctrl+left from E to D to A", -10, "ABC DEF", {kLeft, kLeft, kCtrlLeft, kEnter},
         "ABC DEF", 0, 4},
        {"ctrl+left twice", -10, "ABC DEF", {kLeft, kLeft, kCtrlLeft, kCtrlLeft, kEnter},
         "ABC DEF", 0, 0},
        {"ctrl+left near start refused", -10, "ABC", {kHome, kRight, kCtrlLeft, kEnter}, "ABC", 1,
         1},
        {"home and end on empty buzz", 8, "", {kHome, kEnd, kEnter}, "", 2, 0},
        {"tab and function keys refused", 8, "", {kTab, extendedKey(KeyCode::f1),
                                                 extendedKey(KeyCode::f10), kEnter}, "", 3, 0},
        {"alt key and ctrl+a refused", 8, "", {extendedKey(32), "\x01", kEnter}, "", 2, 0},
        {"backspace at start refused", -8, "AB", {kHome, kBackspace, kEnd, kBackspace, kEnter}, "A",
         1, 1},
        {"del on character and after end", -8, "ABC", {kDel, kHome, kDel, kEnter}, "BC", 1, 0},
        {"ctrl+d cuts to the end", -8, "ABCDE", {kHome, kRight, kCtrlD, kCtrlD, kEnter}, "A", 0, 1},
        {"high codes are typed characters", 4, "", {"\x81", "\xFF", kEnter}, "\x81\xFF", 0, 2},
    };
    for (const Case& c : cases) {
        Edit e(10, 10, c.width, "", c.initial, c.keys);
        // An assertion that stops the test, because the checks below read result, which only a
        // finished edit fills.
        ASSERT_TRUE(e.finished) << c.name;
        EXPECT_EQ(e.text, c.result) << c.name;
        EXPECT_EQ(e.t.buzzes(), c.buzzes) << c.name;
        EXPECT_EQ(e.cursor(), 10 + c.cursorPosition) << c.name;
        const int width = c.width < 0 ? -c.width : c.width;
        EXPECT_EQ(e.result.width, width) << c.name;
        // Columns behind the text must be blank, so this also catches deleted characters left on
        // the screen.
        EXPECT_EQ(e.t.text(10, 10, 9 + width), c.result + std::string(width - c.result.size(), ' '))
            << c.name;
    }
}

TEST(EditLine, LabelSizeFieldGeometry) {
    const std::string label = "LABEL SIZE (1-4):";
    {
        // The label has 17 characters and fills columns 12 to 28. Column 29 is the gap, 30 the
        // opening triangle, 31 the field and 32 the closing triangle, where the cursor stands once
        // the field is full.
        Edit e(5, 12, 1, label, "", {"3"});
        EXPECT_EQ(e.t.text(5, 12, 28), label);
        // The literal is split because \x103 would be read as one hexadecimal escape.
        EXPECT_EQ(e.t.text(5, 29, 33), std::string(" \x10" "3\x11 "));
        EXPECT_EQ(e.cursor(), 32);
        EXPECT_EQ(e.t.attr(5, 31), 0x1E);
        EXPECT_EQ(e.t.attr(5, 29), 0x07);  // the gap before the triangle is not written
    }
    // The field holds one character, so 4 is refused with a buzz and the backspace then removes
    // the 3.
    Edit e(5, 12, 1, label, "", {"3", "4", kBackspace, kEnter});
    EXPECT_EQ(e.t.buzzes(), 1);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.t.text(5, 29, 32), std::string(" \x10 \x11"));
    // The reported column is where the label starts, not the field.
    EXPECT_EQ(e.result.column, 12);
}

TEST(EditLine, EditFormShowsTextAndReportsWidth) {
    // With no keys queued the editor still draws before its first read. The triangles stand
    // outside the field, in columns 19 and 32, and the cursor is at 20 + 6 = 26.
    Edit e(8, 20, -12, "", "BACKUP", {});
    EXPECT_EQ(e.t.text(8, 19, 32), "\x10" "BACKUP      \x11");
    EXPECT_EQ(e.cursor(), 26);
    Edit done(8, 20, -12, "", "BACKUP", {kEnter});
    EXPECT_EQ(done.result.width, 12);
    EXPECT_EQ(done.text, "BACKUP");
}

TEST(EditLine, CentresLabelAndField) {
    const std::string label = "Save as Configuration Filename:";
    // Column 0 asks for centring. Label 31, gap 1, two triangles and field 8 make 42 columns,
    // which leaves 19 on each side of an 80-column row, so the label starts at 20 and the field at
    // 53.
    Edit e(12, 0, 8, label, "", {"Q", "M", kEnter});
    EXPECT_EQ(e.result.column, 20);
    EXPECT_EQ(e.t.text(12, 20, 50), label);
    EXPECT_EQ(e.t.ch(12, 52), 0x10);
    EXPECT_EQ(e.t.text(12, 53, 54), "QM");
    EXPECT_EQ(e.t.ch(12, 61), 0x11);
    EXPECT_EQ(e.text, "QM");
}

TEST(EditLine, CursorShapeFollowsModeAndIsHiddenAtTheEnd) {
    Edit insert(3, 5, 6, "", "", {"a"});
    EXPECT_TRUE(insert.t.console.screen.cursorVisible);
    EXPECT_EQ(insert.t.console.screen.cursorStart, 6);
    EXPECT_EQ(insert.t.console.screen.cursorEnd, 7);
    Edit overwrite(3, 5, 6, "", "", {kIns});
    EXPECT_EQ(overwrite.t.console.screen.cursorStart, 1);
    EXPECT_EQ(overwrite.t.console.screen.cursorEnd, 7);
    // The edit ends in overwrite mode, yet the shape must be back to that of insert mode and the
    // cursor hidden, while the colours of the field remain set.
    Edit done(3, 5, 6, "", "", {kIns, kEnter});
    EXPECT_FALSE(done.t.console.screen.cursorVisible);
    EXPECT_EQ(done.t.console.screen.cursorStart, 6);
    EXPECT_EQ(done.t.console.screen.foreground, 14);
    EXPECT_EQ(done.t.console.screen.background, 1);
}

TEST(EditLine, OverlongEditTextIsCutToTheField) {
    // The first four characters are kept, and the closing triangle stays directly behind the field
    // in column 9.
    Edit e(3, 5, -4, "", "ABCDEFG", {kEnter});
    EXPECT_EQ(e.text, "ABCD");
    EXPECT_EQ(e.t.text(3, 4, 9), "\x10" "ABCD\x11");
}

}  // namespace
}  // namespace qm
