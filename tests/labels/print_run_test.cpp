#include "labels/print_run.h"

#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "base/keys.h"
#include "support/label_test_support.h"
#include "labels/label_layout.h"

namespace qm {
namespace {

using test::LabelProgram;

constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kOffLine = 0x00;  // not selected

const std::string kCleanUp = "\x12\x1bT\x1b@";  // condensedOff, subscriptOff, reset

// A Read has been made: a few files, a comment, the printer ready on port 1.
struct PrintRun : testing::Test {
    LabelProgram lp{1, 1};
    Program& program = lp.program;

    void SetUp() override {
        lp.addFiles(20);
        lp.program.diskComments.lines[0] = "Keep this comment";
        lp.dos.printers[1].status = kReady;
    }
    // One copy of the set as printLabelSet writes it, on a printer of its own.
    std::string oneSet() {
        LabelProgram other{program.settings.labelSize, program.settings.labelFormat};
        other.program.catalog = program.catalog;
        other.program.diskComments = program.diskComments;
        computeLabelCount(other.program);
        test::printCopy(other.program);
        return other.printed();
    }
    std::string row(int r) { return lp.tc.text(r); }
    test::FakePrinter& printer() { return lp.dos.printers[1]; }
    // The printer on port 1 is a print command (a queue).
    void FakePrinterSetup() {
        printer().takesJobs = true;
        program.printerChannel = lp.dos.openPrinter(1);
    }
};

TEST_F(PrintRun, WithoutAReadOnlyTheReadMessageShowsEvenWithThePrinterOffLine) {
    program.catalog.totalBytes = 0;
    lp.dos.printers[1].status = kOffLine;
    lp.tc.keys.push("x");
    runPrint(program);
    EXPECT_EQ(lp.printed(), "");
    EXPECT_EQ(lp.tc.buzzes(), 1);
    EXPECT_EQ(row(12).substr(7, 65),
              " You must READ a disk before printing!   Any key to continue...  ");
    EXPECT_EQ(lp.tc.attr(12, 8), 4 * 16 + 14);
    EXPECT_TRUE(lp.tc.keys.empty());
}

TEST_F(PrintRun, PrinterNotReadyRetriesOnCAndGivesUpOnAnyOtherKey) {
    lp.dos.printers[1].status = kOffLine;
    lp.tc.keys.type("cA");
    runPrint(program);
    EXPECT_EQ(lp.printed(), "");
    EXPECT_EQ(lp.tc.buzzes(), 2);  // asked twice
    EXPECT_EQ(row(12).substr(5, 68),
              " Printer not ready! Place printer online  --  [C]ontinue [A]bort [A]");
    EXPECT_TRUE(lp.tc.keys.empty());
}

// A printer whose status answers come from a list, so that it can come on line during a prompt.
class ComingOnLineDos : public test::FakeDos {
public:
    std::deque<std::uint8_t> statuses;
    std::uint8_t printerStatus(int port) override {
        if (statuses.empty()) return printers[port].status;
        const std::uint8_t s = statuses.front();
        statuses.pop_front();
        return s;
    }
};

TEST(PrintRunRetry, PrintsOnceThePrinterComesOnLineAfterC) {
    test::TestConsole tc;
    ComingOnLineDos dos;
    Program program(tc.console, dos);
    test::useEscpCodes(program.settings);
    program.settings.labelSize = 2;
    program.settings.labelFormat = 3;
    program.settings.printerPort = 1;
    program.catalog.totalBytes = 1457664;
    program.catalog.readDate = "12/21/1990";
    openPrinterChannel(program);
    dos.statuses = {kOffLine, kOffLine, kReady};
    tc.keys.type("Cc");
    runPrint(program);
    EXPECT_EQ(tc.buzzes(), 2);
    EXPECT_EQ(test::lineEnds(dos.printers[1].output), 18);
}

// A channel that notes the progress text on row 10 whenever a copy begins.
class ProgressSnoop : public PrinterChannel {
public:
    ProgressSnoop(test::TestConsole& tc, std::string& sink) : tc_(tc), sink_(sink) {}
    void write(std::string_view bytes) override {
        if (bytes.substr(0, 3) == "\x1b" "3\x12") progress.push_back(tc_.text(10, 30, 50));
        sink_.append(bytes);
    }
    void close() override {}
    std::vector<std::string> progress;

private:
    test::TestConsole& tc_;
    std::string& sink_;
};

// The terminal, not only the screen model, shows the progress text before each write: a printer
// whose buffer is full blocks the write for as long as it takes.
TEST(PrintRunProgress, TheTerminalShowsTheProgressBeforeEveryWrite) {
    struct KeepingDisplay : Display {
        Screen shown;
        void present(const Screen& screen) override { shown = screen; }
    };
    struct Snoop : PrinterChannel {
        KeepingDisplay* display = nullptr;
        std::vector<std::string> progressAtCopyStart;
        int writes = 0, writesWithProgressShown = 0;
        void write(std::string_view bytes) override {
            const std::string progress = display->shown.rowText(10, 30, 50);
            ++writes;
            if (progress.find(" - Printing ") != std::string::npos) ++writesWithProgressShown;
            if (bytes.substr(0, 3) == "\x1b" "3\x12") progressAtCopyStart.push_back(progress);
        }
        void close() override {}
    };
    KeepingDisplay display;
    test::FakeDos dos;
    FakeClock clock;
    ScriptedKeys keys(&clock);
    RecordingSpeaker speaker;
    Console console(display, keys, clock, speaker);
    Program program(console, dos);
    test::useEscpCodes(program.settings);
    program.settings.labelSize = 1;
    program.settings.labelFormat = 1;
    program.settings.printerPort = 1;
    program.settings.copies = 3;
    program.catalog.totalBytes = 1457664;
    program.catalog.readDate = "12/21/1990";
    auto snoop = std::make_unique<Snoop>();
    Snoop* seen = snoop.get();
    seen->display = &display;
    program.printerChannel = std::move(snoop);
    runPrint(program);
    EXPECT_EQ(seen->progressAtCopyStart, (std::vector<std::string>{" - Printing 1 of 3 - ",
                                                                    " - Printing 2 of 3 - ",
                                                                    " - Printing 3 of 3 - "}));
    EXPECT_GT(seen->writes, 30);
    EXPECT_EQ(seen->writesWithProgressShown, seen->writes);
}

TEST_F(PrintRun, ThreeCopiesEachStartWithLineSetUnderTheirProgressText) {
    program.settings.copies = 3;
    std::string sent;
    auto snoop = std::make_unique<ProgressSnoop>(lp.tc, sent);
    ProgressSnoop* seen = snoop.get();
    program.printerChannel = std::move(snoop);
    runPrint(program);
    EXPECT_EQ(seen->progress, (std::vector<std::string>{" - Printing 1 of 3 - ",
                                                         " - Printing 2 of 3 - ",
                                                         " - Printing 3 of 3 - "}));
    const std::string set = oneSet();
    EXPECT_EQ(sent, set + set + set);
    EXPECT_EQ(program.labelCount, 2);
    EXPECT_EQ(lp.tc.attr(10, 30), 7 * 16 + 4);
}

TEST_F(PrintRun, APrinterFailingHalfwayStopsTheRunAndKeepsTheWork) {
    struct Case {
        int error;
        std::string meaning;
    };
    const Case cases[] = {{24, "timeout"},   {25, "device fault"}, {27, "out of paper"},
                          {57, "I/O error"}, {61, "disk full"},    {32, "device error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        LabelProgram run(1, 1);
        run.addFiles(20);
        run.program.diskComments.lines[0] = "Keep this comment";
        run.program.settings.copies = 3;
        const std::string set = oneSet();
        run.dos.printers[1].failAfterBytes = static_cast<long>(set.size() + set.size() / 2);
        run.dos.printers[1].failError = c.error;
        const DiskCatalog before = run.program.catalog;
        run.tc.keys.push("x");
        runPrint(run.program);  // returns to the main menu instead of ending the program
        const std::string message = " Printer error " + std::to_string(c.error) + " (" +
                                    c.meaning + "): printing stopped.  Any key...  ";
        const int start = static_cast<int>(std::nearbyint(40 - message.size() / 2.0));
        EXPECT_EQ(run.tc.text(12, start, start + static_cast<int>(message.size()) - 1), message);
        EXPECT_EQ(run.tc.buzzes(), 1);
        EXPECT_TRUE(run.tc.keys.empty());
        EXPECT_EQ(run.printed().substr(0, set.size()), set);  // the first copy went out whole
        EXPECT_LT(run.printed().size(), 2 * set.size());
        EXPECT_EQ(run.program.catalog.entryCount, before.entryCount);
        EXPECT_EQ(run.program.catalog.entries[20].comment, before.entries[20].comment);
        EXPECT_EQ(run.program.diskComments.lines[0], "Keep this comment");
        // The channel was opened afresh: once the printer works again, Print prints.
        EXPECT_EQ(run.dos.printers[1].closes, 1);
        ASSERT_NE(run.program.printerChannel, nullptr);
        run.dos.printers[1].failAfterBytes = -1;
        run.printed().clear();
        run.program.settings.copies = 1;
        runPrint(run.program);
        EXPECT_EQ(run.printed(), set);
    }
}

// A print command takes one job per run: the copies, then the clean-up, then the end of its
// input. Quit and a port change add nothing once every job has ended.
TEST_F(PrintRun, OnAPrintCommandEveryRunIsOneJobEndedWithTheCleanUp) {
    FakePrinterSetup();
    program.settings.copies = 2;
    const std::string set = oneSet();
    runPrint(program);
    program.settings.copies = 1;
    runPrint(program);
    EXPECT_EQ(printer().jobs, (std::vector<std::string>{set + set + kCleanUp, set + kCleanUp}));
    EXPECT_EQ(lp.tc.buzzes(), 0);
    changePrinterPort(program, 2);
    cleanUpPrinterAtQuit(program);
    EXPECT_EQ(printer().output, set + set + kCleanUp + set + kCleanUp);
    EXPECT_EQ(printer().jobs.size(), 2u);
}

TEST_F(PrintRun, APrintCommandThatFailsItsJobIsReportedAtThatPrint) {
    FakePrinterSetup();
    printer().jobError = 25;  // it exited with a status other than 0, or left input unread
    const DiskCatalog before = program.catalog;
    lp.tc.keys.push("x");
    runPrint(program);
    const std::string message =
        " Printer error 25 (device fault): printing stopped.  Any key...  ";
    EXPECT_NE(row(12).find(message), std::string::npos) << row(12);
    EXPECT_EQ(lp.tc.buzzes(), 1);
    EXPECT_EQ(printer().jobs.size(), 1u);
    EXPECT_EQ(program.catalog.entryCount, before.entryCount);
    EXPECT_EQ(program.diskComments.lines[0], "Keep this comment");
    // The channel stays: the next Print is a new job.
    printer().jobError = 0;
    runPrint(program);
    EXPECT_EQ(printer().jobs.size(), 2u);
    EXPECT_EQ(printer().closes, 0);
}

// The command's last words go on the row under the message, as screen codes, cut to fit.
TEST_F(PrintRun, TheWindowOfAFailedPrintCommandShowsTheLastLineItWrote) {
    struct Case {
        const char* what;
        std::string messages;
        std::string row13;  // columns 6 to 74, inside the frame
    };
    const Case cases[] = {
        {"the last line, blank lines and blanks around it left out",
         "lp: first\n  lp: Error - The printer or class does not exist.  \n\n",
         "          lp: Error - The printer or class does not exist.           "},
        {"a line without its newline, a tab and UTF-8", "ok\nDrucker \xC2\xBBlaser\xC2\xAB\tfehlt",
         "                        Drucker \xAFlaser\xAE fehlt                        "},
        {"cut to fit", std::string(100, 'w'),
         " " + std::string(64, 'w') + "... "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelProgram lp(1, 1);
        lp.dos.printers[1].takesJobs = true;
        lp.dos.printers[1].jobError = 25;
        lp.dos.printers[1].jobMessages = c.messages;
        lp.tc.keys.push("x");
        runPrint(lp.program);
        EXPECT_NE(lp.tc.text(12).find(" Printer error 25 (device fault): printing stopped."),
                  std::string::npos);
        EXPECT_EQ(lp.tc.text(13, 6, 74), c.row13);
        EXPECT_EQ(lp.tc.text(14, 5, 5), "\xD4");  // the frame's corner, a row lower
        EXPECT_EQ(lp.tc.attr(13, 40), 0x4F);  // white on red
    }
    // A command that said nothing: the window of three rows.
    LabelProgram lp(1, 1);
    lp.dos.printers[1].takesJobs = true;
    lp.dos.printers[1].jobError = 25;
    lp.tc.keys.push("x");
    runPrint(lp.program);
    EXPECT_EQ(lp.tc.text(13, 5, 5), "\xD4");
}

// While the command finishes, the window counts the seconds down; Esc stops the command.
TEST_F(PrintRun, WaitingForAPrintCommandShowsTheSecondsLeftAndEscStopsIt) {
    FakePrinterSetup();
    printer().waitAsked = 8;
    lp.tc.keys.push("y", 150);                         // refused with a buzz
    lp.tc.keys.push(std::string(1, key::escape), 100);  // asked for the third time
    lp.tc.keys.push("x");                               // closes the notice
    runPrint(program);
    EXPECT_TRUE(printer().gaveUp);
    EXPECT_EQ(lp.tc.buzzes(), 2);  // the refused key, then the notice
    EXPECT_NE(row(12).find(" The print command was stopped before it ended.  Any key...  "),
              std::string::npos)
        << row(12);
    EXPECT_TRUE(lp.tc.keys.empty());

    // Without a key the wait goes on; the seconds count down in place.
    LabelProgram quiet(1, 1);
    quiet.addFiles(3);
    quiet.dos.printers[1].takesJobs = true;
    quiet.dos.printers[1].waitAsked = 2;
    runPrint(quiet.program);
    EXPECT_FALSE(quiet.dos.printers[1].gaveUp);
    EXPECT_EQ(quiet.tc.text(12, 6, 74),
              "    Waiting for the print command:  1 s left  --  [Esc] stops it     ");
}

TEST_F(PrintRun, UndefinedFormatOrSizeIsRefusedNamingTheSetting) {
    struct Case {
        int size, format;
        std::string named;
    };
    const Case cases[] = {
        {1, 7, "Label format 7"}, {0, 2, "Label size 0"}, {9, 0, "Label format 0"}};
    for (const Case& c : cases) {
        LabelProgram run(c.size, c.format);
        run.addFiles(5);
        run.dos.printers[1].status = kOffLine;  // the setting is refused before the printer test
        run.tc.keys.push("x");
        runPrint(run.program);
        const std::string message =
            " " + c.named + " is not 1 to 4: choose one in Setup!   Any key...  ";
        EXPECT_NE(run.tc.text(12).find(message), std::string::npos) << run.tc.text(12);
        EXPECT_EQ(run.printed(), "");
        EXPECT_EQ(run.tc.buzzes(), 1);
    }
}

TEST(PrinterChannel, OpensOnThePortAndClosesAfterTheCleanUp) {
    LabelProgram lp(1, 1);
    lp.program.printerChannel.reset();
    lp.program.settings.printerPort = 2;
    openPrinterChannel(lp.program);
    ASSERT_NE(lp.program.printerChannel, nullptr);
    lp.program.printerChannel->write("x");
    EXPECT_EQ(lp.dos.printers[2].output, "x");

    // A port change: the clean-up goes to the old port, the next set to the new one.
    closePrinterChannel(lp.program);
    EXPECT_EQ(lp.program.printerChannel, nullptr);
    EXPECT_EQ(lp.dos.printers[2].output, "x" + kCleanUp);
    EXPECT_EQ(lp.dos.printers[2].closes, 1);
    lp.program.settings.printerPort = 1;
    openPrinterChannel(lp.program);
    lp.addFiles(3);
    runPrint(lp.program);
    EXPECT_EQ(lp.dos.printers[2].output, "x" + kCleanUp);
    EXPECT_EQ(lp.printed().substr(0, 3), "\x1b" "3\x12");
}

TEST(PrinterChannel, CleanUpAtQuitOnlyWhenThePrinterIsReady) {
    LabelProgram ready(1, 1);
    ready.dos.printers[1].status = kReady;
    cleanUpPrinterAtQuit(ready.program);
    EXPECT_EQ(ready.printed(), kCleanUp);
    EXPECT_EQ(ready.dos.printers[1].closes, 1);
    EXPECT_EQ(ready.program.printerChannel, nullptr);

    for (std::uint8_t status : {std::uint8_t{0x00}, std::uint8_t{0x30}, std::uint8_t{0x98}}) {
        LabelProgram off(1, 1);
        off.dos.printers[1].status = status;  // off line, out of paper, I/O error
        cleanUpPrinterAtQuit(off.program);
        EXPECT_EQ(off.printed(), "");
        EXPECT_EQ(off.dos.printers[1].closes, 0);
    }

    // A target that reports ready but fails on writing (a pipe whose command ended) does not
    // turn the farewell into an error report.
    LabelProgram broken(1, 1);
    broken.dos.printers[1].failAfterBytes = 0;
    EXPECT_NO_THROW(cleanUpPrinterAtQuit(broken.program));
    EXPECT_EQ(broken.program.printerChannel, nullptr);
}

TEST(PrinterChannel, ClosingAFailingChannelPassesTheErrorOnAndLeavesItClosed) {
    LabelProgram lp(1, 1);
    lp.dos.printers[1].failAfterBytes = 0;
    lp.dos.printers[1].failError = 24;
    try {
        closePrinterChannel(lp.program);
        FAIL() << "no error";
    } catch (const DosError& error) {
        EXPECT_EQ(error.number, 24);
    }
    EXPECT_EQ(lp.program.printerChannel, nullptr);
}

TEST(PrinterChannel, APortChangeAwayFromADeadPrinterIsReportedAndTheRunGoesOn) {
    LabelProgram lp(1, 1);
    lp.addFiles(3);
    lp.program.diskComments.lines[0] = "typed by the user";
    lp.dos.printers[1].failAfterBytes = 0;  // the old printer has gone away
    lp.dos.printers[1].failError = 25;
    lp.tc.keys.push("x");
    changePrinterPort(lp.program, 2);
    EXPECT_NE(lp.tc.text(12).find("Printer error 25 (device fault): port 1 was not reset."),
              std::string::npos)
        << lp.tc.text(12);
    EXPECT_EQ(lp.tc.buzzes(), 1);
    EXPECT_EQ(lp.program.settings.printerPort, 2);
    EXPECT_EQ(lp.program.diskComments.lines[0], "typed by the user");
    EXPECT_EQ(lp.program.catalog.entryCount, 3);
    runPrint(lp.program);
    EXPECT_EQ(lp.dos.printers[2].output.substr(0, 3), "\x1b" "3\x12");

    // A printer that takes its clean-up gets it, and no message is shown.
    LabelProgram good(1, 1);
    changePrinterPort(good.program, 2);
    EXPECT_EQ(good.printed(), kCleanUp);
    EXPECT_EQ(good.tc.buzzes(), 0);
}

}  // namespace
}  // namespace qm
