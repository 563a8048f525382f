// The printer devices LPT1 and LPT2 on files, devices and pipes, and the command interpreter.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <fstream>
#include <thread>

#include "drive_test_support.h"
#include "platform/linux_dos.h"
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

TEST(PrinterPipe, CommandThatHasEndedMakesWritesFault) {
    LinuxDos dos = dosWithPrinter("|true");
    auto channel = dos.openPrinter(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dos.printerStatus(1) == 0x90 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dos.printerStatus(1), 0x08);
    // The broken pipe is an error number, not the end of this process.
    EXPECT_EQ(errorOf([&] { channel->write("label\r\n"); }), dos_error::deviceFault);
    EXPECT_EQ(errorOf([&] { channel->write("again\r\n"); }), dos_error::deviceFault);
    channel->close();
}

TEST(PrinterPipe, CommandThatStopsReadingTimesOut) {
    LinuxDos dos = dosWithPrinter("|sleep 1", 200);
    auto channel = dos.openPrinter(1);
    EXPECT_EQ(errorOf([&] { channel->write(std::string(1 << 20, 'x')); }),
              dos_error::deviceTimeout);
    channel->close();
}

TEST(PrinterPipe, CommandThatDoesNotEndAtTheEndOfItsInputIsStoppedAtClose) {
    TempDir dir;
    const std::string pidFile = dir / "pid";
    // The command ignores both its input and SIGTERM, and never ends by itself.
    LinuxDos dos = dosWithPrinter("|trap '' TERM; echo $$ > " + pidFile + "; exec sleep 600", 200);
    auto channel = dos.openPrinter(1);
    channel->write("x");
    pid_t command = 0;
    for (int i = 0; i < 500 && command == 0; ++i) {
        std::ifstream(pidFile) >> command;
        if (command == 0) usleep(10000);
    }
    ASSERT_GT(command, 0);
    channel->close();
    EXPECT_NE(::kill(command, 0), 0) << "the printer command still runs after close";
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
