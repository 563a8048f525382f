// The printer devices LPT1 and LPT2 on files, devices and pipes, and the command interpreter.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drive_test_support.h"
#include "platform/linux_dos.h"
#include "platform/child_groups.h"
#include "platform/print_command.h"
#include "platform/printer_port.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

using test::errorOf;
using test::TempDir;

LinuxDos dosWithPrinter(const std::string& target, int timeout_ms = 30000) {
    return LinuxDos(std::map<std::string, std::string>{{"QM4_LPT1", target}}, timeout_ms);
}

TEST(PrinterStatus, BiosStatusByteFromTheParallelPortRegister) {
    // Register bits: 80h not busy, 40h acknowledge (low active), 20h paper out, 10h selected,
    // 08h no error (low active).
    struct Case {
        int raw;
        std::uint8_t bios;
    };
    const std::vector<Case> cases{
        {0xD8, 0x90},  // ready: not busy, selected, no error
        {0x58, 0x10},  // busy, still selected
        {0xF8, 0xB0},  // out of paper
        {0x80, 0xC8},  // switched off: not selected, error
        {0x18, 0x50},  // busy while acknowledging
    };
    for (const Case& c : cases) EXPECT_EQ(biosPrinterStatus(c.raw), c.bios) << c.raw;
}

TEST(PrinterTargets, SettingsNameFilesDevicesAndPipes) {
    EXPECT_EQ(printerTarget("|lp -d dotmatrix -o raw").kind, PrinterKind::pipe);
    EXPECT_EQ(printerTarget("|lp -d dotmatrix -o raw").path, "lp -d dotmatrix -o raw");
    EXPECT_EQ(printerTarget("/dev/usb/lp0").kind, PrinterKind::device);
    EXPECT_EQ(printerTarget("/dev/null").kind, PrinterKind::device);
    EXPECT_EQ(printerTarget("labels.prn").kind, PrinterKind::file);

    LinuxDos withQm4(std::map<std::string, std::string>{{"QM4", " /opt/qm4 "}});
    EXPECT_EQ(withQm4.printerTarget(1).path, "/opt/qm4/LPT1.PRN");
    EXPECT_EQ(withQm4.printerTarget(2).path, "/opt/qm4/LPT2.PRN");
    LinuxDos bare(std::map<std::string, std::string>{});
    EXPECT_EQ(bare.printerTarget(1).path, "LPT1.PRN");
    EXPECT_EQ(bare.printerTarget(1).kind, PrinterKind::file);
}

TEST(PrinterFile, BytesAreAppendedAcrossChannels) {
    TempDir dir;
    LinuxDos dos = dosWithPrinter(dir / "out.prn");
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    auto first = dos.openPrinter(1);
    first->write("\x1b@label one\r\n");
    first->close();
    auto second = dos.openPrinter(1);
    second->write(std::string("two\0\r\n", 6));
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    second->close();
    EXPECT_EQ(test::readFile(dir / "out.prn"), std::string("\x1b@label one\r\ntwo\0\r\n", 19));
}

TEST(PrinterFile, TargetThatCannotBeOpenedIsNotReadyAndWritesFault) {
    TempDir dir;
    test::writeFile(dir / "plain", "x");
    for (const std::string& target : {dir / "nodir/LPT1.PRN", dir / "plain/LPT1.PRN"}) {
        SCOPED_TRACE(target);
        LinuxDos dos = dosWithPrinter(target);
        EXPECT_EQ(dos.printerStatus(1), 0x08);
        auto channel = dos.openPrinter(1);  // never fails
        EXPECT_EQ(errorOf([&] { channel->write("x"); }), dos_error::deviceFault);
        channel->close();
    }
    // A port that does not exist behaves alike.
    LinuxDos dos(std::map<std::string, std::string>{});
    EXPECT_EQ(dos.printerStatus(3), 0x08);
    EXPECT_EQ(errorOf([&] { dos.openPrinter(3)->write("x"); }), dos_error::deviceFault);
}

TEST(PrinterDevice, MissingDeviceIsNotReadyAndOtherDevicesTakeBytes) {
    LinuxDos missing = dosWithPrinter("/dev/usb/lp97");
    EXPECT_EQ(missing.printerStatus(1), 0x08);
    auto channel = missing.openPrinter(1);
    EXPECT_EQ(errorOf([&] { channel->write("label\r\n"); }), dos_error::deviceFault);

    // A character device that is no printer port answers ready and takes the bytes.
    LinuxDos null = dosWithPrinter("/dev/null");
    EXPECT_EQ(null.printerStatus(1), 0x90);
    EXPECT_EQ(errorOf([&] { null.openPrinter(1)->write("label\r\n"); }), 0);

    // A device that has no room left is a printer out of paper.
    LinuxDos full = dosWithPrinter("/dev/full");
    EXPECT_EQ(errorOf([&] { full.openPrinter(1)->write("label\r\n"); }), dos_error::outOfPaper);
}

TEST(PrinterDevice, NamedPipeWithoutReaderIsNotReadyInsteadOfBlocking) {
    TempDir dir;
    const std::string fifo = dir / "lpt1.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LinuxDos dos = dosWithPrinter(fifo);
    EXPECT_EQ(dos.printerStatus(1), 0x08);  // must not block
    auto channel = dos.openPrinter(1);      // nor this
    EXPECT_EQ(errorOf([&] { channel->write("label\r\n"); }), dos_error::deviceFault);

    // Once a reader is there the bytes go through, and the channel opens again by itself.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    EXPECT_EQ(errorOf([&] { channel->write("label\r\n"); }), 0);
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got, 7), "label\r\n");
    close(reader);
    // A reader that has gone is a printer that has gone.
    EXPECT_EQ(errorOf([&] { channel->write("again\r\n"); }), dos_error::deviceFault);
    channel->close();
}

// The output of a batch run: a file is emptied and written; a named pipe or a pipe is written
// without blocking, so that a reader that has gone ends the printing with its reason, and one
// that stops reading with error 24 after the printer's time-out, not with the program stuck.
TEST(BatchOutput, AFileIsEmptiedAndAPipeThatStopsTakingBytesFailsInsteadOfHolding) {
    TempDir dir;
    const std::string file = dir / "labels.prn";
    test::writeFile(file, "an older run's labels\r\n");
    {
        auto channel = openOutputChannel(file, 30000);
        channel->write("label\r\n");
        channel->close();
    }
    EXPECT_EQ(test::readFile(file), "label\r\n");
    EXPECT_EQ(errorOf([&] { openOutputChannel(dir.path.string(), 30000); }), 75);
    // A device that is no printer port: one with no room left is a full disk, not a printer out
    // of paper; another takes the bytes.
    EXPECT_EQ(errorOf([&] { openOutputChannel("/dev/full", 30000)->write("label\r\n"); }),
              dos_error::diskFull);
    EXPECT_EQ(errorOf([&] { openOutputChannel("/dev/null", 30000)->write("label\r\n"); }), 0);

    const std::string fifo = dir / "output.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { openOutputChannel(fifo, 30000); }), dos_error::deviceFault);

    // A reader that reads a little, then keeps its end open and reads no more.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto stalled = openOutputChannel(fifo, 200);
    stalled->write("first label\r\n");
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 13);
    EXPECT_EQ(errorOf([&] { stalled->write(std::string(1 << 20, 'x')); }), dos_error::deviceTimeout);
    stalled.reset();
    close(reader);

    // A reader that has gone: the write fails with its reason, and the program lives on.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto closed = openOutputChannel(fifo, 30000);
    close(reader);
    std::string reason;
    try {
        closed->write(std::string(1 << 20, 'x'));
        ADD_FAILURE() << "a write to a pipe without a reader went through";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, dos_error::deviceFault);
        reason = e.detail;
    }
    EXPECT_EQ(reason, dos_reason::outputClosed);
}

TEST(PrinterPipe, BytesReachTheCommandWhichIsWaitedForAtClose) {
    TempDir dir;
    LinuxDos dos = dosWithPrinter("|cat > '" + (dir / "piped.prn") + "'");
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    auto channel = dos.openPrinter(1);
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    const std::string bytes = std::string("\x1bG\0label\r\n", 10) + std::string(200000, 'x');
    channel->write(bytes);
    channel->close();
    EXPECT_EQ(test::readFile(dir / "piped.prn"), bytes);
}

// The pid a command wrote to a file, once it is there.
pid_t pidFrom(const std::string& file) {
    pid_t pid = 0;
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::ifstream(file) >> pid;
        if (pid == 0) usleep(10000);
    }
    return pid;
}

// Alive and not a zombie (which its new parent may take a moment to reap).
bool processRuns(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name == std::string::npos || line.compare(name, 3, ") Z") != 0;
}

// A queue submits a job when its input ends: every endJob is one end of input, and the next
// write starts the command again.
TEST(PrinterPipe, EachJobIsOneRunOfTheCommand) {
    TempDir dir;
    const std::string log = dir / "jobs.log";
    LinuxDos dos = dosWithPrinter("|{ cat; echo '<end of input>'; } >> '" + log + "'");
    auto channel = dos.openPrinter(1);
    EXPECT_TRUE(channel->takesJobs());
    EXPECT_FALSE(channel->jobOpen());
    EXPECT_TRUE(channel->endJob());  // no bytes: no job, no command
    EXPECT_FALSE(std::filesystem::exists(log));
    channel->write("first set ");
    channel->write("and its clean-up\n");
    EXPECT_TRUE(channel->jobOpen());
    EXPECT_TRUE(channel->endJob());
    EXPECT_FALSE(channel->jobOpen());
    EXPECT_EQ(test::readFile(log), "first set and its clean-up\n<end of input>\n");
    EXPECT_EQ(dos.printerStatus(1), 0x90);
    channel->write("second\n");
    EXPECT_TRUE(channel->endJob());
    channel->close();  // nothing more: the last job has ended
    EXPECT_EQ(test::readFile(log), "first set and its clean-up\n<end of input>\nsecond\n<end of input>\n");
}

TEST(PrinterPipe, FailedJobsAreReportedWhenTheyEnd) {
    struct Case {
        std::string command;
        std::size_t bytes;
        int error;
    };
    const Case cases[] = {
        {"cat > /dev/null; exit 1", 1000, dos_error::deviceFault},  // a queue that refused
        {"head -c 100 > /dev/null", 1000, dos_error::deviceFault},  // stopped reading
        {"true", 10, dos_error::deviceFault},                        // read nothing
        {"exec 0<&-; kill -9 $$", 10, dos_error::deviceFault},       // killed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        LinuxDos dos = dosWithPrinter("|" + c.command);
        auto channel = dos.openPrinter(1);
        channel->write(std::string(c.bytes, 'x'));
        EXPECT_EQ(errorOf([&] { channel->endJob(); }), c.error);
        EXPECT_FALSE(channel->jobOpen());
        // The next job is a new run of the command, which may do better.
        EXPECT_EQ(dos.printerStatus(1), 0x90);
    }
    LinuxDos dos = dosWithPrinter("|cat > /dev/null");
    auto channel = dos.openPrinter(1);
    channel->write("x");
    EXPECT_EQ(errorOf([&] { channel->endJob(); }), 0);
}

// A failed job says why in the command's own words: what it wrote to its standard error.
TEST(PrinterPipe, AFailedCommandsStandardErrorComesWithItsError) {
    struct Case {
        const char* what;
        std::string command;
        std::size_t bytes;
        std::string said;
    };
    const Case cases[] = {
        {"a queue that does not exist",
         "cat > /dev/null; echo 'lp: first try' >&2;"
         " echo 'lp: Error - The printer or class does not exist.' >&2; exit 1",
         1000, "lp: first try\nlp: Error - The printer or class does not exist.\n"},
        {"stopped reading", "echo 'stopped early' >&2; head -c 100 > /dev/null", 1000,
         "stopped early\n"},
        {"said nothing", "cat > /dev/null; exit 3", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinuxDos dos = dosWithPrinter("|" + c.command);
        auto channel = dos.openPrinter(1);
        channel->write(std::string(c.bytes, 'x'));
        try {
            channel->endJob();
            ADD_FAILURE() << "no error";
        } catch (const DosError& error) {
            EXPECT_EQ(error.number, dos_error::deviceFault);
            EXPECT_EQ(error.commandMessages, c.said);
        }
    }
    // A write that fails because the command is gone brings its words too.
    LinuxDos dos = dosWithPrinter("|echo 'no paper in the tray' >&2; head -c 100 > /dev/null");
    auto channel = dos.openPrinter(1);
    try {
        channel->write(std::string(1 << 20, 'x'));
        ADD_FAILURE() << "no error";
    } catch (const DosError& error) {
        EXPECT_EQ(error.number, dos_error::deviceFault);
        EXPECT_EQ(error.commandMessages, "no paper in the tray\n");
    }
}

// The longest end of the text that starts a line and holds at most most bytes; the last most
// bytes when no line starts there.
std::string endFromALineStart(const std::string& all, std::size_t most) {
    if (all.size() <= most) return all;
    for (std::size_t start = all.size() - most; start < all.size(); ++start) {
        if (all[start - 1] == '\n') return all.substr(start);
    }
    return all.substr(all.size() - most);
}

// Of a command that writes much to its standard error while it reads its input, only the end is
// kept, from the start of a line, and the command never waits on a full pipe.
TEST(PrinterPipe, OfAChattyCommandTheEndOfItsStandardErrorIsKept) {
    const auto lines = [](int count, int width) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            std::string number = std::to_string(i);
            text += std::string(static_cast<std::size_t>(width) - number.size() - 1, '0') + number +
                    "\n";
        }
        return text;
    };
    std::string ragged;
    for (int i = 0; i < 30000; ++i) ragged += std::string(static_cast<std::size_t>(i % 97), 'a') + "\n";
    struct Case {
        const char* what;
        std::string errors;
    };
    const Case cases[] = {
        {"lines of 8 bytes: the end falls on a line start", lines(100000, 8)},
        {"lines of many lengths", ragged},
        {"one line longer than what is kept, then a short one",
         std::string(10000, 'x') + "\nlast words\n"},
        {"one line longer than what is kept", std::string(10000, 'y') + "\n"},
        {"no newline at all", std::string(9000, 'z')},
        {"less than is kept", "short\n"},
    };
    // Its standard error before it reads its input, and while it does: more than a pipe holds
    // of each.
    const std::string commands[] = {"cat ERRORS >&2; cat > /dev/null; exit 1",
                                    "{ cat ERRORS >&2 & cat > /dev/null; wait; }; exit 1"};
    for (const Case& c : cases) {
        for (std::string command : commands) {
            SCOPED_TRACE(std::string(c.what) + ": " + command);
            TempDir dir;
            std::ofstream(dir / "errors") << c.errors;
            command.replace(command.find("ERRORS"), 6, "'" + (dir / "errors") + "'");
            LinuxDos dos = dosWithPrinter("|" + command);
            auto channel = dos.openPrinter(1);
            channel->write(std::string(1 << 20, 'x'));
            try {
                channel->endJob();
                ADD_FAILURE() << "no error";
            } catch (const DosError& error) {
                EXPECT_EQ(error.commandMessages,
                          endFromALineStart(c.errors, PrintCommand::kKeptErrorOutput_bytes));
            }
        }
    }
}

// More than a pipe holds, to a command that has stopped reading: the write fails at once
// instead of waiting for the write time-out, and the command is not left running.
TEST(PrinterPipe, CommandThatEndedMidJobFailsTheWriteAtOnce) {
    LinuxDos dos = dosWithPrinter("|head -c 100 > /dev/null");
    auto channel = dos.openPrinter(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { channel->write(std::string(1 << 20, 'x')); }),
              dos_error::deviceFault);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(channel->jobOpen());
    channel->close();
}

TEST(PrinterPipe, CommandThatStopsReadingTimesOut) {
    LinuxDos dos = dosWithPrinter("|sleep 1", 200);
    auto channel = dos.openPrinter(1);
    EXPECT_EQ(errorOf([&] { channel->write(std::string(1 << 20, 'x')); }),
              dos_error::deviceTimeout);
    channel->close();
}

// A print command that starts a process in the background, in its group, then runs rest; a
// job of one line has been written to it.
struct CommandWithABackgroundProcess {
    explicit CommandWithABackgroundProcess(const std::string& rest)
        : dos(dosWithPrinter("|sleep 1000 & echo $! > '" + (dir / "pid") + "'; " + rest)),
          channel(dos.openPrinter(1)) {
        channel->write("label\r\n");
        background = pidFrom(dir / "pid");
    }
    TempDir dir;
    LinuxDos dos;
    std::unique_ptr<PrinterChannel> channel;
    pid_t background = 0;
};

// While the command has not ended, the wait is asked with the seconds left; giving up stops the
// command's whole group at once.
TEST(PrinterPipe, GivingUpOnACommandEndsItsWholeGroup) {
    CommandWithABackgroundProcess command("sleep 1000");
    auto& channel = command.channel;
    const pid_t background = command.background;
    ASSERT_TRUE(processRuns(background));
    std::vector<int> secondsLeft;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel->endJob([&](int seconds) {
        secondsLeft.push_back(seconds);
        usleep(100000);
        return secondsLeft.size() < 12;
    }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_EQ(secondsLeft.size(), 12u);
    EXPECT_EQ(secondsLeft.front(), 10);  // asked after half a second of quiet
    // The seconds left count down with the wait, however long the machine took for it.
    const auto waitedSeconds = std::chrono::ceil<std::chrono::seconds>(waited).count();
    EXPECT_GE(secondsLeft.back(), 10 - static_cast<int>(waitedSeconds));
    EXPECT_LT(secondsLeft.back(), 10);
    EXPECT_TRUE(std::is_sorted(secondsLeft.rbegin(), secondsLeft.rend()));
    EXPECT_FALSE(processRuns(background)) << "a process of the command was left behind";
    EXPECT_FALSE(channel->jobOpen());
    channel->close();
}

// A command that ended its job but left a process in its group: the process ends with the job.
TEST(PrinterPipe, WhatACommandLeavesInItsGroupEndsWithItsJob) {
    CommandWithABackgroundProcess command("cat > /dev/null");
    ASSERT_TRUE(processRuns(command.background));
    EXPECT_TRUE(command.channel->endJob());
    EXPECT_FALSE(processRuns(command.background));
    command.channel->close();
}

TEST(PrinterPipe, CommandThatDoesNotEndAtTheEndOfItsInputIsStoppedAtClose) {
    TempDir dir;
    const std::string pidFile = dir / "pid";
    // The command ignores both its input and SIGTERM, and never ends by itself.
    LinuxDos dos = dosWithPrinter("|trap '' TERM; echo $$ > " + pidFile + "; exec sleep 600", 200);
    auto channel = dos.openPrinter(1);
    channel->write("x");
    const pid_t command = pidFrom(pidFile);
    ASSERT_GT(command, 0);
    channel->close();
    EXPECT_FALSE(processRuns(command)) << "the printer command still runs after close";
}

// A program ended by a signal ends its print commands first: their process groups get SIGTERM
// (lp then cancels the job it was given).
TEST(PrinterPipe, ASignalEndsTheCommandsThatRun) {
    TempDir dir;
    const std::string pidFile = dir / "pid";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGTERM, [](int) {
            endChildGroupsFromSignal();
            signal(SIGTERM, SIG_DFL);
            raise(SIGTERM);
        });
        LinuxDos dos = dosWithPrinter("|echo $$ > " + pidFile + "; exec sleep 600");
        auto channel = dos.openPrinter(1);
        channel->write("x");
        pause();
        _exit(0);
    }
    const pid_t command = pidFrom(pidFile);
    ASSERT_TRUE(processRuns(command));
    ::kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int i = 0; i < 200 && processRuns(command); ++i) usleep(10000);
    EXPECT_FALSE(processRuns(command)) << "the print command outlived the program";
}

TEST(CommandInterpreter, RunsComspecElseShellElseBinSh) {
    TempDir dir;
    const std::string script = dir / "shell.sh";
    test::writeFile(script, "#!/bin/sh\necho \"$#\" > \"$0.ran\"\n");
    chmod(script.c_str(), 0755);

    LinuxDos withComspec(std::map<std::string, std::string>{{"COMSPEC", script}, {"SHELL", "/bin/false"}});
    withComspec.runCommandInterpreter();
    EXPECT_EQ(test::readFile(script + ".ran"), "0\n");  // started without arguments
    std::filesystem::remove(script + ".ran");

    LinuxDos withShell(std::map<std::string, std::string>{{"COMSPEC", dir / "missing"}, {"SHELL", script}});
    withShell.runCommandInterpreter();
    EXPECT_EQ(test::readFile(script + ".ran"), "0\n");
}

}  // namespace
}  // namespace qm
