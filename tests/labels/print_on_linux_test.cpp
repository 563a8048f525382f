// The Print command on the Linux printers: print commands, files that go away, a file-size limit.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/label_test_support.h"
#include "catalog/read_disk.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "platform/linux_dos.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

const std::string kCleanUp = "\x12\x1bT\x1b@";  // condensedOff, subscriptOff, reset

// A Read has been made (20 files, a comment); the printers are those of the environment.
struct LinuxPrint {
    test::TestConsole tc;
    LinuxDos dos;
    Program program{tc.console, dos};

    explicit LinuxPrint(const std::map<std::string, std::string>& environment)
        : dos(environment) {
        ProgramSettings& s = program.settings;
        s.labelSize = 1;
        s.labelFormat = 1;
        s.printerPort = 1;
        s.copies = 1;
        test::useEscpCodes(s);
        DiskCatalog& c = program.catalog;
        c.readDate = "12/21/1990";
        c.totalBytes = 1457664;
        c.freeBytes = 1213952;
        for (int i = 1; i <= 20; ++i) {
            CatalogEntry& e = c.entries[static_cast<std::size_t>(i)];
            e.name = "FILE" + std::to_string(1000 + i) + ".DAT";
            e.sizeText = "   1234";
            e.date = " 1-05-1990";
        }
        c.entryCount = c.filesRead = 20;
        program.diskComments.lines[0] = "Keep this comment";
        openPrinterChannel(program);
    }

    // One copy of the set as printLabelSet writes it.
    std::string oneSet() {
        test::LabelProgram other{program.settings.labelSize, program.settings.labelFormat};
        other.program.catalog = program.catalog;
        other.program.diskComments = program.diskComments;
        computeLabelCount(other.program);
        test::printCopy(other.program);
        return other.printed();
    }
    bool shows(const std::string& text) const {
        return tc.text(12).find(text) != std::string::npos;
    }
};

// The command records each end of its input: each Print is one job, at that Print.
TEST(PrintOnLinux, APrintCommandGetsOneJobPerPrint) {
    test::TempDir dir;
    const std::string log = dir / "jobs.log";
    LinuxPrint run({{"QM4_LPT1", "|{ cat; echo '<end of input>'; } >> '" + log + "'"}});
    const std::string set = run.oneSet();
    run.program.settings.copies = 2;
    runPrint(run.program);
    EXPECT_EQ(test::readFile(log), set + set + kCleanUp + "<end of input>\n");
    run.program.settings.copies = 1;
    runPrint(run.program);
    const std::string both = set + set + kCleanUp + "<end of input>\n" + set + kCleanUp +
                             "<end of input>\n";
    EXPECT_EQ(test::readFile(log), both);
    EXPECT_EQ(run.tc.buzzes(), 0);
    // Quit sends nothing more: no bytes have gone to the command since its last job.
    cleanUpPrinterAtQuit(run.program);
    EXPECT_EQ(test::readFile(log), both);
}

TEST(PrintOnLinux, APrintCommandThatFailsIsReportedAtThatPrint) {
    for (const std::string command : {"cat > /dev/null; exit 1", "head -c 100 > /dev/null"}) {
        SCOPED_TRACE(command);
        LinuxPrint run({{"QM4_LPT1", "|" + command}});
        run.tc.keys.push("x");
        runPrint(run.program);
        EXPECT_TRUE(run.shows(" Printer error 25 (device fault): printing stopped.  Any key...  "))
            << run.tc.text(12);
        EXPECT_EQ(run.tc.buzzes(), 1);
        EXPECT_TRUE(run.tc.keys.empty());
        EXPECT_EQ(run.program.catalog.entryCount, 20);
        EXPECT_EQ(run.program.diskComments.lines[0], "Keep this comment");
    }
}

// A file printer removed while the program runs (from Exit-DOS, to start afresh): the next Print
// creates it again instead of writing into the deleted file.
TEST(PrintOnLinux, AFilePrinterThatWasRemovedGetsTheNextPrint) {
    test::TempDir dir;
    const std::string file = dir / "LPT1.PRN";
    LinuxPrint run({{"QM4_LPT1", file}});
    const std::string set = run.oneSet();
    runPrint(run.program);
    EXPECT_EQ(test::readFile(file), set);
    std::filesystem::rename(file, dir / "first.prn");
    runPrint(run.program);
    EXPECT_EQ(test::readFile(file), set);
    EXPECT_EQ(test::readFile(dir / "first.prn"), set);
    std::filesystem::remove(file);
    runPrint(run.program);
    cleanUpPrinterAtQuit(run.program);
    EXPECT_EQ(test::readFile(file), set + kCleanUp);
    EXPECT_EQ(run.tc.buzzes(), 0);
}

// A damaged diskette whose names and volume label hold control bytes (line feed, form feed, an
// ESC sequence, DEL): the label set keeps its pitch, the bytes print as "?", the screen keeps
// their glyphs.
TEST(PrintOnLinux, ControlBytesOfADamagedDirectoryPrintAsQuestionMarks) {
    test::TempDir dir;
    test::FatTestImage image(dir, "damaged.img", 1440, {"-n", "VOLUMELABEL"});
    const std::pair<std::string, std::string> names[] = {
        {"AAAAAAAATXT", std::string("A\nB     TXT")},
        {"CCCCCCCCTXT", std::string("C\fD     TXT")},
        {"EEEEEEEETXT", std::string("E\x1bW1    TXT")},
        {"GGGGGGGGTXT", std::string("G\x7fH     TXT")},
        {"VOLUMELABEL", std::string("VOL\x1b@\r\n    ")},
    };
    for (const auto& [name, damaged] : names) {
        if (name != "VOLUMELABEL") image.addFile(name.substr(0, 8) + "." + name.substr(8), "x");
    }
    std::vector<std::uint8_t> bytes = image.bytes();
    for (const auto& [name, damaged] : names) {
        // The entry in the root directory, and the boot sector's copy of the volume label.
        for (std::size_t at = 0; at + 11 <= bytes.size(); ++at) {
            if (std::equal(name.begin(), name.end(), bytes.begin() + static_cast<long>(at)))
                std::copy(damaged.begin(), damaged.end(), bytes.begin() + static_cast<long>(at));
        }
    }
    image.writeBytes(bytes);

    LinuxPrint run({{"QM4_A", image.path()}, {"QM4_LPT1", dir / "LPT1.PRN"}});
    run.program.settings.drive = "A";
    setDrive(run.program.settings, "A");
    run.program.settings.promptForVolume = "N";
    run.program.diskComments.lines[0].clear();
    run.program.trap.armed = true;  // the probe's "file not found" is the normal answer
    readDisk(run.program.console, run.program.dos, run.program.settings, run.program.catalog, run.program.trap);
    ASSERT_EQ(run.program.catalog.entryCount, 5);
    EXPECT_EQ(run.program.catalog.volumeName, "VOL\x1b@\r\n");
    runPrint(run.program);
    const std::string printed = test::readFile(dir / "LPT1.PRN");
    const std::string shown = test::visibleBytes(printed);
    for (const char* name : {"A?B.TXT", "C?D.TXT", "E?W1.TXT", "G?H.TXT"})
        EXPECT_NE(shown.find(name), std::string::npos) << name << "\n" << shown;
    EXPECT_NE(shown.find("<ESC>T<SO>      VOL?@?" "?<DC4>"), std::string::npos) << shown;
    for (const char* control : {"<FF>", "<ESC>W", "<ESC>@", "<x7F>"})
        EXPECT_EQ(shown.find(control), std::string::npos) << control;
    EXPECT_EQ(test::lineEnds(printed), 12);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 12);  // no LF but the line ends
    // The catalog, and so the screen, keeps the bytes themselves (shown as their CP437 glyphs).
    EXPECT_EQ(run.program.catalog.entries[1].name.substr(0, 3), "A\nB");
}

// With SIGXFSZ ignored, as the program runs, a file printer that reaches the file-size limit is
// a full disk: the printer error window, and the program goes on.
TEST(PrintOnLinuxDeathTest, AFileSizeLimitIsAFullDisk) {
    test::TempDir dir;
    const std::string file = dir / "LPT1.PRN";
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 3000;
            setrlimit(RLIMIT_FSIZE, &limit);
            LinuxPrint run({{"QM4_LPT1", file}});
            run.program.settings.copies = 3;
            run.tc.keys.push("x");
            runPrint(run.program);
            const bool shown =
                run.shows(" Printer error 61 (disk full): printing stopped.  Any key...  ");
            std::exit(shown && run.tc.keys.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(std::filesystem::file_size(file), 3000u);
}

}  // namespace
}  // namespace qm
