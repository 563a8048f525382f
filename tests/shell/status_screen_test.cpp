/*
 * Draws the status panel, the comments panel and the bottom rows, then reads the cells back from
 * the fixture's screen. The tests set fields of program directly, call the drawing function, and
 * compare text by row and column, so padding and frame positions are checked along with the
 * values. Colours are checked separately, as attribute bytes with the background in the high digit
 * and the foreground in the low one.
 */
#include "shell/status_screen.h"

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "console/output.h"
#include "support/program_fixture.h"

namespace qm {
namespace {

struct StatusScreen : ::testing::Test, test::ProgramFixture {
    // The bases are built before this body runs, so program already exists here. GoogleTest makes
    // a new fixture for each test, so settings changed by one test do not reach the next.
    StatusScreen() { loadConfiguration(program.dos, program.settings); }
};

TEST_F(StatusScreen, AfterStartUp) {
    showStatusScreen(program);
    EXPECT_EQ(rows(10, 15, 3, 78),
        "╒══ Current Status ════════════════════════════════════════════════════════╕\n"
        "│    Drive: A                            # Files: 0        Free: 0         │\n"
        "│   Volume:                        ▌    Selected: 0       Total: 0         │\n"
        "│ # Copies: 1                      ▌        Label Size: 3 1/2 x 15/16      │\n"
        "│ Ptr Port: 1        # Labels: 1          Label Format: Name/Size/Date     │\n"
        "╘═════════════════════════════════════════════════════════ QUILLMRK.CFG ═══╛\n");
    // Column 3 is the left frame, 38 the column of the divider and 78 the right frame, so frame
    // and contents must share one colour.
    for (int column : {3, 5, 38, 61, 78}) EXPECT_EQ(t.attr(11, column), 0x74) << column;
    EXPECT_EQ(t.attr(15, 61), 0x74);
}

TEST_F(StatusScreen, AfterReadAndViewTheFiguresOfTheDisk) {
    program.catalog.filesRead = 12;
    // Differs from filesRead so that the two figures cannot be swapped unnoticed: 12 must appear
    // under # Files and 9 under Selected.
    program.catalog.entryCount = 9;
    program.catalog.freeBytes = 1213952;
    program.catalog.totalBytes = 1457664;
    program.catalog.volumeName = "WORK DISK   ";
    program.settings.copies = 3;
    program.settings.printerPort = 2;
    program.settings.labelFormat = 4;
    program.settings.labelSize = 3;
    // Two characters shorter than QUILLMRK.CFG, so the rule after the name must grow from three to
    // five characters to keep the right corner in column 78.
    program.settings.configFileName = "DRIVEB.CFG";
    program.settings.drive = "B";
    showStatusScreen(program);
    EXPECT_EQ(rows(11, 15, 3, 78),
        "│    Drive: B                            # Files: 12       Free: 1213952   │\n"
        "│   Volume: WORK DISK              ▌    Selected: 9       Total: 1457664   │\n"
        "│ # Copies: 3                      ▌        Label Size: 2 3/4 x 2 3/4      │\n"
        "│ Ptr Port: 2        # Labels: 1          Label Format: Name/Comment       │\n"
        "╘═════════════════════════════════════════════════════════ DRIVEB.CFG ═════╛\n");
}

TEST_F(StatusScreen, LabelCountFollowsTheCatalog) {
    // Size 1, format 1: 20 lines of two files and the line after them, 8 body lines a label.
    program.catalog.entryCount = 40;
    program.catalog.filesRead = 40;
    showStatusScreen(program);
    // Drawing the screen also updates program.labelCount: 21 lines fill two labels of 8 and leave
    // 5 lines for a third.
    EXPECT_EQ(program.labelCount, 3);
    EXPECT_EQ(row(14, 24, 34), "# Labels: 3");
}

TEST_F(StatusScreen, UnnamedVolumeShowsItsCharacters255AsBlanks) {
    program.catalog.volumeName = std::string(12, '\xFF');
    showStatusScreen(program);
    // The twelve characters of the name fill columns 15 to 26, and the cells must hold 255 itself,
    // not a space.
    for (int column = 15; column < 27; ++column) EXPECT_EQ(t.ch(12, column), 255);
}

TEST_F(StatusScreen, SizeOrFormatOutOfRangeKeepsTheLastValidText) {
    program.settings.labelSize = 2;
    program.settings.labelFormat = 3;
    // The first drawing, with valid numbers, supplies the texts that the second must still show.
    showStatusScreen(program);
    program.settings.labelSize = 7;
    program.settings.labelFormat = 0;
    showStatusScreen(program);
    EXPECT_EQ(row(13, 46, 69), " Label Size: 4 x 1 7/16 ");
    EXPECT_EQ(row(14, 45, 68), "Label Format: Name only ");
}

// A plain TEST needs its own suite name, because GoogleTest does not let TEST and TEST_F share
// one. No configuration is loaded and nothing valid is drawn first, so both fields stay blank.
TEST(StatusScreenFresh, SizeOutOfRangeBeforeAnyValidOneShowsNothing) {
    test::ProgramFixture f;
    f.program.settings.labelSize = 9;
    f.program.settings.labelFormat = 5;
    showStatusScreen(f.program);
    EXPECT_EQ(f.row(13, 46, 77), " Label Size: " + std::string(19, ' '));
    EXPECT_EQ(f.row(14, 45, 77), "Label Format: " + std::string(19, ' '));
}

TEST_F(StatusScreen, CommentsPanelEmptyAndWithABlankLine) {
    showCommentsPanel(program);
    EXPECT_EQ(rows(17, 19, 3, 30),
              "╒══ Comments ═══════════════\n"
              "│   Comment # 1: ** NONE ** \n"
              "│   Comment # 2: ** NONE ** \n");
    EXPECT_EQ(t.attr(18, 7), 0x1F);

    // A line holding one blank counts as a comment and shows as blank, while an empty line shows
    // ** NONE **. The panel is already on screen, so the old ** NONE ** must be overwritten too.
    program.diskComments.lines[0] = " ";
    program.diskComments.lines[2] = "Games for the lab";
    showCommentsPanel(program);
    EXPECT_EQ(rows(18, 23, 3, 40),
              "│   Comment # 1:                      \n"
              "│   Comment # 2: ** NONE **           \n"
              "│   Comment # 3: Games for the lab    \n"
              "│   Comment # 4: ** NONE **           \n"
              "│   Comment # 5: ** NONE **           \n"
              "╘═════════════════════════════════════\n");
}

TEST_F(StatusScreen, BottomRowsClearedAndBanner) {
    // Puts text in row 24 beforehand, so that the blanks expected below prove a clearing and not
    // just an untouched row.
    printAt(t.console, 24, 1, 15, 4, "left over from a message window");
    showStatusScreen(program);
    EXPECT_EQ(row(24, 1, 78), std::string(78, ' '));
    EXPECT_EQ(t.attr(24, 1), 0x2E);
    EXPECT_EQ(t.attr(24, 78), 0x2E);
    EXPECT_EQ(row(25, 15, 65), "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----");
    EXPECT_EQ(t.attr(25, 15), 0x2E);
}

}  // namespace
}  // namespace qm
