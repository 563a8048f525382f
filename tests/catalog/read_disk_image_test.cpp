// Read and View on real FAT images made with mkfs.fat and mtools, read through the Linux DOS
// layer, checked against what mdir and minfo say about the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "catalog/read_disk.h"
#include "catalog/view_and_tag.h"
#include "platform/linux_dos.h"
#include "program.h"
#include "services/directory_scan.h"
#include "support/fat_test_image.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::FatTestImage;
using test::MdirListing;
using test::TempDir;
using test::TestConsole;

// Data clusters x cluster bytes, from minfo's boot sector figures.
long long totalBytesByMinfo(const std::string& image) {
    const std::string info = test::mustRun({"minfo", "-i", image, "::"});
    // Reads the number after the first "name: " in the text; stoll stops at the first character
    // that is not a digit.
    auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name + ": ");
        EXPECT_NE(at, std::string::npos) << name;
        return std::stoll(info.substr(at + name.size() + 2));
    };
    const long long sectorBytes = field("sector size");
    const long long clusterSectors = field("cluster size");
    // A root directory slot takes 32 bytes, and the sum is rounded up to whole sectors: 112 slots
    // are 3584 bytes, or 7 sectors of 512.
    const long long rootSectors =
        (field("max available root directory slots") * 32 + sectorBytes - 1) / sectorBytes;
    const long long dataSectors = field("small size") - field("reserved (boot) sectors") -
                                  field("fats") * field("sectors per fat") - rootSectors;
    // The division comes first so that sectors too few for a whole cluster are dropped. A 1440 KB
    // disk has 2880 - 1 - 2 * 9 - 14 = 2847 data sectors, which gives 1,457,664 bytes.
    return dataSectors / clusterSectors * clusterSectors * sectorBytes;
}

// Runs the real program objects against an image or a host directory used as drive A. Both
// pointers are null until useDriveA is called, so each test calls it once before reading. Members
// are destroyed in reverse order: the program goes before the DOS layer it was given, and the
// directory goes last.
struct ImageRead : ::testing::Test {
    TempDir dir;
    TestConsole t;
    std::unique_ptr<LinuxDos> dos;
    std::unique_ptr<Program> program;

    void useDriveA(const std::string& source) {
        // Drive A is the image or directory under test; drive B gets a path that no test creates.
        dos = std::make_unique<LinuxDos>(std::map<std::string, std::string>{
            {"QM4_A", source}, {"QM4_B", dir / "no-drive-b"}, {"QM4", dir.path.string()}});
        program = std::make_unique<Program>(t.console, *dos);
        program->trap.armed = true;
        program->settings.drive = "A";
        // The scan path names the drive itself, so it has to agree with settings.drive.
        program->settings.scanPath = "A:\\*.*";
        // With "N" a read asks for no volume name, so these tests need no keys for it.
        program->settings.promptForVolume = "N";
    }
    void read() {
        readDisk(program->console, program->dos, program->settings, program->catalog, program->trap);
    }
    DiskCatalog& catalog() { return program->catalog; }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 1; i <= catalog().entryCount; ++i) out.push_back(catalog().entries[i].name);
        return out;
    }
    // Pads the name to the catalog's 12 characters before comparing. The pointer refers to the row
    // inside the catalog, so a later read changes what it shows; null means that no row has the
    // name.
    const CatalogEntry* row(const std::string& name) {
        std::string padded = name;
        padded.resize(12, ' ');
        for (int i = 1; i <= catalog().entryCount; ++i) {
            if (catalog().entries[i].name == padded) return &catalog().entries[i];
        }
        return nullptr;
    }
};

TEST_F(ImageRead, ExampleDiskIsListedInNameOrder) {
    // README.TXT is added before A.BAT, so the order expected below has to come from the sort.
    FatTestImage disk(dir, "example.img", 360, {"-n", "DATA"});
    disk.addFile("README.TXT", std::string(1234, 'x'), "1990-01-05 13:07:58");
    disk.addFile("A.BAT", "", "1990-01-05 00:30:00");
    disk.addDirectory("SUBDIR");
    useDriveA(disk.path());
    read();

    EXPECT_EQ(names(), (std::vector<std::string>{"A.BAT       ", "DATA        ", "README.TXT  ",
                                                 "SUBDIR      "}));
    EXPECT_EQ(row("README.TXT")->sizeText, "   1234");
    EXPECT_EQ(row("README.TXT")->date, " 1-05-1990");
    EXPECT_EQ(row("README.TXT")->time, " 1:07:58pm");
    EXPECT_EQ(row("A.BAT")->sizeText, "      0");
    EXPECT_EQ(row("A.BAT")->time, "12:30:00am");
    EXPECT_EQ(row("SUBDIR")->sizeText, "  <DIR>");
    EXPECT_EQ(row("SUBDIR")->date, std::string(10, ' '));
    EXPECT_EQ(row("DATA")->sizeText, "  <VOL>");
    // Just the fourth letter is compared, so other attribute bits on the label entry do not
    // matter.
    EXPECT_EQ(row("DATA")->attributes.substr(3, 1), "V");
    EXPECT_EQ(catalog().volumeName, "DATA");
    // The label and the directory count as files read: two files, SUBDIR and DATA make 4.
    EXPECT_EQ(catalog().filesRead, 4);
    // 354 clusters of two 512-byte sectors.
    EXPECT_EQ(catalog().totalBytes, 362'496);
}

TEST_F(ImageRead, CatalogAgreesWithMdirOnEveryKindOfEntry) {
    FatTestImage disk(dir, "kinds.img", 1440, {"-n", "WORK DISK"});
    disk.addFile("README.TXT", std::string(1234, 'x'), "1990-01-05 13:07:58");
    disk.addFile("A.BAT", "", "1991-03-04 00:30:00");
    disk.addDirectory("SUBDIR");
    disk.addFile("HIDDEN.DAT", std::string(5000, 'x'), "2012-02-29 12:00:00");
    disk.setAttributes("HIDDEN.DAT", "+h");
    disk.addFile("SYSTEM.DAT", std::string(700, 'x'), "1999-09-30 11:59:58");
    disk.setAttributes("SYSTEM.DAT", "+s");
    disk.addFile("READONLY.TXT", std::string(64, 'x'), "2011-12-31 23:59:58");
    disk.setAttributes("READONLY.TXT", "+r");
    disk.addFile("Long File Name.txt", "xxx", "2020-06-07 08:09:10");
    disk.addFile("GONE.TXT", std::string(10, 'x'), "2020-01-01 10:00:00");
    // A deleted file leaves a marked slot in the directory, which the scan has to pass over.
    disk.remove("GONE.TXT");
    const MdirListing mdir = test::parseMdir(disk.mdir());
    // README, A.BAT, SUBDIR, the three files with attributes and the long-named one. A wrong count
    // here means the listing was misread, and the comparisons below would mean nothing.
    ASSERT_EQ(mdir.entries.size(), 7u);

    useDriveA(disk.path());
    read();

    // mdir lists the label apart; the catalog holds it as a row, in the name form DOS gives a
    // label of more than eight characters: a dot after the eighth.
    EXPECT_EQ(mdir.volumeLabel, "WORK DISK");
    EXPECT_EQ(catalog().volumeName, "WORK DIS.K");
    // One more than mdir lists, for the label row.
    EXPECT_EQ(catalog().filesRead, static_cast<int>(mdir.entries.size()) + 1);
    EXPECT_EQ(catalog().entryCount, catalog().filesRead);
    EXPECT_EQ(catalog().freeBytes, mdir.freeBytes);
    EXPECT_EQ(catalog().totalBytes, totalBytesByMinfo(disk.path()));
    EXPECT_EQ(catalog().totalBytes, 1'457'664);

    std::vector<test::MdirEntry> expected = mdir.entries;
    // mdir keeps directory order while the catalog is sorted; both names are padded to 12, so
    // plain string order matches.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::string> files;
    for (int i = 1; i <= catalog().entryCount; ++i) {
        // The label row is left out because mdir reports it apart from the entries.
        if (catalog().entries[i].sizeText != "  <VOL>") files.push_back(catalog().entries[i].name);
    }
    ASSERT_EQ(files.size(), expected.size());
    for (const test::MdirEntry& e : expected) {
        const CatalogEntry* r = row(e.name);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(r->sizeText, e.size) << e.name;
        EXPECT_EQ(r->date, e.date) << e.name;
        // Seconds are not compared, as mdir prints hours and minutes.
        EXPECT_EQ(test::hourMinuteOf(r->time), e.hourMinute) << e.name;
    }
    // The long-named file appears under its short alias LONGFI~1.TXT. README.TXT precedes
    // READONLY.TXT because M sorts before O at the fifth letter.
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "A.BAT       ", "HIDDEN.DAT  ", "LONGFI~1.TXT", "README.TXT  ",
                           "READONLY.TXT", "SUBDIR      ", "SYSTEM.DAT  ", "WORK DIS.K  "}));
    // Each attribute has a fixed place in the order R, H, S, V, D, A, with an underscore where it
    // is not set.
    EXPECT_EQ(row("HIDDEN.DAT")->attributes, "_H___A");
    EXPECT_EQ(row("SYSTEM.DAT")->attributes, "__S__A");
    EXPECT_EQ(row("READONLY.TXT")->attributes, "R____A");
    EXPECT_EQ(row("SUBDIR")->attributes, "____D_");
    EXPECT_EQ(row("WORK DIS.K")->attributes.substr(3, 1), "V");
    EXPECT_EQ(row("GONE.TXT"), nullptr);
    EXPECT_EQ(row("HIDDEN.DAT")->date, " 2-29-2012");
    EXPECT_EQ(row("READONLY.TXT")->time, "11:59:58pm");
}

TEST_F(ImageRead, ScanFollowsTheDirectoryOrderMdirShows) {
    FatTestImage disk(dir, "order.img", 720);
    for (const char* name : {"ZULU.TXT", "ALPHA.TXT", "MIKE", "Long Name Here.doc", "BRAVO.C"}) {
        disk.addFile(name, std::string(10, 'x'));
    }
    disk.remove("MIKE");
    disk.addFile("ECHO.TXT", std::string(20, 'x'));  // takes the slot MIKE left
    const MdirListing mdir = test::parseMdir(disk.mdir());
    useDriveA(disk.path());
    // A separate catalog is filled by the scan alone, because a full read would sort the rows and
    // hide the directory order.
    DiskCatalog scanned;
    const int count = scanIntoCatalog(*dos, "A:\\*.*", scanned);
    ASSERT_EQ(count, static_cast<int>(mdir.entries.size()));
    for (int i = 1; i <= count; ++i) EXPECT_EQ(scanned.entries[i].name, mdir.entries[i - 1].name);
    // MIKE was the third file copied, so its reused slot is the third entry. This disk has no
    // label to shift the positions.
    EXPECT_EQ(scanned.entries[3].name, "ECHO.TXT    ");
}

// Files F1.TXT to Fcount.TXT (holding their numbers) copied onto disk in one mcopy.
void addNumberedFiles(const FatTestImage& disk, int count) {
    // The host files are removed when this function returns, by which time mcopy has finished with
    // them.
    const TempDir files;
    std::vector<std::string> copy{"mcopy", "-i", disk.path()};
    for (int k = 1; k <= count; ++k) {
        const std::string name = "F" + std::to_string(k) + ".TXT";
        std::ofstream(files.path / name) << k;
        copy.push_back(files / name);
    }
    // mcopy takes its last argument as the target, so the root of the image must follow the file
    // names.
    copy.push_back("::");
    test::mustRun(copy);
}

TEST_F(ImageRead, FullRootOfA288MbDiskette) {
    // The root has 240 slots; the label takes one and the 239 files fill the rest.
    FatTestImage disk(dir, "full.img", 2880, {"-r", "240", "-n", "FULL"});
    addNumberedFiles(disk, 239);
    useDriveA(disk.path());
    read();
    EXPECT_EQ(catalog().entryCount, 240);
    EXPECT_EQ(catalog().filesRead, 240);
    EXPECT_EQ(catalog().volumeName, "FULL");
    EXPECT_EQ(catalog().totalBytes, totalBytesByMinfo(disk.path()));
    EXPECT_EQ(catalog().freeBytes, test::parseMdir(disk.mdir()).freeBytes);
    EXPECT_EQ(catalog().entries[1].name, "F1.TXT      ");
    // F10.TXT comes before F2.TXT because names are compared by character: '1' is below '2'.
    // F1.TXT is ahead of both, since '.' is below '0'.
    EXPECT_EQ(catalog().entries[2].name, "F10.TXT     ");
    EXPECT_TRUE(catalog().entries[241].name.empty());
}

TEST_F(ImageRead, EmptyDisketteGivesNoRowsAndViewShowsNoList) {
    FatTestImage disk(dir, "empty.img", 1440);
    useDriveA(disk.path());
    read();
    EXPECT_EQ(catalog().entryCount, 0);
    EXPECT_EQ(catalog().volumeName, "");
    EXPECT_EQ(catalog().totalBytes, 1'457'664);
    EXPECT_EQ(catalog().freeBytes, 1'457'664);
    // Starts at a value other than 0, so the 0 below shows that the call set it.
    int choice = 3;
    viewAndTag(program->console, program->catalog, choice);
    EXPECT_EQ(choice, 0);
    // Columns 16 to 66 are the 51 columns a directory list window spans; blanks there mean none
    // was drawn.
    EXPECT_EQ(t.text(12, 16, 66), std::string(51, ' '));
}

TEST_F(ImageRead, MissingDisketteAbandonedAtTheProbeKeepsThePreviousFigures) {
    FatTestImage disk(dir, "first.img", 720, {"-n", "FIRST"});
    disk.addFile("ONE.TXT", "x");
    useDriveA(disk.path());
    read();
    // A copy, since catalog() returns a reference to the object that the next read changes.
    const DiskCatalog before = catalog();
    ASSERT_EQ(before.entryCount, 2);

    std::filesystem::remove(disk.path());  // the diskette taken out
    // C tries the drive again, which fails because the image is still gone, and A gives up.
    t.keys.push("C");
    t.keys.push("A");
    EXPECT_THROW(read(), CommandAbandoned);
    EXPECT_TRUE(t.keys.empty());
    // The rows and the volume name are cleared before the drive is probed, so they are lost even
    // when the read is abandoned. The counts, sizes and date are not touched until the probe
    // succeeds.
    EXPECT_TRUE(catalog().entries[1].name.empty());
    EXPECT_EQ(catalog().volumeName, "");
    EXPECT_EQ(catalog().entryCount, before.entryCount);
    EXPECT_EQ(catalog().filesRead, before.filesRead);
    EXPECT_EQ(catalog().totalBytes, before.totalBytes);
    EXPECT_EQ(catalog().freeBytes, before.freeBytes);
    EXPECT_EQ(catalog().readDate, before.readDate);
}

TEST_F(ImageRead, HostDirectoryOfMoreThan255FilesKeepsTheFirst255) {
    const std::filesystem::path host = dir.path / "many";
    std::filesystem::create_directory(host);
    for (int k = 1; k <= 300; ++k) std::ofstream(host / ("n" + std::to_string(k) + ".txt")) << k;
    useDriveA(host.string());
    DiskCatalog scanned;
    ASSERT_EQ(scanIntoCatalog(*dos, "A:\\*.*", scanned), 255);

    read();
    EXPECT_EQ(catalog().entryCount, 255);
    EXPECT_EQ(catalog().filesRead, 255);
    // The host's directory order is not known in advance, so the names of a plain scan are the
    // reference. Sets are compared because the read has sorted its rows.
    std::set<std::string> sortedScan;
    for (int i = 1; i <= 255; ++i) sortedScan.insert(scanned.entries[i].name);
    // This vector hides the fixture's read() for the rest of the test.
    const std::vector<std::string> read = names();
    EXPECT_EQ(std::set<std::string>(read.begin(), read.end()), sortedScan)
        << "the Read keeps the first 255 in directory order, then sorts them";
    // Row 0 must stay blank: entries beyond 255 may not wrap round into it.
    EXPECT_TRUE(catalog().entries[0].name.empty());
    // The exact figure depends on the host's file system.
    EXPECT_GT(catalog().totalBytes, 0);
}

TEST_F(ImageRead, AFat16RootOf300FilesCountsThemAllAndFindsTheLabelPastTheRows) {
    // No label is given here, because one made with the disk would come first in the directory and
    // land among the rows.
    FatTestImage disk(dir, "big.img", 16384, {"-F", "16"});
    addNumberedFiles(disk, 300);
    disk.setLabel("BIGDISK");  // into the first free slot: the 301st entry
    useDriveA(disk.path());
    const std::vector<FoundEntry> all = scanDirectory(*dos, "A:\\*.*");
    ASSERT_EQ(all.size(), 301u);
    // Bit 0x08 marks a volume label. Index 300 is the 301st entry, well past the 255 rows; the
    // rest of the test depends on it being there.
    ASSERT_EQ(all[300].attributeBits & 0x08, 0x08) << "the label is not past the rows";

    read();
    EXPECT_EQ(catalog().entryCount, 255);
    EXPECT_EQ(catalog().filesRead, 255);
    EXPECT_EQ(catalog().entriesFound, 301);
    EXPECT_EQ(catalog().volumeName, "BIGDISK");
    // With no label among the rows, the volume name can have come only from the part of the
    // directory that was not stored.
    for (int i = 1; i <= 255; ++i) EXPECT_EQ(catalog().entries[i].attributes.find('V'), std::string::npos);
}

TEST_F(ImageRead, HostFilesOfTenMillionBytesAndMoreGetTheShortSizeForm) {
    const std::filesystem::path host = dir.path / "large";
    std::filesystem::create_directory(host);
    // Sparse files: sizes no diskette holds.
    const std::pair<const char*, std::uintmax_t> files[] = {
        {"exact.bin", 9'999'999}, {"ten.bin", 10'000'000}, {"huge.bin", 3'000'000'000ULL}};
    for (const auto& [name, size] : files) {
        std::ofstream(host / name).close();
        // resize_file needs an existing file, so each one is created empty first.
        std::filesystem::resize_file(host / name, size);
    }
    useDriveA(host.string());
    read();
    ASSERT_EQ(names(), (std::vector<std::string>{"EXACT.BIN   ", "HUGE.BIN    ", "TEN.BIN     "}));
    EXPECT_EQ(catalog().entries[1].sizeText, "9999999");
    // Seven digits still fit the column; longer sizes are divided and rounded up. 3,000,000,000
    // bytes would be 2929688K, too wide, so it becomes 2861.02 megabytes, shown as 2862M.
    // 10,000,000 bytes are 9765.6 kilobytes, shown as 9766K.
    EXPECT_EQ(catalog().entries[2].sizeText, "  2862M");
    EXPECT_EQ(catalog().entries[3].sizeText, "  9766K");
}

}  // namespace
}  // namespace qm
