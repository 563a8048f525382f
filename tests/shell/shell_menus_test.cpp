/*
 * Checks the menu bar in two layers: the layout worked out from a menu line, and the window that
 * runMenuBar draws and steers with scripted keys. The menu definitions give text, place and
 * colours, while descriptions are passed separately because some of them depend on the drive,
 * format or size. runMenuBar returns the item's number counted from 1, or 0 when the user backs
 * out. The drawn window stays on the console after the return, so the tests read the final
 * highlight and description from its cells.
 */
#include "shell/shell_menus.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "console/menu_bar.h"
#include "console/menu_bar_layout.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

// This menu has descriptions wider than its menu line, which makes it the case for a window
// widened by them. The line alone would give 16 columns; the longer description has 21, and the
// expected width is 24.
const MenuDefinition kCommentsMenu{"   File   Disk   ", 12, 15, 14, "Comments",
                                   {"Add comment to files", "Add comments for disk"}};

TEST(MenuBarLayout, GeometryOfEveryMenuOfTheProgram) {
    struct Case {
        const MenuDefinition* menu;
        std::vector<std::string> descriptions;
        int lineLength, width, left, top, bottom, windowLeft, windowRight;
        std::string hotLetters;
    };
    // Where the line decides, the width is its length less 1. The left column centres it on 80:
    // width 48 leaves 32, so 16 columns on either side, and width 69 leaves 11, for which column 6
    // is expected. The frame stands 2 columns left of the menu, and its right edge is at left plus
    // width plus 2, for example 6 + 69 + 2 = 77.
    const std::vector<Case> cases{
        {&menus::main, mainMenuDescriptions("A", 1), 70, 69, 6, 1, 4, 4, 77, "RPVCSDEQ"},
        {&menus::setup, menus::setup.descriptions, 49, 48, 16, 7, 10, 14, 66, "FSCPEL"},
        {&menus::format, formatMenuDescriptions(1), 67, 66, 7, 12, 15, 5, 75, "1234"},
        {&menus::size, menus::size.descriptions, 65, 64, 8, 12, 15, 6, 74, "ABCD"},
        {&menus::copies, {}, 39, 38, 21, 12, 15, 19, 61, "123456789"},
        {&menus::port, menus::port.descriptions, 21, 20, 30, 12, 15, 28, 52, "PP"},
        {&menus::drive, menus::drive.descriptions, 11, 10, 35, 10, 13, 33, 47, "AB"},
        {&kCommentsMenu, kCommentsMenu.descriptions, 17, 24, 28, 11, 14, 26, 54, "FD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu->menuLine);
        const MenuBarLayout layout = layOutMenuBar(c.menu->menuLine, c.descriptions);
        EXPECT_EQ(static_cast<int>(c.menu->menuLine.size()), c.lineLength);
        EXPECT_EQ(layout.menuWidth, c.width);
        EXPECT_EQ(layout.menuLeft, c.left);
        EXPECT_EQ(layout.hotLetters, c.hotLetters);
        EXPECT_EQ(layout.itemCount, static_cast<int>(c.hotLetters.size()));

        // The window as drawn: frame corners where the table puts them, shadow below and left.
        TestConsole t;
        // Esc ends the menu right after the first drawing, so the call returns 0 and leaves the
        // window to be measured.
        t.keys.push(ordinaryKey(key::escape));
        EXPECT_EQ(runMenuBar(t.console, c.menu->menuLine, c.menu->row, c.menu->foreground,
                             c.menu->background, c.descriptions, c.menu->title),
                  0);
        // A window has four rows: frame, items, description, frame. The row in the definition is
        // that of the items.
        EXPECT_EQ(c.menu->row - 1, c.top);
        EXPECT_EQ(c.menu->row + 2, c.bottom);
        // The corners are compared as CP437 codes: D5 and B8 at the top, D4 and BE at the bottom,
        // double lines across and single lines down.
        EXPECT_EQ(t.ch(c.top, c.windowLeft), 0xD5);
        EXPECT_EQ(t.ch(c.top, c.windowRight), 0xB8);
        EXPECT_EQ(t.ch(c.bottom, c.windowLeft), 0xD4);
        EXPECT_EQ(t.ch(c.bottom, c.windowRight), 0xBE);
        EXPECT_EQ(t.attr(c.bottom + 1, c.windowLeft), 0);
        // The mask keeps three bits of the background. The comments menu has 14, which becomes 6,
        // so its frame is 6 * 16 + 15 = 0x6F.
        EXPECT_EQ(t.attr(c.top, c.windowLeft), (c.menu->background & 7) * 16 + c.menu->foreground);
        EXPECT_EQ(t.text(c.top, c.windowLeft + 3, c.windowLeft + 2 + int(c.menu->title.size())),
                  c.menu->title);
    }
}

TEST(MenuBar, MainMenuHighlightAndDescriptionCells) {
    TestConsole t;
    t.keys.push(ordinaryKey(key::escape));
    runMenuBar(t.console, menus::main.menuLine, 2, 15, 4, mainMenuDescriptions("A", 1),
               menus::main.title);
    std::string rule;
    // The frame row spans columns 4 to 77, 74 cells: 2 corners, 2 rules, 16 for the title with its
    // blanks, and these 54.
    for (int i = 0; i < 54; ++i) rule += "═";
    EXPECT_EQ(t.row(1, 4, 77), "╒══ Quillmark v4.0 " + rule + "╕");
    EXPECT_EQ(t.text(2, 6, 75),
              "   Read   Print   View   Comments   Setup   Drive   Exit-DOS   Quit   ");
    // The highlight covers the word and one blank on either side, so columns 7 and 14 must still
    // have the normal colours.
    EXPECT_EQ(t.text(2, 8, 13), " Read ");
    EXPECT_EQ(t.attr(2, 8), 0x70);
    EXPECT_EQ(t.attr(2, 13), 0x70);
    EXPECT_EQ(t.attr(2, 7), 0x4F);
    EXPECT_EQ(t.attr(2, 14), 0x4F);
    const std::string description = "Read disk in drive A";
    // The description field is 68 columns wide and padded with blanks: 20 characters of text and
    // 48 blanks here. The padding is what removes a longer text drawn before.
    EXPECT_EQ(t.text(3, 9, 9 + 67), description + std::string(68 - description.size(), ' '));
    EXPECT_EQ(t.attr(3, 9), 0x4E);
    EXPECT_EQ(t.attr(3, 76), 0x4E);
}

// Runs the main menu on a key script; returns the choice, the selection drawn last and buzzes.
struct MenuRun {
    int choice;
    std::string highlighted;
    int buzzes;
};

// The highlighted item is recovered from the screen by collecting the characters of row 2 whose
// attribute is 0x70. Columns 6 to 75 are the 70 columns of the menu line. The check for an empty
// script catches a menu that chose before it had read the last key.
MenuRun runMain(const std::vector<std::string>& keys) {
    TestConsole t;
    for (const std::string& k : keys) t.keys.push(k);
    MenuRun run;
    run.choice = runMenuBar(t.console, menus::main.menuLine, 2, 15, 4,
                            mainMenuDescriptions("A", 1), menus::main.title);
    for (int column = 6; column <= 75; ++column) {
        if (t.attr(2, column) == 0x70) run.highlighted += static_cast<char>(t.ch(2, column));
    }
    run.buzzes = t.buzzes();
    EXPECT_TRUE(t.keys.empty());
    return run;
}

TEST(MenuBar, KeysOfTheMainMenu) {
    const std::string enter = ordinaryKey(key::enter);
    const std::string esc = ordinaryKey(key::escape);
    const std::string right = extendedKey(KeyCode::right);
    const std::string left = extendedKey(KeyCode::left);
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int choice;
        std::string highlighted;
        int buzzes;
    };
    // Each script starts on item 1. Letters, Enter and Down end the menu with a choice; Esc and Up
    // end it with 0 but leave the highlight where it was. Two spaces lead from Read to View, and
    // Left from Read wraps round to Quit. A key without a meaning costs one buzz and does not move
    // the selection, so F1 and Home give two.
    const std::vector<Case> cases{
        {"enter takes item 1", {enter}, 1, " Read ", 0},
        {"q returns Quit at once", {"q"}, 8, " Quit ", 0},
        {"Q returns Quit at once", {"Q"}, 8, " Quit ", 0},
        {"e returns Exit-DOS", {"e"}, 7, " Exit-DOS ", 0},
        {"space moves right", {" ", " ", enter}, 3, " View ", 0},
        {"right moves right", {right, enter}, 2, " Print ", 0},
        {"left on item 1 wraps to the last", {left, enter}, 8, " Quit ", 0},
        {"right on the last wraps to item 1", {left, right, enter}, 1, " Read ", 0},
        {"space on the last wraps to item 1", {left, " ", enter}, 1, " Read ", 0},
        {"down takes the selection", {right, right, extendedKey(KeyCode::down)}, 3, " View ", 0},
        {"esc backs out", {right, esc}, 0, " Print ", 0},
        {"up backs out", {right, extendedKey(KeyCode::up)}, 0, " Print ", 0},
        {"unknown letter buzzes and keeps the selection", {right, "x", enter}, 2, " Print ", 1},
        {"F1 and Home buzz", {extendedKey(KeyCode::f1), extendedKey(KeyCode::home), enter}, 1,
         " Read ", 2},
        {"tab buzzes", {ordinaryKey(key::tab), enter}, 1, " Read ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuRun run = runMain(c.keys);
        EXPECT_EQ(run.choice, c.choice);
        EXPECT_EQ(run.highlighted, c.highlighted);
        EXPECT_EQ(run.buzzes, c.buzzes);
    }
}

TEST(MenuBar, SharedHotLetterTakesTheLeftmostItem) {
    for (const char* letter : {"p", "P"}) {
        TestConsole t;
        // The selection is moved to the second item first, to show that the search for a letter
        // starts at the left end and not at the selection.
        t.keys.push(extendedKey(KeyCode::right));
        t.keys.push(letter);
        EXPECT_EQ(runMenuBar(t.console, menus::port.menuLine, 13, 15, 6, menus::port.descriptions,
                             menus::port.title),
                  1);
    }
}

TEST(MenuBar, DescriptionLineFollowsTheSelectionAndWipesLongerOnes) {
    TestConsole t;
    t.keys.push(extendedKey(KeyCode::left));  // Quit: "Quit program", shorter than Read's text
    t.keys.push(ordinaryKey(key::escape));
    runMenuBar(t.console, menus::main.menuLine, 2, 15, 4, mainMenuDescriptions("B", 4),
               menus::main.title);
    // 12 characters and 56 blanks fill the 68 columns, so nothing of the longer first description
    // is left.
    EXPECT_EQ(t.text(3, 9, 76), "Quit program" + std::string(56, ' '));
}

TEST(MenuBar, EmptyDescriptionsShowABlankLine) {
    TestConsole t;
    t.keys.push(ordinaryKey(key::escape));
    runMenuBar(t.console, menus::copies.menuLine, 13, 15, 6, {}, menus::copies.title);
    // An empty list is allowed and leaves the description field blank in its own colours. The
    // field runs from column 24 to 60, 37 cells, one fewer than the menu width of 38.
    EXPECT_EQ(t.text(14, 24, 60), std::string(37, ' '));
    EXPECT_EQ(t.attr(14, 24), 0x6E);
}

TEST(MenuBar, DigitsOfTheCopiesMenuChooseAtOnce) {
    TestConsole t;
    t.keys.push("7");
    EXPECT_EQ(runMenuBar(t.console, menus::copies.menuLine, 13, 15, 6, {}, menus::copies.title), 7);
    // The items are 4 columns apart and the highlight begins 2 columns into the first one, so for
    // the seventh it is 6 * 4 + 2 = 26 columns from the menu's left edge at 21.
    EXPECT_EQ(t.text(13, 21 + 26, 21 + 28), " 7 ");
    EXPECT_EQ(t.attr(13, 21 + 26), 0x70);
}

// The list counts from 0 while the menu's choices count from 1, so index 3 is Comments, choice 4.
// Its text depends on the format alone and Read's on the drive.
TEST(MainMenuDescriptions, FollowDriveAndFormat) {
    EXPECT_EQ(mainMenuDescriptions("B", 1)[0], "Read disk in drive B");
    EXPECT_EQ(mainMenuDescriptions("A", 4)[3], "Add comments for disk or file");
    for (int format : {1, 2, 3}) {
        EXPECT_EQ(mainMenuDescriptions("A", format)[3], "Add comments for disk");
    }
}

}  // namespace
}  // namespace qm
