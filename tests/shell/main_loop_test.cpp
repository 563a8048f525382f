/*
 * Runs the whole program from command tail to exit code against scripted keys, an in-memory DOS
 * and a headless console, then checks the returned ProgramEnd and the state left behind. Files,
 * device faults and keys are set up before the run, which works through the script without a
 * pause. A script that leads to an end lets the run return; one that stops short makes the next
 * key wait throw KeyScriptExhausted, which leaves screen and settings as they were at that moment.
 * Tests that need another run build another fixture, because a run changes the state it works on.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/keys.h"
#include "shell/shell_menus.h"
#include "support/program_fixture.h"

namespace qm {
namespace {

const std::string kEnter = ordinaryKey(key::enter);
const std::string kEsc = ordinaryKey(key::escape);

// The fixture owns program, console and DOS for the length of the test, so they can still be read
// after run returns, and also after KeyScriptExhausted has cut it short.
struct RunProgram : ::testing::Test, test::ProgramFixture {
    ProgramEnd run(const std::string& commandTail) {
        return runProgram(program, commandTail, environment);
    }
};

TEST(CommandLineArgument, BlanksBeforeSkippedLettersInCapitals) {
    EXPECT_EQ(commandLineArgument(""), "");
    EXPECT_EQ(commandLineArgument("   "), "");
    EXPECT_EQ(commandLineArgument("  config"), "CONFIG");
    // A trailing blank stays part of the argument; skipping applies to the front alone.
    EXPECT_EQ(commandLineArgument("drivea "), "DRIVEA ");
    // The extension passes through unchanged except for its case. It is replaced later in the run:
    // the same "My.txt" makes the program use MY.CFG in ArgumentNamesTheConfigurationFile.
    EXPECT_EQ(commandLineArgument("My.txt"), "MY.TXT");
    // The letter t is no hex digit, so it ends the \xE9 escape. A letter from a to f in its place
    // would be read as part of the number.
    EXPECT_EQ(commandLineArgument("\xE9t\xE9"), "\xE9T\xE9");  // only a to z change
}

// One q must be enough, since a hot letter chooses its item without Enter. On the way out the
// printer gets its clean-up bytes and one close, and the terminal gets its cursor back.
TEST_F(RunProgram, QuitWithTheFarewellAndTheCleanUpForAReadyPrinter) {
    t.keys.push("q");
    const ProgramEnd end = run("");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.report, "Thanks for using Quillmark!\n");
    EXPECT_EQ(dos.printers[1].output, test::kCleanUpBytes);
    EXPECT_EQ(dos.printers[1].closes, 1);
    // The farewell has 27 characters and stands centred: 26 blank columns before it, 27 after it,
    // so it fills columns 27 to 53.
    EXPECT_EQ(row(12, 27, 53), "Thanks for using Quillmark!");
    for (int r : {1, 11, 13, 25}) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(t.attr(25, 80), 0x07);
    EXPECT_EQ(t.attr(12, 27), 0x07);
    EXPECT_TRUE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.console.screen.cursorRow, 22);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
}

// With this status the user sees the same farewell, but the printer receives neither clean-up
// bytes nor a close. The status has to be set before the run.
TEST_F(RunProgram, QuitWithThePrinterOffSendsNothing) {
    dos.printers[1].status = 0x00;  // not selected
    t.keys.push("Q");
    const ProgramEnd end = run("");
    EXPECT_EQ(end.report, "Thanks for using Quillmark!\n");
    EXPECT_TRUE(dos.printers[1].output.empty());
    EXPECT_EQ(dos.printers[1].closes, 0);
}

// With no key in the script the first wait throws, so the checks see the main menu as start-up
// leaves it, with the values of the file already in force.
TEST_F(RunProgram, MainMenuAfterStartUp) {
    dos.files["QUILLMRK.CFG"] = test::configFile({.drive = "B", .format = "4"});
    EXPECT_THROW(run(""), KeyScriptExhausted);
    EXPECT_EQ(row(2, 6, 75), menus::main.menuLine);
    EXPECT_EQ(row(3, 9, 28), "Read disk in drive B");
    EXPECT_EQ(row(11, 5, 15), "   Drive: B");
    // The exception leaves from inside the session, so the trap is still armed and the cursor
    // still hidden. A run that returns puts the cursor back, as the Quit test checks.
    EXPECT_TRUE(program.trap.armed);
    EXPECT_FALSE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.attr(6, 1), 0x22);  // the green screen under the windows
    EXPECT_EQ(program.settings.copies, 1);
}

// Three steps to the right lead from item 1, Read, to item 4, Comments. Its description is built
// from the format, and format 4 adds "or file" to it.
TEST_F(RunProgram, CommentsDescriptionFollowsTheFormatInForce) {
    dos.files["QUILLMRK.CFG"] = test::configFile({.format = "4"});
    for (int i = 0; i < 3; ++i) t.keys.push(extendedKey(KeyCode::right));
    EXPECT_THROW(run(""), KeyScriptExhausted);
    EXPECT_EQ(row(3, 9, 37), "Add comments for disk or file");
}

// Esc and Up both back out of the menu without a choice. Neither may end the program or buzz, so
// the loop has to come round twice before q is read.
TEST_F(RunProgram, EscRedrawsAndOffersTheMenuAgain) {
    t.keys.push(extendedKey(KeyCode::right));
    t.keys.push(kEsc);
    t.keys.push(extendedKey(KeyCode::up));
    t.keys.push("q");
    EXPECT_EQ(run("").exitCode, 0);
    EXPECT_EQ(t.buzzes(), 0);
}

TEST_F(RunProgram, ArgumentNamesTheConfigurationFile) {
    dos.files["DRIVEA.CFG"] = test::configFile({.format = "3"});
    EXPECT_THROW(run("drivea"), KeyScriptExhausted);
    EXPECT_EQ(program.settings.configFileName, "DRIVEA.CFG");
    EXPECT_EQ(program.settings.labelFormat, 3);

    // A fresh fixture, since the first run was cut off in the middle of its session and has
    // already changed its settings.
    test::ProgramFixture other;
    other.dos.files["MY.CFG"] = test::configFile();
    EXPECT_THROW(runProgram(other.program, "My.txt", other.environment), KeyScriptExhausted);
    EXPECT_EQ(other.program.settings.configFileName, "MY.CFG");
}

// The fixture starts with a QUILLMRK.CFG, so the files are cleared first. The one key acknowledges
// the message on the screen, and the empty script at the end proves that the run waited for it.
TEST_F(RunProgram, MissingConfigurationShowsTheMessageAndEndsWithoutThePrinter) {
    dos.files.clear();
    t.keys.push("x");
    const ProgramEnd end = run("");
    // The restored terminal keeps one line with the whole path; the run failed.
    EXPECT_EQ(end.exitCode, 1);
    // The expected path is built from the working directory at run time, so the test does not
    // depend on where it is started. The screen message names the file without its directory.
    EXPECT_EQ(end.report, "Quillmark: " + (std::filesystem::current_path() / "QUILLMRK.CFG").string() +
                              " does not exist. Run 'quillmark config' to make one.\n");
    EXPECT_FALSE(end.reportOnScreen);
    EXPECT_NE(row(18).find("QUILLMRK.CFG does not exist! Refer to documentation."),
              std::string::npos);
    EXPECT_FALSE(program.printerChannel);
    EXPECT_TRUE(dos.printers[1].output.empty());
    EXPECT_FALSE(program.trap.armed);
    EXPECT_TRUE(t.keys.empty());
}

// Each spelling of the tail must lead to the editor even though no configuration file exists, and
// the run must end after the save without opening the printer or drawing the main menu.
TEST_F(RunProgram, ConfigInAnyCaseRunsTheEditorAndEnds) {
    for (const char* tail : {"CONFIG", "config", "  Config"}) {
        SCOPED_TRACE(tail);
        test::ProgramFixture f;
        f.dos.files.clear();
        // The editor asks in another order than the file stores: drive B, format 2, size 3, prompt
        // Y, port 2. In the file the prompt comes right after the version, hence Y, B, 2, 3, 2 in
        // the check below.
        for (const char* value : {"B", "2", "3", "Y", "2"}) {
            f.t.keys.type(value);
            f.t.keys.push(kEnter);
        }
        // Eleven Enters: ten keep the printer codes as offered, the last accepts the file name.
        for (int code = 0; code < 11; ++code) f.t.keys.push(kEnter);
        const ProgramEnd end = runProgram(f.program, tail, f.environment);
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.report, "Quillmark: the configuration (drive B, label format 2, label size 3, "
                              "printer port 2) is saved in " +
                                  (std::filesystem::current_path() / "QUILLMRK.CFG").string() +
                                  ".\n");
        EXPECT_TRUE(f.t.keys.empty());
        ASSERT_TRUE(f.dos.files.count("QUILLMRK.CFG"));
        // The first 20 characters are the version with its line end, 5, and five one-letter fields
        // of 3 characters, 15.
        EXPECT_EQ(f.dos.files["QUILLMRK.CFG"].substr(0, 20), "4.0\r\nY\r\nB\r\n2\r\n3\r\n2\r\n");
        EXPECT_FALSE(f.program.printerChannel);
        EXPECT_FALSE(f.program.trap.armed);
        EXPECT_EQ(f.row(2).find("Read   Print"), std::string::npos);
    }
}

// The file stops after its drive field, so reading the format runs past the end. At start-up this
// gives a report of its own wording, unlike the "Error  62 found in line" text that the same error
// gives once the menus are running.
TEST_F(RunProgram, ShortFileAtStartUpEndsWithTheStartUpReport) {
    dos.files["QUILLMRK.CFG"] = "4.0\r\nN\r\nA\r\n";
    const ProgramEnd end = run("");
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.report.substr(0, 60),
              "Quillmark could not go on: error 62 (input past end of file)");
    EXPECT_FALSE(program.printerChannel);
}

// The failed Read costs one buzz and one key, then q must reach the main menu again. The error
// number has to be back at 0, so that a handled error leaves no trace in the trap.
TEST_F(RunProgram, DiskNotReadyAbandonsTheReadAndTheLoopGoesOn) {
    dos.drives['A'].ready = false;
    t.keys.push("r");
    t.keys.push("a");  // abandon
    t.keys.push("q");
    const ProgramEnd end = run("");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.report, "Thanks for using Quillmark!\n");
    EXPECT_EQ(t.buzzes(), 1);
    EXPECT_EQ(program.trap.errorNumber, 0);
}

TEST_F(RunProgram, ADriveTheUserMayNotReadAbandonsTheReadWithTheReasonAndTheSessionGoesOn) {
    // A Read takes the disk, a comment is typed; the next Read may not open the drive.
    const auto refusingDrive = [](test::FakeDos& dos) {
        test::FakeDrive& drive = dos.drives['A'];
        drive.entries = {{"README.TXT"}, {"GAME.EXE"}};
        drive.openError = 70;
        // The first open succeeds and the second fails with error 70, so there is a catalog to
        // lose when the second Read is refused.
        drive.opensBeforeError = 1;
        drive.openErrorDetail =
            "no permission to read /dev/loop7: the device belongs to the group disk; add "
            "yourself with \"sudo adduser nobody disk\" and log in again";
    };
    // r reads the disk, c opens the comments, Letters is typed as the first one and the five
    // Enters finish the entry; the last r is the Read that is refused.
    const std::string keys = "rcLetters\r\r\r\r\rr";
    refusingDrive(dos);
    t.keys.type(keys);
    EXPECT_THROW(run(""), KeyScriptExhausted);  // in the window, waiting for a key
    // The reason in the words batch mode uses.
    EXPECT_EQ(rows(10, 15, 3, 78),
              "╒══════════════════════════════════════════════════════════════════════════╕\n"
              "│ Error 70: no permission to read /dev/loop7: the device belongs to the    │\n"
              "│ group disk; add yourself with \"sudo adduser nobody disk\" and log in      │\n"
              "│ again                                                                    │\n"
              "│             The Read is abandoned.  Any key to continue...               │\n"
              "╘══════════════════════════════════════════════════════════════════════════╛\n");
    EXPECT_EQ(t.attr(11, 5), 0x4F);  // white on red, in a yellow frame
    EXPECT_EQ(t.attr(10, 3), 0x4E);
    EXPECT_EQ(t.buzzes(), 1);

    // A key: the catalog and the comments of the session stay, and it goes on to Quit.
    test::ProgramFixture f;
    refusingDrive(f.dos);
    // The added x closes the error window, and the script then runs out at the next wait, with the
    // repaired screen in view.
    f.t.keys.type(keys + "x");
    EXPECT_THROW(runProgram(f.program, "", f.environment), KeyScriptExhausted);
    EXPECT_EQ(f.row(11, 44, 53), "# Files: 2");
    EXPECT_EQ(f.row(18, 7, 26), "Comment # 1: Letters");
    EXPECT_EQ(f.program.catalog.entryCount, 2);
    // Entries count from 1 and are sorted, so GAME.EXE comes before README.TXT although the drive
    // lists it second. Names are padded with blanks to 12 characters.
    EXPECT_EQ(f.program.catalog.entries[1].name, "GAME.EXE    ");
    EXPECT_EQ(f.program.catalog.entries[2].name, "README.TXT  ");
    EXPECT_EQ(f.program.diskComments.lines[0], "Letters");
    EXPECT_EQ(f.program.trap.errorNumber, 0);
    test::ProgramFixture g;
    refusingDrive(g.dos);
    g.t.keys.type(keys + "xq");
    const ProgramEnd end = runProgram(g.program, "", g.environment);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.report, "Thanks for using Quillmark!\n");
}

TEST_F(RunProgram, ShortFileLoadedFromTheSetupMenuEndsWithTheReport) {
    // Four lines, so the file ends after its format field and the label size is missing. The name
    // typed as "short" is completed to SHORT.CFG.
    dos.files["SHORT.CFG"] = "4.0\r\nN\r\nA\r\n1\r\n";
    t.keys.type("sl");
    t.keys.push(kEsc);
    t.keys.type("short");
    t.keys.push(kEnter);
    const ProgramEnd end = run("");
    EXPECT_EQ(end.exitCode, 1);
    // The same 31 characters must open both the report and row 1 of the screen.
    EXPECT_EQ(end.report.substr(0, 31), "Error  62 found in line # 1005 ");
    EXPECT_EQ(row(1, 1, 31), "Error  62 found in line # 1005 ");
    EXPECT_EQ(row(2, 1, 62), "Please make a note of this error and inform author of problem.");
}

TEST_F(RunProgram, FileErrorsOfEditAndDriveEndTheRunWithTheReport) {
    struct Case {
        const char* what;
        std::string keys;
        std::string firstLine;
    };
    // Drive: DRIVEB.CFG exists but ends after its drive field.
    const Case cases[] = {
        {"short drive file", "db", "Error  62 found in line # 1006 "},
    };
    // A fixture for each case keeps an ended run from affecting the next one. A further case needs
    // its keys and the expected first line; the compared width follows from that line's length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ProgramFixture f;
        f.dos.files["DRIVEB.CFG"] = "4.0\r\nN\r\nB\r\n";
        f.t.keys.type(c.keys);
        const ProgramEnd end = runProgram(f.program, "", f.environment);
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_EQ(end.report.substr(0, c.firstLine.size()), c.firstLine);
        EXPECT_EQ(f.row(1, 1, static_cast<int>(c.firstLine.size())), c.firstLine);
        EXPECT_EQ(f.row(2, 1, 62),
                  "Please make a note of this error and inform author of problem.");
        EXPECT_TRUE(f.t.keys.empty());
        // The failed load of the drive's file must leave the main configuration file as it was.
        EXPECT_EQ(f.dos.files["QUILLMRK.CFG"], test::configFile());
    }
}

// Esc empties the drive field, b and Enter fill it, and 14 Enters keep the other fields. Eight
// backspaces then delete QUILLMRK from the name field before "other" is typed. The key string is
// split after \x1B because b is a hex digit and would otherwise be read as part of the escape.
TEST_F(RunProgram, ASaveRefusedAtEditAsksAgainAndAnEmptyNameThereKeepsTheRunAndTheOldFile) {
    dos.failingPaths["OTHER.CFG"] = 70;
    dos.files["DRIVEB.CFG"] = test::configFile({"B"});
    // Setup, Edit: the drive changed to B, every other field kept, saved as OTHER (refused:
    // the message, a key), then the name cleared (Esc) and Enter; back at the main menu, Quit.
    t.keys.type("se\x1B" "b\r" + std::string(14, '\r') + std::string(8, '\b') + "other\r \x1B\r" +
                "q");
    const ProgramEnd end = run("");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.report, "Thanks for using Quillmark!\n");
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(dos.files["QUILLMRK.CFG"], test::configFile());
    EXPECT_EQ(dos.files.count("OTHER.CFG"), 0u);
    // The record follows the old file again.
    EXPECT_EQ(program.settings.configFileName, "QUILLMRK.CFG");
    EXPECT_EQ(program.settings.drive, "A");
}

// 299 files and the label make 300 entries, of which 255 are kept. The label comes last, so the
// scan must go on past the full catalog to find the volume name.
TEST_F(RunProgram, ARootOfMoreEntriesThanRowsIsSaidOnTheStatusScreenWithBothNumbers) {
    std::vector<test::FakeEntry>& entries = dos.drives['A'].entries;
    for (int k = 1; k <= 299; ++k) entries.push_back({"F" + std::to_string(k) + ".TXT"});
    entries.push_back({"BIGDISK", 0x08});  // the label, past the rows
    t.keys.type("r");
    EXPECT_THROW(run(""), KeyScriptExhausted);  // at the main menu after the Read
    EXPECT_EQ(program.catalog.entryCount, 255);
    EXPECT_EQ(program.catalog.volumeName, "BIGDISK");
    EXPECT_EQ(row(24), "         This disk holds 300 entries; the catalog keeps the first 255.          ");
    EXPECT_NE(row(12).find("Volume: BIGDISK"), std::string::npos);
}

// No DRIVEB.CFG is set up here, unlike in the short drive file case, and the run carries on to the
// next menu with the new drive.
TEST_F(RunProgram, DriveChoiceShowsInTheNextMenu) {
    t.keys.type("db");
    EXPECT_THROW(run(""), KeyScriptExhausted);
    EXPECT_EQ(row(3, 9, 28), "Read disk in drive B");
    EXPECT_EQ(row(11, 5, 15), "   Drive: B");
}

}  // namespace
}  // namespace qm
