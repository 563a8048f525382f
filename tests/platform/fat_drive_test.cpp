// Drives A: and B: on FAT images made by mkfs.fat and mtools.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <random>

#include "drive_test_support.h"
#include "platform/fat_image.h"
#include "platform/linux_dos.h"
#include "support/fake_dos.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

using test::errorOf;
using test::FatTestImage;
using test::Found;
using test::readAll;
using test::TempDir;

// Drive A is the one drive with a source here, so tests that name B: or C: through this object
// meet a drive that was never set up.
LinuxDos dosWithDriveA(const std::string& source) { return LinuxDos({{"QM4_A", source}}); }

// The first factor is widened to 64 bits, so the whole product is computed in 64 bits; three
// 16-bit register values can exceed 32 bits. For the 360K format, 354 clusters * 2 sectors * 512
// bytes = 362,496.
std::uint64_t bytesOf(const DiskFreeSpaceRegisters& r, std::uint16_t clusters) {
    return std::uint64_t{clusters} * r.sectorsPerCluster * r.bytesPerSector;
}

// One diskette format and the answers expected for it. totalBytes must equal totalClusters *
// sectorsPerCluster * 512, so a new row needs all three figures to agree: 2847 * 1 * 512 =
// 1,457,664 for 1440K.
struct FormatCase {
    int kilobytes;
    std::uint16_t sectorsPerCluster;
    std::uint16_t totalClusters;
    std::uint64_t totalBytes;
};

// Holds no state of its own; it exists to hand each FormatCase to the test body, which builds its
// own image.
class DiskFreeSpaceOfFormats : public testing::TestWithParam<FormatCase> {};

// Takes the free space of a blank image, adds entries behind the drive's back and takes it again,
// with mdir as the independent count.
TEST_P(DiskFreeSpaceOfFormats, CountsDataClustersAndFreeFatEntriesAsMdirDoes) {
    const FormatCase& c = GetParam();
    TempDir dir;
    FatTestImage image(dir, "disk.img", c.kilobytes);
    // The same object answers before and after the files are added, so the second answer is right
    // only if the image is read again and not remembered from the first call.
    LinuxDos dos = dosWithDriveA(image.path());

    DiskFreeSpaceRegisters empty = dos.diskFreeSpace(1);
    EXPECT_EQ(empty.bytesPerSector, 512);
    EXPECT_EQ(empty.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(empty.totalClusters, c.totalClusters);
    EXPECT_EQ(bytesOf(empty, empty.totalClusters), c.totalBytes);
    // The root directory of a diskette lies outside the data area, so a blank image has every data
    // cluster free.
    EXPECT_EQ(empty.freeClusters, empty.totalClusters);

    // Files of one byte, one cluster and several clusters, and a directory.
    image.addFile("ONE.TXT", "x");
    // 5000 bytes take 10 clusters of 512 bytes or 5 of 1024, depending on the format, so the file
    // spans a chain in every row.
    image.addFile("BIG.DAT", std::string(5000, 'b'));
    image.addDirectory("SUB");
    const DiskFreeSpaceRegisters used = dos.diskFreeSpace(1);
    EXPECT_EQ(used.totalClusters, c.totalClusters);
    EXPECT_LT(used.freeClusters, empty.freeClusters);
    // Free space is counted in whole clusters: the one-byte file costs a full cluster, and so does
    // the directory.
    EXPECT_EQ(bytesOf(used, used.freeClusters), image.mdirBytesFree());
    // Drive number 0 is the default drive, A.
    EXPECT_EQ(dos.diskFreeSpace(0).freeClusters, used.freeClusters);
}

// Data clusters are what remains after the boot sector, both FATs and the root directory. For
// 1440K that is 2880 - 1 - 18 - 14 = 2847 sectors of one cluster each; for 360K it is 720 - 1 - 4
// - 7 = 708 sectors, or 354 clusters. The name generator turns each row into a suffix such as
// 1440K.
INSTANTIATE_TEST_SUITE_P(Diskettes, DiskFreeSpaceOfFormats,
                         testing::Values(FormatCase{360, 2, 354, 362'496},
                                         FormatCase{720, 2, 713, 730'112},
                                         FormatCase{1200, 1, 2371, 1'213'952},
                                         FormatCase{1440, 1, 2847, 1'457'664},
                                         FormatCase{2880, 2, 2863, 2'931'712}),
                         [](const auto& info) { return std::to_string(info.param.kilobytes) + "K"; });

// Reads the image through FatImage directly, without a drive, because the FAT type and cluster
// count are not part of the free space registers.
TEST(FatImage, GeometryOfAFat16ImageComesFromItsBpb) {
    TempDir dir;
    FatTestImage image(dir, "hd.img", 32768, {"-F", "16"});
    const std::vector<std::uint8_t> bytes = image.bytes();
    MemoryByteSource source(bytes);
    FatImage fat(source);
    EXPECT_EQ(fat.geometry().type, FatType::fat16);
    // A volume with fewer than 4085 clusters is FAT12 by definition, so this count must go
    // together with the type checked above.
    EXPECT_GE(fat.geometry().clusterCount, 4085u);
    EXPECT_EQ(std::uint64_t{fat.freeClusters()} * fat.geometry().clusterBytes(),
              image.mdirBytesFree());
}

// The free count takes FAT12 entries two at a time: against the entries one by one, on FATs whose
// free entries sit at either half of a three-byte pair, with an odd and an even cluster count.
TEST(FatImage, FreeClustersOfFat12AgreeWithTheEntriesOneByOne) {
    // The cluster count is written out here and checked against the geometry below, since the size
    // of the area to overwrite is worked out from it.
    struct Case {
        int kilobytes;
        std::uint32_t clusters;
    };
    // Bytes that leave an entry's nibbles free on one side, on the other, on both or on neither.
    constexpr std::array<std::uint8_t, 6> kBytes{0x00, 0x0F, 0xF0, 0xFF, 0x01, 0x10};
    // Clusters are numbered from 2. With 2847 of them the last is 2848, which is the first half of
    // a pair and has no partner to be counted with; with 354 the last is 355, which completes its
    // pair.
    for (const Case& c : {Case{1440, 2847}, Case{360, 354}}) {
        TempDir dir;
        FatTestImage image(dir, "disk.img", c.kilobytes);
        const std::vector<std::uint8_t> made = image.bytes();
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.kilobytes << "K, seed " << seed);
            std::vector<std::uint8_t> bytes = made;
            // The C++ standard fixes the sequence mt19937 gives for a seed, so a failure reported
            // with its seed can be repeated on another machine.
            std::mt19937 random(seed);
            // An entry takes one and a half bytes. For 2847 clusters, 2849 * 3 / 2 + 1 = 4274
            // bytes, which ends exactly with entry 2848 at bytes 4272 and 4273. For an even count
            // the sum is one byte more than needed, still inside the FAT.
            const std::size_t fatBytes = (std::size_t{c.clusters} + 2) * 3 / 2 + 1;
            // The FAT starts at byte 512, after one boot sector. Its first three bytes hold
            // entries 0 and 1, among them the media byte, and stay as made. The bytes 00 F0 01,
            // for example, give a free first entry, 000, and a used second one, 01F.
            for (std::size_t i = 3; i < fatBytes; ++i) bytes[512 + i] = kBytes[random() % 6];
            MemoryByteSource source(bytes);
            FatImage fat(source);
            ASSERT_EQ(fat.geometry().type, FatType::fat12);
            ASSERT_EQ(fat.geometry().clusterCount, c.clusters);
            std::uint32_t oneByOne = 0;
            for (std::uint32_t cluster = 2; cluster < c.clusters + 2; ++cluster)
                oneByOne += fat.fatEntry(cluster) == 0;
            // These two bounds keep the comparison from passing on a FAT that is all free or all
            // used.
            EXPECT_GT(oneByOne, 0u);
            EXPECT_LT(oneByOne, c.clusters);
            // The fast count must also stop at the last cluster: FAT bytes beyond it may look free
            // but stand for no cluster.
            EXPECT_EQ(fat.freeClusters(), oneByOne);
        }
    }
}

// The diskettes of the first DOS versions carry no BPB; the first FAT byte names the format.
TEST(FatImage, DisketteWithoutBpbIsKnownByItsMediaByte) {
    // The options are passed to mkfs.fat so that the image has the exact layout of the old format,
    // as nothing in the image will describe it later.
    struct Case {
        int kilobytes;
        std::vector<std::string> options;
        std::uint16_t sectorsPerCluster;
        std::uint16_t totalClusters;
    };
    // The options set the FAT type, sectors per cluster, root entries, reserved sectors, number of
    // FATs, media byte and heads/sectors. The cluster counts follow from them: 160K has 320
    // sectors, less 1 reserved, 2 of FAT and 4 of root directory (64 entries of 32 bytes), which
    // leaves 313.
    const std::vector<Case> cases{
        {160, {"-F", "12", "-s", "1", "-r", "64", "-R", "1", "-f", "2", "-M", "0xFE", "-g", "1/8"}, 1, 313},
        {180, {"-F", "12", "-s", "1", "-r", "64", "-R", "1", "-f", "2", "-M", "0xFC", "-g", "1/9"}, 1, 351},
        {320, {"-F", "12", "-s", "2", "-r", "112", "-R", "1", "-f", "2", "-M", "0xFF", "-g", "2/8"}, 2, 315},
        {360, {"-F", "12", "-s", "2", "-r", "112", "-R", "1", "-f", "2", "-M", "0xFD", "-g", "2/9"}, 2, 354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        TempDir dir;
        FatTestImage image(dir, "old.img", c.kilobytes, c.options);
        image.addFile("COMMAND.COM", std::string(1500, 'c'), "1983-03-08 12:00:00");
        // Mdir is asked while the boot sector still describes the disk; the zeroed image is only
        // for the drive under test.
        const std::uint64_t mdirFree = image.mdirBytesFree();
        std::vector<std::uint8_t> bytes = image.bytes();
        // Clears the boot sector and nothing else. The FAT begins at byte 512, so its first byte,
        // the media byte, survives as the one clue to the format.
        std::fill(bytes.begin(), bytes.begin() + 512, 0);
        image.writeBytes(bytes);

        LinuxDos dos = dosWithDriveA(image.path());
        const DiskFreeSpaceRegisters r = dos.diskFreeSpace(1);
        EXPECT_EQ(r.sectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(r.bytesPerSector, 512);
        EXPECT_EQ(r.totalClusters, c.totalClusters);
        EXPECT_EQ(bytesOf(r, r.freeClusters), mdirFree);
        EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\*.*")),
                  std::vector<std::string>{"COMMAND.COM"});
        // 1500 bytes take 3 clusters of 512 bytes or 2 of 1024, so a wrong cluster size or data
        // start would show in the content. The lower-case name must match the upper-case entry.
        auto file = dos.openFile("A:\\command.com", FileMode::input);
        EXPECT_EQ(readAll(*file), std::string(1500, 'c'));
    }
}

// Covers a serial number that is there, one whose signature is gone, and sources that have none;
// the last two give an empty optional, not an error.
TEST(FatImage, VolumeSerialNumberComesFromTheExtendedBootSectorOnly) {
    TempDir dir;
    FatTestImage modern(dir, "modern.img", 1440, {"-i", "1A2B3C4D"});
    EXPECT_EQ(dosWithDriveA(modern.path()).mediaSerialNumber(1), 0x1A2B3C4Du);
    EXPECT_EQ(dosWithDriveA(modern.path()).driveSourcePath(1), modern.path());

    // A DOS 3 boot sector has no extended BPB: byte 38 is no boot signature.
    FatTestImage old(dir, "old.img", 720, {"-i", "1A2B3C4D"});
    std::vector<std::uint8_t> bytes = old.bytes();
    // The serial number itself stays in the bytes after this one. Without the signature they must
    // not be taken for a serial number.
    bytes[38] = 0;
    old.writeBytes(bytes);
    LinuxDos oldDos = dosWithDriveA(old.path());
    EXPECT_EQ(oldDos.mediaSerialNumber(1), std::nullopt);
    EXPECT_EQ(oldDos.diskFreeSpace(1).totalClusters, 713);  // still read as a diskette

    std::filesystem::create_directory(dir.path / "folder");
    // A folder, a missing image and a drive without a source all have to answer quietly, so a
    // caller needs no DosError handler to ask for the number.
    EXPECT_EQ(dosWithDriveA(dir / "folder").mediaSerialNumber(1), std::nullopt);
    EXPECT_EQ(dosWithDriveA(dir / "missing.img").mediaSerialNumber(1), std::nullopt);
    EXPECT_EQ(dosWithDriveA(modern.path()).mediaSerialNumber(2), std::nullopt);
}

// Whatever is not a FAT file system answers as a drive without a diskette.
TEST(FatImage, SourcesWithoutFatFileSystemAreNotReady) {
    // Each source gets a fresh drive and must fail in the same way through four calls, each with
    // its own way of reporting failure.
    TempDir dir;
    FatTestImage good(dir, "good.img", 1440);
    const std::vector<std::uint8_t> goodBytes = good.bytes();

    // Copies the good image, applies one change, writes it under the given name and returns the
    // path for the list. Because each case starts from good bytes, a refusal can come only from
    // that change.
    auto corrupt = [&](const std::string& name, auto change) {
        std::vector<std::uint8_t> bytes = goodBytes;
        change(bytes);
        test::writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return dir / name;
    };
    // Words in a boot sector are little-endian: 3000 is 0x0BB8 and is stored as B8 0B.
    auto putWord = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = v >> 8;
    };
    // The offsets changed below are BPB fields: 11 bytes per sector, 13 sectors per cluster, 14
    // reserved sectors, 16 number of FATs, 17 root entries, 19 total sectors, 21 media byte, 22
    // sectors per FAT. Some values are wrong only in relation to others: a FAT of 1 sector holds
    // 341 entries, far short of 2849; 5760 sectors are twice what the file has; 65535 root entries
    // need 2,097,120 bytes, more than the whole image.
    const std::vector<std::string> sources{
        dir / "missing.img",
        "/dev/zero",  // a character device is no diskette
        corrupt("zero.img", [](auto& b) { std::fill(b.begin(), b.end(), 0); }),
        corrupt("truncated.img", [](auto& b) { b.resize(100 * 1024); }),
        corrupt("tiny.img", [](auto& b) { b.resize(20); }),
        corrupt("empty.img", [](auto& b) { b.clear(); }),
        corrupt("text.img", [](auto& b) {
            // The text is padded to the size of a 1440K diskette, so the file cannot be refused
            // for its length alone.
            const std::string text = "This is a plain text file, not a diskette.\n";
            b.assign(text.begin(), text.end());
            b.resize(1474560, '\n');
        }),
        corrupt("sector3000.img", [&](auto& b) { putWord(b, 11, 3000); }),
        corrupt("sector8192.img", [&](auto& b) { putWord(b, 11, 8192); }),
        corrupt("cluster3.img", [](auto& b) { b[13] = 3; }),
        corrupt("nofats.img", [](auto& b) { b[16] = 0; }),
        corrupt("noroot.img", [&](auto& b) { putWord(b, 17, 0); }),
        corrupt("noreserved.img", [&](auto& b) { putWord(b, 14, 0); }),
        corrupt("nofatsize.img", [&](auto& b) { putWord(b, 22, 0); }),
        corrupt("fattoosmall.img", [&](auto& b) { putWord(b, 22, 1); }),
        corrupt("toolarge.img", [&](auto& b) { putWord(b, 19, 5760); }),
        corrupt("rootoutside.img", [&](auto& b) { putWord(b, 17, 65535); }),
        corrupt("media.img", [](auto& b) { b[21] = 0x12; }),
    };
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo.img").c_str(), 0600), 0);
    std::vector<std::string> all = sources;
    all.push_back(dir / "fifo.img");  // must not block
    for (const std::string& source : all) {
        SCOPED_TRACE(source);
        LinuxDos dos = dosWithDriveA(source);
        // Free space reports failure in the register, as DOS does, and raises nothing.
        EXPECT_EQ(dos.diskFreeSpace(1).sectorsPerCluster, 0xFFFF);
        // Opening a file raises an error, while the search below returns status 1 and the
        // attribute call returns false.
        EXPECT_EQ(errorOf([&] { dos.openFile("A:\\zz.zz", FileMode::input); }),
                  dos_error::diskNotReady);
        std::string buffer(43, ' ');
        EXPECT_EQ(dos.findFirst("A:\\*.*", 63, buffer), 1);
        std::uint16_t attributes = 0;
        EXPECT_FALSE(dos.getFileAttributes("A:\\COMMAND.COM", attributes));
    }
}

// Opening a file that does not exist is a way to ask whether a disk is ready: file not found means
// the directory could be read, disk not ready means it could not.
TEST(FatImage, ProbeOfAReadableDisketteFindsNoFile) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    LinuxDos dos = dosWithDriveA(image.path());
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\zz.zz", FileMode::input); }),
              dos_error::fileNotFound);
    // Without QM4_A and QM4_B, and with no floppy drive found, neither drive has a source: the
    // probe answers that the disk is not ready, saying why.
    LinuxDos none(std::map<std::string, std::string>{}, 30000, {dir / "sys", dir / "dev"});
    EXPECT_EQ(none.driveSource('A'), "");
    EXPECT_EQ(none.driveSource('B'), "");
    // errorOf would keep the number only, and the detail text is checked here too, so the
    // exception is caught by hand.
    try {
        none.openFile("B:\\zz.zz", FileMode::input);
        ADD_FAILURE() << "drive B opened";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, dos_error::diskNotReady);
        EXPECT_NE(e.detail.find("set QM4_B"), std::string::npos) << e.detail;
    }
}

// A diskette with every kind of entry, in the order the files were written.
class FatDirectoryScan : public testing::Test {
protected:
    // The order matters to the tests, which expect entries in slot order. DELETED.TXT is removed
    // last: removed earlier, its slot could be taken by a later file. The seconds are even because
    // DOS times count in steps of two.
    void SetUp() override {
        image.setLabel("MY_DISK LBL");
        image.addFile("README.TXT", "Read me first.\r\n", "1990-01-05 13:07:58");
        image.addFile("DELETED.TXT", "gone", "1990-01-05 13:08:00");
        image.addFile("A.BAT", "@echo off\r\n", "2012-06-30 00:30:00");
        image.addDirectory("DOCS");
        image.addFile("DOCS/NOTES.TXT", "notes", "1991-02-03 12:00:00");
        image.addFile("HIDDEN.SYS", std::string(600, 'h'), "1990-01-05 11:59:58");
        image.setAttributes("HIDDEN.SYS", "+h");
        image.addFile("SYSTEM.DAT", "s", "1990-01-05 12:00:00");
        image.setAttributes("SYSTEM.DAT", "+s");
        image.addFile("RO.TXT", "r", "1990-01-05 12:00:02");
        image.setAttributes("RO.TXT", "+r");
        image.addFile("Long File Name.txt", std::string(3000, 'l'), "1999-12-31 23:59:58");
        image.remove("DELETED.TXT");
    }

    // Members are built in this order and depend on it: the image needs the directory, and the
    // drive needs the image's path. The drive therefore exists before SetUp fills the image, and
    // must read what is there when it is asked.
    TempDir dir;
    FatTestImage image{dir, "disk.img", 1440};
    LinuxDos dos = dosWithDriveA(image.path());
};

TEST_F(FatDirectoryScan, ListsTheRootDirectoryInDiskOrderAsDosDoes) {
    using test::dosDate;
    using test::dosTime;
    // Mask 63 is 0x3F, all six attribute bits, so hidden, system, directory and label entries are
    // listed too.
    const std::vector<Found> found = test::scanAll(dos, "A:\\*.*", 63);
    // Eight are the label, six files and DOCS; the deleted entry and the extra entries of the long
    // name must not appear. The test stops here on a mismatch because fixed positions are read
    // below.
    ASSERT_EQ(found.size(), 8u);
    // The label's date is that of the day the test runs; the rest is fixed.
    EXPECT_EQ(found[0].name, "MY_DISK.LBL");
    EXPECT_EQ(found[0].attributes, 0x08);
    EXPECT_EQ(found[0].size, 0u);
    // DOCS takes its time and date from the result, as they depend on when the test runs.
    // Attributes add up: 0x22 is archive 0x20 plus hidden 0x02, 0x24 adds system 0x04 and 0x21
    // read-only 0x01.
    const std::vector<Found> expected{
        {"README.TXT", 0x20, dosTime(13, 7, 58), dosDate(1990, 1, 5), 16},
        {"A.BAT", 0x20, dosTime(0, 30, 0), dosDate(2012, 6, 30), 11},
        {"DOCS", 0x10, found[3].time, found[3].date, 0},
        {"HIDDEN.SYS", 0x22, dosTime(11, 59, 58), dosDate(1990, 1, 5), 600},
        {"SYSTEM.DAT", 0x24, dosTime(12, 0, 0), dosDate(1990, 1, 5), 1},
        {"RO.TXT", 0x21, dosTime(12, 0, 2), dosDate(1990, 1, 5), 1},
        {"LONGFI~1.TXT", 0x20, dosTime(23, 59, 58), dosDate(1999, 12, 31), 3000},
    };
    EXPECT_EQ(std::vector<Found>(found.begin() + 1, found.end()), expected);
}

TEST_F(FatDirectoryScan, AttributeMaskAndPatternChooseEntries) {
    using V = std::vector<std::string>;
    // Mask 0 still lists read-only and archive files; hidden, system, directory and label entries
    // have to be asked for.
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\*.*", 0)),
              (V{"README.TXT", "A.BAT", "RO.TXT", "LONGFI~1.TXT"}));
    // 0x12 is directory 0x10 plus hidden 0x02, so SYSTEM.DAT stays out.
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\*.*", 0x12)),
              (V{"README.TXT", "A.BAT", "DOCS", "HIDDEN.SYS", "RO.TXT", "LONGFI~1.TXT"}));
    // The label bit alone is a special case: it lists the label and no ordinary files, where other
    // bits add to them.
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "a:\\*.*", 0x08)), (V{"MY_DISK.LBL"}));
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\*.TXT", 63)),
              (V{"README.TXT", "RO.TXT", "LONGFI~1.TXT"}));
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\?.BAT", 63)), (V{"A.BAT"}));
    // A pattern without a dot asks for an empty extension, so it matches DOCS and not every name.
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\*", 63)), (V{"DOCS"}));
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\DOCS\\*.*", 63)), (V{".", "..", "NOTES.TXT"}));
    // A missing directory ends the scan at findFirst with a status, so the list is empty and no
    // error is raised.
    EXPECT_TRUE(test::scanAll(dos, "A:\\NOPE\\*.*", 63).empty());
    EXPECT_TRUE(test::scanAll(dos, "A:\\*.XYZ", 63).empty());
}

// The in-memory DOS of the other tests, given the entries this disk holds, finds the same ones as
// the DOS on Linux for every attribute mask: its mask follows the one rule of find first/next.
TEST_F(FatDirectoryScan, TheTestDosFindsWhatThisDosFindsForEveryMask) {
    // The fake is filled from the widest scan, label included, so both sides hold the same entries
    // in the same order and only their mask rules can differ.
    test::FakeDos fake;
    for (const Found& f : test::scanAll(dos, "A:\\*.*", 63))
        fake.drives['A'].entries.push_back(
            {f.name, static_cast<std::uint8_t>(f.attributes), f.time, f.date, f.size});
    for (const std::uint16_t mask : {0x00, 0x01, 0x02, 0x04, 0x06, 0x08, 0x10, 0x18, 0x20, 0x3F}) {
        const std::vector<Found> real = test::scanAll(dos, "A:\\*.*", mask);
        EXPECT_EQ(test::scanAll(fake, "A:\\*.*", mask), real) << "mask " << mask;
        // Guards the label-only mask against passing because both sides found nothing.
        if (mask == 0x08) {
            EXPECT_EQ(test::namesOf(real), std::vector<std::string>{"MY_DISK.LBL"});
        }
    }
}

TEST_F(FatDirectoryScan, FindBufferFollowsTheDosLayout) {
    std::string buffer(43, ' ');
    ASSERT_EQ(dos.findFirst("A:\\*.*", 0, buffer), 0);
    ASSERT_EQ(buffer.size(), 43u);
    // The name ends with a zero byte, so the comparison gives the length 11 explicitly to include
    // it.
    EXPECT_EQ(buffer.substr(30, 11), std::string("README.TXT\0", 11));
    EXPECT_EQ(static_cast<unsigned char>(buffer[21]), 0x20);
    // Time, date and size are little-endian. 13:07:58 is 13 * 2048 + 7 * 32 + 29 = 0x68FD, the
    // seconds being halved; 1990-01-05 is 10 * 512 + 1 * 32 + 5 = 0x1425, years counting from
    // 1980; the size is 16.
    EXPECT_EQ(buffer.substr(22, 8), std::string("\xfd\x68\x25\x14\x10\x00\x00\x00", 8));

    // A search that has ended, and a buffer that no search filled, find nothing.
    while (dos.findNext(buffer, 0) == 0) {
    }
    // Asking again after the end must give the same answer, not start over.
    EXPECT_EQ(dos.findNext(buffer, 0), 1);
    std::string stranger(43, '\0');
    EXPECT_EQ(dos.findNext(stranger, 63), 1);
    // One byte short of the 43 that a find buffer has; it must be refused by status like the
    // others.
    std::string wrongLength(42, '\0');
    EXPECT_EQ(dos.findNext(wrongLength, 63), 1);
}

TEST_F(FatDirectoryScan, SearchReadsTheDisketteOnceAndANewSearchSeesTheChange) {
    std::string buffer(43, ' ');
    // This takes the label, the first of eight entries, which leaves seven for the loop below.
    ASSERT_EQ(dos.findFirst("A:\\*.*", 63, buffer), 0);
    image.addFile("LATE.TXT", "late");
    std::vector<std::string> rest;
    while (dos.findNext(buffer, 63) == 0) rest.push_back(test::decodeFindBuffer(buffer).name);
    // LATE.TXT was written while the search was open and is not among them: the search goes on
    // with the listing it began with.
    EXPECT_EQ(rest.size(), 7u);
    EXPECT_EQ(rest.back(), "LONGFI~1.TXT");
    EXPECT_EQ(test::namesOf(test::scanAll(dos, "A:\\LATE.*")), std::vector<std::string>{"LATE.TXT"});

    // Two searches at once keep their own places (LATE.TXT took the deleted entry's slot).
    std::string first(43, ' '), second(43, ' ');
    // The calls on the two buffers alternate, so a single place kept for the whole drive would
    // make one search skip entries of the other.
    ASSERT_EQ(dos.findFirst("A:\\*.TXT", 63, first), 0);
    ASSERT_EQ(dos.findFirst("A:\\*.*", 63, second), 0);
    ASSERT_EQ(dos.findNext(first, 63), 0);
    EXPECT_EQ(test::decodeFindBuffer(first).name, "LATE.TXT");
    ASSERT_EQ(dos.findNext(second, 63), 0);
    EXPECT_EQ(test::decodeFindBuffer(second).name, "README.TXT");
    ASSERT_EQ(dos.findNext(first, 63), 0);
    EXPECT_EQ(test::decodeFindBuffer(first).name, "RO.TXT");
}

TEST_F(FatDirectoryScan, EntryStartingWith05hStandsForE5h) {
    std::vector<std::uint8_t> bytes = image.bytes();
    // This is the name as a directory entry stores it: eight characters and three, padded with
    // spaces, without a dot. The first match in the image is the root entry.
    const char* name = "README  TXT";
    auto at = std::search(bytes.begin(), bytes.end(), name, name + 11);
    ASSERT_NE(at, bytes.end());
    *at = 0x05;
    image.writeBytes(bytes);
    const std::vector<Found> found = test::scanAll(dos, "A:\\*.*");
    ASSERT_GE(found.size(), 2u);
    // Entry 0 is the label. A first byte of E5 marks a deleted entry, which is why a real E5 is
    // stored as 05 and must be turned back here. The literal is split because the E and A that
    // follow would be read as more hex digits.
    EXPECT_EQ(found[1].name, "\xE5" "EADME.TXT");
}

TEST_F(FatDirectoryScan, FilesAreReadAlongTheirClusterChain) {
    auto file = dos.openFile("A:\\readme.txt", FileMode::input);
    EXPECT_EQ(readAll(*file), "Read me first.\r\n");
    file->close();
    // 3000 bytes take six clusters of 512, so reading has to follow the chain, and the last
    // cluster must be cut at the file size.
    EXPECT_EQ(readAll(*dos.openFile("A:\\LONGFI~1.TXT", FileMode::input)), std::string(3000, 'l'));
    EXPECT_EQ(readAll(*dos.openFile("A:\\DOCS\\NOTES.TXT", FileMode::input)), "notes");
    // Without a backslash the path is relative to the current directory of A:, which here is the
    // root.
    EXPECT_EQ(readAll(*dos.openFile("A:HIDDEN.SYS", FileMode::input)), std::string(600, 'h'));

    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\DELETED.TXT", FileMode::input); }),
              dos_error::fileNotFound);
    // A missing directory on the way is a different error from a missing file in a directory that
    // exists.
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\NOPE\\X.TXT", FileMode::input); }),
              dos_error::pathNotFound);
    // Writing is refused alike for an existing file, a new one and a replacement, so the image is
    // never changed through the drive.
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\README.TXT", FileMode::output); }),
              dos_error::permissionDenied);
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\NEW.TXT", FileMode::append); }),
              dos_error::permissionDenied);
    EXPECT_EQ(errorOf([&] { dos.replaceFile("A:\\README.TXT", "x"); }),
              dos_error::permissionDenied);
    EXPECT_EQ(errorOf([&] { dos.openFile("C:\\README.TXT", FileMode::input); }), 68);
}

TEST_F(FatDirectoryScan, FileAttributesOfRootEntries) {
    std::uint16_t attributes = 0;
    // No mask is involved, so a hidden file is found by its name like any other.
    EXPECT_TRUE(dos.getFileAttributes("A:\\HIDDEN.SYS", attributes));
    EXPECT_EQ(attributes, 0x22);
    EXPECT_TRUE(dos.getFileAttributes("A:\\docs", attributes));
    EXPECT_EQ(attributes, 0x10);
    EXPECT_TRUE(dos.getFileAttributes("A:\\DOCS\\NOTES.TXT", attributes));
    // A label, a deleted entry and a wildcard name no file, and drive B: has no source; all four
    // give false and raise nothing.
    EXPECT_FALSE(dos.getFileAttributes("A:\\MY_DISK.LBL", attributes));
    EXPECT_FALSE(dos.getFileAttributes("A:\\DELETED.TXT", attributes));
    EXPECT_FALSE(dos.getFileAttributes("A:\\*.TXT", attributes));
    EXPECT_FALSE(dos.getFileAttributes("B:\\README.TXT", attributes));
}

// Cluster chains that end early or run in a circle are media errors, never a hang.
TEST(FatImage, BrokenClusterChainsAreMediaErrors) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    image.addFile("LONG.TXT", std::string(2000, 'x'));  // clusters 2..5
    std::vector<std::uint8_t> bytes = image.bytes();
    // FAT12 entry 3 (bytes 4..5 of the FAT, high nibble of 4 and byte 5) points back at 2.
    const std::size_t fat = 512;
    // Entry 3 starts at byte 3 * 3 / 2 = 4. Its low four bits are the high nibble there, and the
    // low nibble belongs to entry 2 and is kept. The new value 002 makes the chain run 2, 3, 2, 3
    // without end.
    bytes[fat + 4] = static_cast<std::uint8_t>((bytes[fat + 4] & 0x0F) | 0x20);
    bytes[fat + 5] = 0x00;
    image.writeBytes(bytes);
    LinuxDos dos = dosWithDriveA(image.path());
    // The error comes from openFile itself, before a byte is read, so a caller never receives part
    // of a broken file.
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\LONG.TXT", FileMode::input); }),
              dos_error::diskMediaError);
}

}  // namespace
}  // namespace qm
