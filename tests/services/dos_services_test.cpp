/*
 * Checks the thin services over DOS and BIOS calls by presetting a fake machine's drives, files
 * and printers and comparing the answers. The drive text given to the disk space functions is both
 * input and output: an empty one is filled in with the default drive, so the tests pass a variable
 * and look at it afterwards.
 */
#include "services/dos_services.h"

#include <gtest/gtest.h>

#include "support/fake_dos.h"

namespace qm {
namespace {

using test::FakeDos;
using test::FakeEntry;

// Drive numbers count from zero here, so 1 is B. A default other than A exposes code that assumes
// the first drive.
class DosOnDriveB : public FakeDos {
public:
    int currentDrive() override { return 1; }
};

TEST(DefaultDrive, IsTheLetterOfFunction19hAndAColon) {
    FakeDos onA;
    DosOnDriveB onB;
    EXPECT_EQ(getDefaultDrive(onA), "A:");
    EXPECT_EQ(getDefaultDrive(onB), "B:");
}

// The expected byte counts are signed 32-bit values, which is why totals stop at 2147483647.
struct SpaceCase {
    const char* what;
    DiskFreeSpaceRegisters registers;  // AX sectors/cluster, BX free, CX bytes/sector, DX total
    std::int32_t totalBytes;
    std::int32_t freeBytes;
};

TEST(DiskSpace, MultipliesTheCountsOfFunction36h) {
    // Bytes are sectors per cluster times bytes per sector times clusters: 2 * 512 * 354 = 362496
    // in total and 2 * 512 * 100 = 102400 free. Total and free are limited separately, so a total
    // that hits the limit still leaves 65536 free. AX of FFFFh gives zeros instead of a product.
    const SpaceCase cases[] = {
        {"360 KB diskette", {2, 100, 512, 354}, 362'496, 102'400},
        {"1.44 MB diskette", {1, 2847, 512, 2847}, 1'457'664, 1'457'664},
        {"720 KB diskette, full", {2, 0, 512, 713}, 730'112, 0},
        {"2.88 MB diskette", {2, 2863, 512, 2863}, 2'931'712, 2'931'712},
        // Counts above 32767 are words, not negative numbers.
        {"FAT16 volume of 40000 clusters", {4, 39'000, 512, 40'000}, 81'920'000, 79'872'000},
        {"largest DOS report", {64, 65'535, 512, 65'535}, 2'147'450'880, 2'147'450'880},
        {"beyond 2 GiB stops at the largest total", {128, 1, 512, 65'535}, 2'147'483'647, 65'536},
        {"drive DOS refuses (AX = FFFFh)", {0xFFFF, 0, 0, 0}, 0, 0},
    };
    for (const SpaceCase& c : cases) {
        FakeDos dos;
        dos.drives['A'].space = c.registers;
        std::string drive = "A";
        const DiskSpace space = getDiskSpace(dos, drive);
        EXPECT_EQ(space.totalBytes, c.totalBytes) << c.what;
        EXPECT_EQ(space.freeBytes, c.freeBytes) << c.what;
        EXPECT_EQ(drive, "A") << c.what;
    }
}

TEST(DiskSpace, NamesTheDriveByTheCapitalOfItsFirstCharacter) {
    FakeDos dos;
    // This drive would total 1457664 bytes, so the 362496 expected below can only come from B.
    dos.drives['A'].space = {1, 10, 512, 2847};
    dos.drives['B'].space = {2, 5, 512, 354};
    for (std::string drive : {"b", "B:", "b:\\*.*"}) {
        EXPECT_EQ(getDiskSpace(dos, drive).totalBytes, 362'496) << drive;
    }
}

TEST(DiskSpace, EmptyDriveTextMeasuresTheDefaultDriveAndNamesIt) {
    DosOnDriveB dos;
    dos.drives['B'].space = {2, 5, 512, 354};
    std::string drive;
    EXPECT_EQ(getDiskSpace(dos, drive).totalBytes, 362'496);
    EXPECT_EQ(drive, "B:");

    // getDiskFreeSpace fills in an empty drive text in the same way, but hands back the counts
    // unmultiplied.
    std::string raw;
    const DiskFreeSpace counts = getDiskFreeSpace(dos, raw);
    EXPECT_EQ(raw, "B:");
    EXPECT_EQ(counts.totalClusters, 354);
    EXPECT_EQ(counts.sectorsPerCluster, 2);
    EXPECT_EQ(counts.bytesPerSector, 512);
    EXPECT_EQ(counts.freeClusters, 5);
}

TEST(DiskFreeSpace, RefusedDriveReadsMinusOneSectorsPerCluster) {
    FakeDos dos;
    std::string drive = "Q";
    // Here a refusal shows as -1, whereas getDiskSpace turns it into zero bytes.
    EXPECT_EQ(getDiskFreeSpace(dos, drive).sectorsPerCluster, -1);
}

TEST(FileExists, TrueForFilesDirectoriesAndHiddenFiles) {
    FakeDos dos;
    // A path with forward slashes is looked up among the fake's files, the drive-letter paths
    // among the entries of a drive.
    dos.files["/etc/qm4/QUILLMRK.CFG"] = "";
    dos.drives['A'].entries = {{"SUBDIR", 0x10}, {"IO.SYS", 0x27}, {"README.TXT", 0x20}};
    // B does hold README.TXT, so the false expected for it comes from the drive state and not from
    // a missing entry.
    dos.drives['B'].ready = false;
    dos.drives['B'].entries = {{"README.TXT", 0x20}};
    struct Case {
        const char* path;
        bool found;
    } const cases[] = {
        {"/etc/qm4/QUILLMRK.CFG", true}, {"/etc/qm4/DRIVEA.CFG", false},
        {"A:\\SUBDIR", true},            {"A:\\IO.SYS", true},
        {"A:\\readme.txt", true},        {"A:\\MISSING.TXT", false},
        {"B:\\README.TXT", false},  // drive not ready
    };
    for (const Case& c : cases) EXPECT_EQ(fileExists(dos, c.path), c.found) << c.path;
}

// Bits 0x08 and 0x20 are passed on in the high byte, and 0x10 is inverted because it means
// selected. For 0x28 that gives 0x0800 + 0x2000 + 0x1000 = 0x3800. Bits 0x80, 0x40 and 0x01 have
// no effect on the result.
TEST(PrinterStatus, CountsErrorSelectAndPaperButNotBusy) {
    struct Case {
        std::uint8_t ah;  // BIOS status byte
        int status;
        const char* what;
    } const cases[] = {
        {0x90, 0x0000, "selected, not busy"},
        {0x10, 0x0000, "selected and busy"},
        {0xD0, 0x0000, "selected, acknowledge"},
        {0x11, 0x0000, "selected, time-out bit"},
        {0x98, 0x0800, "I/O error"},
        {0x80, 0x1000, "not selected (switched off)"},
        {0xB0, 0x2000, "out of paper"},
        {0x88, 0x1800, "I/O error, not selected"},
        {0x38, 0x2800, "I/O error, out of paper"},
        {0x20, 0x3000, "out of paper, not selected"},
        {0x28, 0x3800, "all three"},
    };
    for (const Case& c : cases) {
        FakeDos dos;
        dos.printers[2].status = c.ah;
        EXPECT_EQ(getPrinterStatus(dos, 2), c.status) << c.what;
        // Printer 1 keeps the fake's initial status, so a service that ignored the printer number
        // would fail on the rows with a nonzero result.
        EXPECT_EQ(getPrinterStatus(dos, 1), 0) << "LPT1 is untouched: " << c.what;
    }
}

}  // namespace
}  // namespace qm
