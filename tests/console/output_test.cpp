/*
 * Drives the console's drawing, text, key, sound and clock functions against a TestConsole and
 * checks the cells, attributes and cursor they leave behind. Rows and columns count from 1 on a
 * screen of 25 by 80, and an attribute packs foreground, background and blink into one byte. Two
 * ways of drawing are kept apart: printAt moves the cursor and sets the current colours, whereas
 * videoWrite and drawBox leave them as they were. Keys are queued before they are read, and the
 * tests set the clock themselves.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

// The byte is the background modulo 8 times 16, plus the foreground modulo 16, plus 128 when the
// foreground is 16 or more. For (31, 1) that is 16 + 15 + 128. Background 9 wraps to 1, so the two
// cannot be told apart in a cell.
TEST(AttributeOf, BackgroundWrapsAndHighForegroundsBlink) {
    EXPECT_EQ(attributeOf(14, 4), 0x4E);
    EXPECT_EQ(attributeOf(7, 9), attributeOf(7, 1));
    EXPECT_EQ(attributeOf(0, 7), 112);
    EXPECT_EQ(attributeOf(16, 0), 128);
    EXPECT_EQ(attributeOf(31, 1), 128 + 16 + 15);
}

// Column 0 asks for centring. The start is 40 minus half the length, with the half rounded down:
// 10 and 11 characters both give 35, one character gives 40 and 79 give 1.
TEST(PrintAt, CentresAndReturnsTheColumnUsed) {
    struct Case {
        std::string text;
        int column;
    };
    for (const Case& c : {Case{"ABCDEFGHIJ", 35}, Case{"X", 40}, Case{"ABCDEFGHIJK", 35},
                          Case{std::string(79, 'w'), 1}}) {
        TestConsole t;
        int used = printAt(t.console, 5, 0, 15, 1, c.text);
        EXPECT_EQ(used, c.column) << c.text;
        EXPECT_EQ(t.text(5, used, used + static_cast<int>(c.text.size()) - 1), c.text);
        // Text that starts in column 1 has no left neighbour, so column 80 is checked instead; 79
        // characters leave it blank.
        EXPECT_EQ(t.ch(5, used - 1 < 1 ? 80 : used - 1), ' ');
        EXPECT_EQ(t.console.screen.cursorColumn, used + static_cast<int>(c.text.size()));
    }
}

TEST(PrintAt, EmptyCentredTextLeavesCursorAtColumn40) {
    TestConsole t;
    EXPECT_EQ(printAt(t.console, 3, 0, 7, 0, ""), 40);
    EXPECT_EQ(t.console.screen.cursorRow, 3);
    EXPECT_EQ(t.console.screen.cursorColumn, 40);
}

TEST(PrintAt, ExplicitColumnKeepsColoursAndCursorAfterText) {
    TestConsole t;
    // Hidden beforehand to prove that printing does not bring the cursor back.
    t.console.screen.cursorVisible = false;
    EXPECT_EQ(printAt(t.console, 2, 10, 14, 9, "Hi"), 10);
    EXPECT_EQ(t.text(2, 10, 11), "Hi");
    EXPECT_EQ(t.attr(2, 10), 0x1E);
    EXPECT_EQ(t.console.screen.foreground, 14);
    // The current background stays 9 as passed, although the cell above holds it wrapped to 1 in
    // 0x1E.
    EXPECT_EQ(t.console.screen.background, 9);
    EXPECT_EQ(t.console.screen.cursorColumn, 12);
    EXPECT_FALSE(t.console.screen.cursorVisible);
}

TEST(PrintAt, BlinkingForegroundThroughTextOutput) {
    TestConsole t;
    printAt(t.console, 1, 1, 28, 1, "UPDATING");
    EXPECT_EQ(t.attr(1, 1), 128 + 16 + 12);
}

TEST(WriteText, WrapsAndScrollsOnlyWhenACharacterPassesTheEnd) {
    TestConsole t;
    // Ten characters from column 71 end exactly in column 80. The wrap waits for a further
    // character, so the bottom row can be filled without a scroll.
    printAt(t.console, 25, 71, 7, 0, "0123456789");
    EXPECT_EQ(t.text(25, 71, 80), "0123456789");
    EXPECT_EQ(t.console.screen.cursorRow, 25);
    printAt(t.console, 1, 1, 7, 0, "top");
    // A, B and C fill columns 78 to 80, then D passes the end: the screen moves up one row, D and
    // E land on the new row 25, and the cursor stops in column 3.
    printAt(t.console, 25, 78, 7, 0, "ABCDE");
    EXPECT_EQ(t.text(24, 78, 80), "ABC");
    EXPECT_EQ(t.text(25, 1, 3), "DE ");
    EXPECT_EQ(t.text(1, 1, 3), "   ");  // "top" scrolled off
    EXPECT_EQ(t.console.screen.cursorRow, 25);
    EXPECT_EQ(t.console.screen.cursorColumn, 3);

    printAt(t.console, 4, 79, 7, 0, "xyz");
    EXPECT_EQ(t.text(4, 79, 80), "xy");
    EXPECT_EQ(t.ch(5, 1), 'z');
}

TEST(VideoWrite, ContinuesOnNextRowAndLeavesTextOutputAlone) {
    TestConsole t;
    // The empty text is printed for its side effects: it puts the cursor at 1, 1 and sets
    // foreground 2, the state that videoWrite must preserve.
    printAt(t.console, 1, 1, 2, 0, "");
    t.console.screen.cursorVisible = false;
    videoWrite(t.console, "ABCDEF", 7, 77, 0x70);
    EXPECT_EQ(t.text(7, 77, 80), "ABCD");
    EXPECT_EQ(t.text(8, 1, 2), "EF");
    EXPECT_EQ(t.attr(8, 2), 0x70);
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
    EXPECT_EQ(t.console.screen.foreground, 2);
    EXPECT_FALSE(t.console.screen.cursorVisible);
    videoWrite(t.console, "ZZZ", 25, 80, 7);  // clipped at the end of the screen
    EXPECT_EQ(t.ch(25, 80), 'Z');
}

TEST(DrawBox, ShadowedStyle6Geometry) {
    TestConsole t;
    // 2000 dots cover the 25 by 80 cells. Their attribute 0x22 marks the cells that neither the
    // box nor its shadow has touched.
    videoWrite(t.console, std::string(2000, '.'), 1, 1, 0x22);
    drawBox(t.console, 11, 5, 13, 75, 6, 14, 4);
    const int box = 0x4E;
    // The shadow falls one column to the left and one row below. For this box it takes column 4 on
    // rows 12 and 13, then row 14 from column 4 to 73; the top row 11 casts none.
    for (int r : {12, 13}) {
        EXPECT_EQ(t.ch(r, 4), ' ');
        EXPECT_EQ(t.attr(r, 4), 0);
    }
    EXPECT_EQ(t.attr(11, 4), 0x22);
    for (int c = 4; c <= 73; ++c) EXPECT_EQ(t.attr(14, c), 0) << c;
    EXPECT_EQ(t.attr(14, 74), 0x22);
    EXPECT_EQ(t.attr(14, 3), 0x22);
    EXPECT_EQ(t.text(11, 3, 77), "..\xD5" + std::string(69, '\xCD') + "\xB8..");
    EXPECT_EQ(t.text(12, 5, 75), "\xB3" + std::string(69, ' ') + "\xB3");
    EXPECT_EQ(t.text(13, 5, 75), "\xD4" + std::string(69, '\xCD') + "\xBE");
    for (int c = 5; c <= 75; ++c) EXPECT_EQ(t.attr(12, c), box);
    EXPECT_EQ(t.ch(12, 76), '.');
}

TEST(DrawBox, SnapshotWithTitle) {
    TestConsole t;
    drawBox(t.console, 2, 3, 5, 14, 1, 15, 1, "[Hi]");
    drawBox(t.console, 2, 20, 3, 26, 4, 15, 1);
    // The title replaces border characters from the third column after the left corner, here 3 + 3
    // = 6.
    EXPECT_EQ(t.text(2, 3, 26), "\xC9\xCD\xCD[Hi]\xCD\xCD\xCD\xCD\xBB     \xDA\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(t.text(3, 3, 26), "\xBA          \xBA     \xC0\xC4\xC4\xC4\xC4\xC4\xD9");
    EXPECT_EQ(t.text(4, 3, 26), "\xBA          \xBA" + std::string(12, ' '));
    EXPECT_EQ(t.text(5, 3, 14), "\xC8" + std::string(10, '\xCD') + "\xBC");
    EXPECT_EQ(t.attr(2, 6), 0x1F);
}

TEST(DrawBox, Style0IsABlankAreaWithoutTitleOrShadow) {
    TestConsole t;
    videoWrite(t.console, std::string(2000, '.'), 1, 1, 0x22);
    // Background 12 wraps to 4, which gives 0x47. Row 7 and column 9 must keep their dots, as a
    // shadow would fall there.
    drawBox(t.console, 4, 10, 6, 20, 0, 7, 12, "[Title]");
    for (int r = 4; r <= 6; ++r) {
        EXPECT_EQ(t.text(r, 9, 21), "." + std::string(11, ' ') + ".");
        EXPECT_EQ(t.attr(r, 10), 0x47);
    }
    EXPECT_EQ(t.text(7, 9, 21), std::string(13, '.'));
}

TEST(DrawBox, KeepsTextOutputState) {
    TestConsole t;
    printAt(t.console, 9, 9, 3, 5, "x");
    drawBox(t.console, 1, 1, 5, 5, 8, 15, 0);
    EXPECT_EQ(t.console.screen.cursorRow, 9);
    EXPECT_EQ(t.console.screen.cursorColumn, 10);
    EXPECT_EQ(t.console.screen.foreground, 3);
}

TEST(DrawDivider, HorizontalStyle2AndVerticalStyle7) {
    TestConsole t;
    // Equal rows give a horizontal line. Its end pieces 0xC6 and 0xB5 are CP437 tees that join a
    // double line to single vertical borders.
    drawDivider(t.console, 6, 10, 6, 70, 2, 15, 1);
    EXPECT_EQ(t.ch(6, 9), ' ');
    EXPECT_EQ(t.ch(6, 10), 0xC6);
    EXPECT_EQ(t.text(6, 11, 69), std::string(59, '\xCD'));
    EXPECT_EQ(t.ch(6, 70), 0xB5);
    EXPECT_EQ(t.ch(6, 71), ' ');
    EXPECT_EQ(t.attr(6, 40), 0x1F);

    // Equal columns give a vertical line, with tees in the first and last row and plain 0xB3 on
    // rows 10 to 23 between them.
    drawDivider(t.console, 9, 50, 24, 50, 7, 14, 9);
    EXPECT_EQ(t.ch(8, 50), ' ');
    EXPECT_EQ(t.ch(9, 50), 0xD1);
    for (int r = 10; r <= 23; ++r) EXPECT_EQ(t.ch(r, 50), 0xB3) << r;
    EXPECT_EQ(t.ch(24, 50), 0xCF);
    EXPECT_EQ(t.ch(25, 50), ' ');
    EXPECT_EQ(t.attr(15, 50), 0x1E);
}

TEST(Keys, ReadKeyNeverWaitsAndKeepsKeyForms) {
    TestConsole t;
    EXPECT_EQ(readKey(t.console), "");
    t.keys.push(extendedKey(KeyCode::left));
    t.keys.push("a");
    t.keys.push(ordinaryKey(key::enter));
    std::string left = readKey(t.console);
    // An extended key is two characters, NUL and then the scan code. The size is asserted first
    // because left[1] is read below.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], '\0');
    EXPECT_EQ(left[1], 75);
    EXPECT_EQ(readKey(t.console), "a");
    EXPECT_EQ(readKey(t.console), "\r");
    EXPECT_EQ(readKey(t.console), "");
}

TEST(Keys, WaitKeyPresentsThenBlocksUntilTheKeyArrives) {
    TestConsole t;
    t.clock.seconds = 100.0;
    // The key falls due 2000 ms later on the fake clock, so readKey finds nothing and waitKey
    // moves the clock from 100 to 102. With the script used up, a further wait throws
    // KeyScriptExhausted.
    t.keys.push("q", 2000);
    EXPECT_EQ(readKey(t.console), "");
    EXPECT_EQ(waitKey(t.console), "q");
    EXPECT_GE(t.display.presents, 1);
    EXPECT_NEAR(t.clock.seconds, 102.0, 1e-6);
    EXPECT_THROW(waitKey(t.console), KeyScriptExhausted);
}

TEST(ErrorBuzz, ThreeTonesInOrder) {
    TestConsole t;
    errorBuzz(t.console);
    EXPECT_EQ(t.speaker.tones, (std::vector<Tone>{{1000, 1}, {1500, 1}, {600, 1}}));
    // The three tones together count as one buzz; other tests count refused keys this way.
    EXPECT_EQ(t.buzzes(), 1);
}

TEST(Clock, IntervalAcrossMidnight) {
    const float t0 = 86399.95f;
    EXPECT_LT(elapsedSince(t0, 86399.99f), 0.1f);
    // Across midnight the day's 86400 seconds are added back: 86400 - 86399.953125 + 0.04 is about
    // 0.087, still below 0.1.
    EXPECT_LT(elapsedSince(t0, 0.04f), 0.1f);
    // 86399.95 is held as 86399.953125 in a float, so the 0.1 s are reached a little after 0.05.
    EXPECT_GE(elapsedSince(t0, 0.0549f), 0.1f);
    EXPECT_NEAR(elapsedSince(t0, 0.05f), 0.1f, 0.004f);
    EXPECT_NEAR(elapsedSince(10.0f, 12.5f), 2.5f, 1e-6f);
    TestConsole t;
    t.clock.seconds = 4321.5;
    EXPECT_FLOAT_EQ(secondsSinceMidnight(t.console), 4321.5f);
}

TEST(Cursor, ShowAndHide) {
    TestConsole t;
    showCursor(t.console, 12, 34, 1, 7);
    EXPECT_TRUE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.console.screen.cursorRow, 12);
    EXPECT_EQ(t.console.screen.cursorColumn, 34);
    EXPECT_EQ(t.console.screen.cursorStart, 1);
    EXPECT_EQ(t.console.screen.cursorEnd, 7);
    hideCursor(t.console);
    EXPECT_FALSE(t.console.screen.cursorVisible);
}

TEST(ClearScreen, BlanksInCurrentColours) {
    TestConsole t;
    printAt(t.console, 10, 10, 15, 2, "text");
    clearScreen(t.console);
    EXPECT_EQ(t.text(10), std::string(80, ' '));
    // The last cell shows that the clearing reaches the corner, in the colours of the preceding
    // printAt: 15 on 2 gives 0x2F.
    EXPECT_EQ(t.attr(25, 80), 0x2F);
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
}

}  // namespace
}  // namespace qm
