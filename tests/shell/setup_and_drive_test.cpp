/*
 * Calls the setup menu, the drive choice and the DOS shell directly, without the main loop around
 * them. The fixture first does the part of start-up they rely on: trap armed, configuration
 * loaded, printer channel open. A test that wants to see the screen in the middle of a dialog lets
 * the key script run out there; a test of the way out ends its script so that the call returns.
 * Settings, files and printer output are then compared with what the keys should have caused.
 */
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "base/keys.h"
#include "console/output.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "shell/drive_and_shell.h"
#include "shell/setup_menu.h"
#include "shell/shell_menus.h"
#include "support/program_fixture.h"

namespace qm {
namespace {

const std::string kEnter = ordinaryKey(key::enter);
const std::string kEsc = ordinaryKey(key::escape);

struct Shell : ::testing::Test, test::ProgramFixture {
    // Loading comes before opening the channel, so the settings hold the printer port by then.
    // This runs before the test body: a test that replaces QUILLMRK.CFG has to load it again
    // itself.
    Shell() {
        program.trap.armed = true;
        loadConfiguration(program.dos, program.settings);
        openPrinterChannel(program);
    }
    // Runs the setup menu until the key script runs out at a later wait; the screen then
    // shows that moment.
    void setupUntilKeysRunOut() { EXPECT_THROW(setupMenu(program), KeyScriptExhausted); }
};

TEST_F(Shell, CopiesDigitSetsCopiesAndTheStatusScreenShowsItAtOnce) {
    // The digit chooses at once, so no Enter follows it.
    t.keys.type("c7");
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.copies, 7);
    EXPECT_EQ(row(13, 5, 15), "# Copies: 7");
    EXPECT_EQ(row(8, 16, 64), menus::setup.menuLine);  // the setup menu is offered again
}

TEST(FormatDescriptions, FilesPerLabelOfTheSizeInForce) {
    // One text per format, in the order 1 to 4. With size 3, format 1 holds 22 names, formats 2
    // and 3 twice and three times as many, and format 4 half as many.
    EXPECT_EQ(formatMenuDescriptions(3),
              (std::vector<std::string>{"22 filenames per label", "44 filenames per label",
                                        "66 filenames per label", "11 filenames per label"}));
    EXPECT_EQ(formatMenuDescriptions(1),
              (std::vector<std::string>{"16 filenames per label", "24 filenames per label",
                                        "32 filenames per label", "8 filenames per label"}));
    EXPECT_EQ(formatMenuDescriptions(2)[1], "39 filenames per label");
    EXPECT_EQ(formatMenuDescriptions(4)[3], "10 filenames per label");
    // A size outside 1 to 4 gives four empty texts, not an empty list, so there is still one
    // description for every item.
    EXPECT_EQ(formatMenuDescriptions(0), std::vector<std::string>(4));
    EXPECT_EQ(formatMenuDescriptions(5), std::vector<std::string>(4));
}

TEST_F(Shell, FormatMenuDescribesTheSizeJustChosen) {
    t.keys.type("scf");  // size C, then the format menu
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.labelSize, 3);
    EXPECT_EQ(row(14, 10, 31), "22 filenames per label");

    t.keys.type("saf");
    // The menu opens on its first item, not on the format in force: with format 2 set, the row
    // shows the 16 names of format 1 and not the 24 of format 2.
    program.settings.labelFormat = 2;
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.labelFormat, 2);
    EXPECT_EQ(row(14, 10, 31), "16 filenames per label");
}

// The letter opens a sub-menu and Esc closes it again, four times over; the ninth key leaves the
// setup menu. Backing out of the port menu must also leave the printer channel alone, so no
// clean-up bytes are sent.
TEST_F(Shell, EscInASubMenuChangesNothing) {
    program.settings.labelFormat = 2;
    for (const char* entry : {"f", "s", "c", "p"}) {
        t.keys.push(entry);
        t.keys.push(kEsc);
    }
    t.keys.push(kEsc);
    setupMenu(program);
    EXPECT_EQ(program.settings.labelFormat, 2);
    EXPECT_EQ(program.settings.labelSize, 1);
    EXPECT_EQ(program.settings.copies, 1);
    EXPECT_EQ(program.settings.printerPort, 1);
    EXPECT_TRUE(dos.printers[1].output.empty());
}

TEST_F(Shell, SizeAndFormatChangeTheLabelCountAtOnce) {
    // The catalog is filled by hand to give the label count something to work on without a Read.
    program.catalog.entryCount = program.catalog.filesRead = 30;
    t.keys.type("s");
    // Opening the size menu and backing out changes no setting, but it brings the screen to a wait
    // from which the old count can be read.
    t.keys.push(kEsc);
    setupUntilKeysRunOut();
    const std::string before = row(14, 24, 35);
    t.keys.type("f4");  // Name/Comment: fewer files per label
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.labelFormat, 4);
    EXPECT_NE(row(14, 24, 35), before);
    EXPECT_EQ(row(14, 45, 70), "Label Format: Name/Comment");
}

TEST_F(Shell, PortChangeCleansUpTheOldPrinterAndPrintsOnTheNewOne) {
    t.keys.push("p");
    // Both port items begin with P, so a letter can reach just the first one; the second needs an
    // arrow and Enter.
    t.keys.push(extendedKey(KeyCode::right));
    t.keys.push(kEnter);
    t.keys.push(kEsc);
    setupMenu(program);
    EXPECT_EQ(program.settings.printerPort, 2);
    EXPECT_EQ(dos.printers[1].output, test::kCleanUpBytes);
    EXPECT_EQ(dos.printers[1].closes, 1);

    computeLabelCount(program);
    // Printing goes through the channel that the port change opened. Printer 1 must therefore
    // still hold nothing but its clean-up bytes, and the set must arrive at printer 2.
    printLabelSet(labelJobOf(program), printerSink(program));
    EXPECT_EQ(dos.printers[1].output, test::kCleanUpBytes);
    // These bytes are the code "027051018" of configFile(), read as three decimal numbers: 27, 51
    // and 18 are 0x1B, 0x33 and 0x12.
    EXPECT_EQ(dos.printers[2].output.substr(0, 3), "\x1b\x33\x12");  // lineSet opens the set
}

// Choosing the port already in use is not treated as no change: the old channel still gets its
// clean-up and a new one is open afterwards. Compare Esc in the port menu, which sends nothing.
TEST_F(Shell, PortChosenAgainStillReopensTheChannel) {
    t.keys.type("pp");  // both items begin with P: PORT_1 at once
    t.keys.push(kEsc);
    setupMenu(program);
    EXPECT_EQ(program.settings.printerPort, 1);
    EXPECT_EQ(dos.printers[1].output, test::kCleanUpBytes);
    ASSERT_TRUE(program.printerChannel);
}

TEST_F(Shell, LeavingClearsTheSetupArea) {
    t.keys.push(kEsc);
    setupMenu(program);
    // The setup window takes rows 7 to 10 and the sub-menus rows 12 to 15, with a shadow in the
    // row below, so row 16 has to be cleared too.
    for (int r = 7; r <= 16; ++r) {
        EXPECT_EQ(row(r), std::string(80, ' ')) << r;
        EXPECT_EQ(t.attr(r, 1), 0x26);
        EXPECT_EQ(t.attr(r, 80), 0x26);
    }
}

TEST_F(Shell, LoadSwitchesToTheTypedFile) {
    dos.files["DRIVEA.CFG"] = test::configFile({.drive = "B", .format = "4"});
    t.keys.push("l");
    t.keys.push(kEsc);  // clears the field
    t.keys.type("drivea");
    t.keys.push(kEnter);
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.configFileName, "DRIVEA.CFG");
    EXPECT_EQ(program.settings.labelFormat, 4);
    EXPECT_EQ(row(15, 61, 72), " DRIVEA.CFG ");
}

// A name without a file brings the message and then the same dialog again, filled with the name
// that was in use. The failed name must not stay in the settings.
TEST_F(Shell, LoadOfAMissingNameComesBackWithThePreviousName) {
    t.keys.push("l");
    t.keys.push(kEsc);
    t.keys.type("nothere");
    t.keys.push(kEnter);
    t.keys.push("x");  // acknowledges the missing-file message
    setupUntilKeysRunOut();
    EXPECT_EQ(program.settings.configFileName, "QUILLMRK.CFG");
    EXPECT_NE(row(13).find("Load Configuration Filename:"), std::string::npos);
    EXPECT_NE(row(13).find("QUILLMRK"), std::string::npos);
    EXPECT_EQ(row(18, 7, 24), "Comment # 1: ** NO");  // the panel repaired after the message

    // An empty field reloads the file in use and ends the dialog.
    t.keys.push("l");
    // Here Esc only empties the name field; the Esc after Enter is read by the setup menu and
    // leaves it.
    t.keys.push(kEsc);
    t.keys.push(kEnter);
    t.keys.push(kEsc);
    setupMenu(program);
    EXPECT_TRUE(program.settings.configLoaded);
    EXPECT_EQ(program.settings.configFileName, "QUILLMRK.CFG");
}

// The editor starts from the file, and its save is followed by a reload, so a format chosen in the
// menu but not stored is lost: 3 goes back to 2. The setup menu then returns by itself, without an
// Esc in the script.
TEST_F(Shell, EditRunsTheEditorReloadsAndLeavesOnAGreenScreen) {
    dos.files["QUILLMRK.CFG"] = test::configFile({.format = "2"});
    loadConfiguration(program.dos, program.settings);
    program.settings.labelFormat = 3;  // a menu choice, not stored
    t.keys.push("e");
    // Fifteen fields and the file name, each accepted as offered, so the file is written back with
    // the same bytes.
    for (int field = 0; field < 16; ++field) t.keys.push(kEnter);
    setupMenu(program);
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(program.settings.labelFormat, 2);  // the file as saved
    EXPECT_EQ(dos.files["QUILLMRK.CFG"], test::configFile({.format = "2"}));
    for (int r : {1, 5, 12, 16, 25}) EXPECT_EQ(t.attr(r, 40), 0x26) << r;
}

// Esc keeps drive A, yet the drive's own configuration is loaded just as after a choice.
TEST_F(Shell, DriveEscStillLoadsTheDrivesFile) {
    dos.files["DRIVEA.CFG"] = test::configFile({.format = "3"});
    t.keys.push(kEsc);
    chooseDrive(program);
    EXPECT_EQ(program.settings.drive, "A");
    EXPECT_EQ(program.settings.configFileName, "DRIVEA.CFG");
    EXPECT_EQ(program.settings.labelFormat, 3);
}

// The file is loaded after the choice and its drive field wins, so choosing B ends on A, and the
// scan path follows. The directory is put in front for the lookup, while the stored name stays
// without it.
TEST_F(Shell, DriveBWhoseFileNamesDriveAEndsOnA) {
    program.settings.programDirectory = "/srv/labels/";
    dos.files["/srv/labels/DRIVEB.CFG"] = test::configFile({.drive = "A"});
    t.keys.push("b");
    chooseDrive(program);
    EXPECT_EQ(program.settings.configFileName, "DRIVEB.CFG");
    EXPECT_EQ(program.settings.drive, "A");
    EXPECT_EQ(program.settings.scanPath, "A:\\*.*");
}

// Without DRIVEB.CFG just the drive and its scan path change; the file name and the copies set
// before stay.
TEST_F(Shell, DriveBWithoutItsFileKeepsTheSettings) {
    program.settings.copies = 4;
    t.keys.push("B");
    chooseDrive(program);
    EXPECT_EQ(program.settings.drive, "B");
    EXPECT_EQ(program.settings.scanPath, "B:\\*.*");
    EXPECT_EQ(program.settings.configFileName, "QUILLMRK.CFG");
    EXPECT_EQ(program.settings.copies, 4);
    EXPECT_EQ(mainMenuDescriptions(program.settings.drive, 1)[0], "Read disk in drive B");
}

// The text printed beforehand must be gone from the whole screen. The current colours are back at
// 7 on 0, while the cells are painted 0x26, and the printer channel stays open without a byte
// sent.
TEST_F(Shell, ExitDosRunsTheInterpreterAndRepaintsTheScreenGreen) {
    printAt(t.console, 5, 5, 15, 4, "before");
    shellToDos(program);
    EXPECT_EQ(dos.shellRuns, 1);
    EXPECT_EQ(t.console.screen.foreground, 7);
    EXPECT_EQ(t.console.screen.background, 0);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r), std::string(80, ' '));
        EXPECT_EQ(t.attr(r, 1), 0x26);
    }
    EXPECT_TRUE(program.printerChannel);
    EXPECT_TRUE(dos.printers[1].output.empty());
}

}  // namespace
}  // namespace qm
