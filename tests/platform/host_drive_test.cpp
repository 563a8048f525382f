// Host directories as drives, host files and their error numbers, replacing a file in one step.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "drive_test_support.h"
#include "platform/host_directory.h"
#include "platform/linux_dos.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

using test::errorOf;
using test::readAll;
using test::TempDir;

// The directory iterator gives names in no fixed order, so they are sorted for comparison with
// literal lists; byte order puts DRIVEA.CFG before quillmrk.cfg. Names that begin with a dot are
// listed too, so a leftover temporary file would show under any name.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The whole list goes through dosNamesFor in one call because an alias depends on the other names:
// verylongname and verylongname2 share a stem and get ~1 and ~2. An extension that is too long is
// enough for a tail, as in longname.text, while the plus in a+b.txt only becomes an underscore.
TEST(DosNames, HostNamesGetTheirDosFormOrAnAlias) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"readme.txt", "README.TXT"},
        {"A.BAT", "A.BAT"},
        {"Makefile", "MAKEFILE"},
        {"longname.text", "LONGNA~1.TEX"},
        {"Long File Name.txt", "LONGFI~1.TXT"},
        {"verylongname", "VERYLO~1"},
        {"verylongname2", "VERYLO~2"},
        {"a+b.txt", "A_B.TXT"},
        {"x[1];2.c", "X_1__2.C"},
        {".bashrc", "BASHRC~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"caf\xc3\xa9.txt", "CAF_~1.TXT"},
        {"README.TXT", "README~1.TXT"},  // a second README.TXT in another case
        {"readme~1.txt", "README~1.TXT"},
    };
    std::vector<std::string> hostNames;
    for (const auto& c : cases) hostNames.push_back(c.first);
    // readme~1.txt fits 8.3 and keeps its name; the case twin README.TXT takes the next tail.
    const std::vector<FcbName> names = dosNamesFor(hostNames);
    std::vector<std::string> got;
    for (const FcbName& n : names) got.push_back(fcbDisplayName(n));
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.second);
    // Position 12 is the README.TXT row, whose table value README~1.TXT belongs to the last row
    // here. A row added above it shifts this index.
    expected[12] = "README~2.TXT";
    EXPECT_EQ(got, expected);
}

TEST(DosNames, ManySimilarLongNamesGetDistinctAliasesInOrder) {
    // A camera's card dump: every name shares its first eight characters.
    std::vector<std::string> hostNames;
    // Starting at 100000 keeps the number at six digits for all 20000 names. Stem and tail
    // together stay within eight characters, so each further digit costs a stem character: ~9
    // leaves IMG_20, ~10 leaves IMG_2 and ~20000 leaves IM.
    for (int i = 0; i < 20000; ++i)
        hostNames.push_back("IMG_2023" + std::to_string(100000 + i) + ".jpeg");
    const std::vector<FcbName> names = dosNamesFor(hostNames);
    EXPECT_EQ(fcbDisplayName(names[0]), "IMG_20~1.JPE");
    EXPECT_EQ(fcbDisplayName(names[8]), "IMG_20~9.JPE");
    EXPECT_EQ(fcbDisplayName(names[9]), "IMG_2~10.JPE");
    EXPECT_EQ(fcbDisplayName(names[99]), "IMG_~100.JPE");
    EXPECT_EQ(fcbDisplayName(names[19999]), "IM~20000.JPE");
    EXPECT_EQ(std::set<FcbName>(names.begin(), names.end()).size(), names.size());
}

TEST(DosNames, SambaDosAttribValues) {
    // The explicit length 5 keeps the closing NUL in the string, which a plain literal would lose;
    // the value must parse with or without it.
    EXPECT_EQ(parseDosAttrib(std::string("0x22\0", 5)), 0x22);
    EXPECT_EQ(parseDosAttrib("0x20"), 0x20);
    EXPECT_EQ(parseDosAttrib("0X4"), 0x04);
    EXPECT_EQ(parseDosAttrib(std::string("\x01\x00\x26\x00\x00\x00", 6)), 0x26);  // version 1
    // With 3 in the first two bytes the attribute comes from offset 6, giving 06; the ff at offset
    // 2, where the row above has its attribute, must not be taken.
    EXPECT_EQ(parseDosAttrib(std::string("\x03\x00\xff\x00\x00\x00\x06\x00\x00\x00", 10)), 0x06);
    EXPECT_EQ(parseDosAttrib("0x"), std::nullopt);
    EXPECT_EQ(parseDosAttrib("hidden"), std::nullopt);
    EXPECT_EQ(parseDosAttrib(""), std::nullopt);
}

TEST(DosNames, DateAndTimeWordsAreClampedToTheDosRange) {
    std::tm tm{};
    tm.tm_year = 1990 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 5;
    tm.tm_hour = 21;
    tm.tm_min = 5;
    tm.tm_sec = 14;
    tm.tm_isdst = -1;
    const DosDateTime stamp = dosDateTime(std::mktime(&tm));
    EXPECT_EQ(stamp.date, test::dosDate(1990, 1, 5));
    EXPECT_EQ(stamp.time, test::dosTime(21, 5, 14));
    // Time 0 lies in 1970, or in the last hours of 1969 west of Greenwich, so it is raised to the
    // first DOS date at midnight.
    EXPECT_EQ(dosDateTime(0).date, test::dosDate(1980, 1, 1));
    EXPECT_EQ(dosDateTime(0).time, 0);
    const DosDateTime late = dosDateTime(std::time_t{5'000'000'000});  // year 2128
    // The year field has seven bits counted from 1980, so 1980 + 127 = 2107 is the last year;
    // seconds are kept in steps of two, which makes 58 the last.
    EXPECT_EQ(late.date, test::dosDate(2107, 12, 31));
    EXPECT_EQ(late.time, test::dosTime(23, 59, 58));
}

TEST(DosNames, LargeDrivesAreReportedAsDosReportsThem) {
    struct Case {
        std::uint64_t total, free;
        std::uint16_t sectorsPerCluster, totalClusters, freeClusters;
    };
    const std::uint64_t GB = 1024ull * 1024 * 1024;
    // Clusters are 512-byte sectors grouped until the count fits: 100 MB is 204800 sectors, 51200
    // clusters of four but 25600 of eight. 2 GB gives 32768 clusters of 128 sectors, one over
    // 32767, so it is cut to that, while its free 1 GB stays exact at 16384. A drive of size 0
    // still has one sector per cluster.
    const std::vector<Case> cases{
        {10 * 1024 * 1024, 4 * 1024 * 1024, 1, 20480, 8192},
        {100 * 1024 * 1024, 100 * 1024 * 1024, 8, 25600, 25600},
        {2 * GB, 1 * GB, 128, 32767, 16384},
        {4000 * GB, 3000 * GB, 128, 32767, 32767},
        {0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const DiskFreeSpaceRegisters r = dosFreeSpaceFor(c.total, c.free);
        EXPECT_EQ(r.bytesPerSector, 512);
        EXPECT_EQ(r.sectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(r.totalClusters, c.totalClusters);
        EXPECT_EQ(r.freeClusters, c.freeClusters);
        // The caller widens each count as a signed 16-bit value and multiplies in 32 bits.
        const std::int64_t product = std::int64_t{static_cast<std::int16_t>(r.totalClusters)} *
                                     static_cast<std::int16_t>(r.sectorsPerCluster) *
                                     static_cast<std::int16_t>(r.bytesPerSector);
        // The largest case is 32767 * 128 * 512 = 2147418112, just below the limit. One more
        // cluster would make 2147483648 and turn negative in a signed 32-bit product.
        EXPECT_GE(product, 0);
        EXPECT_LE(product, 2147483647);
    }
}

// Each test gets a fresh temporary directory, filled in SetUp and seen by dos as drive A: through
// the QM4_A setting. The files are made after dos has been constructed, so the tests also rely on
// the drive reading the directory when asked and not once at the start.
class HostDirectoryDrive : public testing::Test {
protected:
    void SetUp() override {
        test::writeFile(dir / "Readme.txt", "hello");
        test::setLocalModificationTime(dir / "Readme.txt", "1990-01-05 13:07:58");
        test::writeFile(dir / "Long File Name.txt", "long");
        test::writeFile(dir / ".profile", "p");
        test::writeFile(dir / "locked.dat", "ro");
        chmod((dir / "locked.dat").c_str(), 0444);
        test::writeFile(dir / "samba.sys", "s");
        // Samba's attribute: system and hidden, no archive.
        xattrs = setxattr((dir / "samba.sys").c_str(), "user.DOSATTRIB", "0x6", 4, 0) == 0;
        test::writeFile(dir / "old.txt", "1970");
        test::setLocalModificationTime(dir / "old.txt", "1975-06-01 10:00:00");
        std::filesystem::create_directory(dir / "docs");
        test::writeFile(dir / "docs/inner.txt", "inner");
        // A sparse file beyond what a 32-bit size can tell.
        const int fd = open((dir / "huge.img").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(ftruncate(fd, 5'000'000'000), 0);
        close(fd);
    }

    // The default mask 63 is 0x3F, all six DOS attribute bits, so hidden, system and directory
    // entries are included. Results are keyed by name: a second entry with the same DOS name would
    // overwrite the first and show only as a smaller count.
    std::map<std::string, test::Found> listing(const std::string& pattern, std::uint16_t mask = 63) {
        std::map<std::string, test::Found> byName;
        for (const test::Found& f : test::scanAll(dos, pattern, mask)) byName[f.name] = f;
        return byName;
    }

    TempDir dir;
    bool xattrs = false;  // some temporary file systems have no user attributes
    // Declared after dir because its initialiser reads dir.path, and members are initialised in
    // order of declaration.
    LinuxDos dos{std::map<std::string, std::string>{{"QM4_A", dir.path.string()}}};
};

TEST_F(HostDirectoryDrive, ListsNamesAttributesDatesAndSizes) {
    const auto found = listing("A:\\*.*");
    std::vector<std::string> names;
    for (const auto& [name, f] : found) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DOCS", "HUGE.IMG", "LOCKED.DAT", "LONGFI~1.TXT",
                                               "OLD.TXT", "PROFIL~1", "README.TXT", "SAMBA.SYS"}));
    EXPECT_EQ(found.at("README.TXT"),
              (test::Found{"README.TXT", 0x20, test::dosTime(13, 7, 58), test::dosDate(1990, 1, 5), 5}));
    EXPECT_EQ(found.at("DOCS").attributes, 0x10);
    EXPECT_EQ(found.at("DOCS").size, 0u);
    EXPECT_EQ(found.at("PROFIL~1").attributes, 0x22);
    EXPECT_EQ(found.at("LOCKED.DAT").attributes, 0x21);
    // Where the extended attribute could be stored, it replaces the derived value, so the archive
    // bit is gone too; elsewhere samba.sys is an ordinary file.
    EXPECT_EQ(found.at("SAMBA.SYS").attributes, xattrs ? 0x06 : 0x20);
    EXPECT_EQ(found.at("OLD.TXT").date, test::dosDate(1980, 1, 1));
    // 5,000,000,000 does not fit in 32 bits, so the size is held at the maximum. Keeping only the
    // low 32 bits would show 705,032,704.
    EXPECT_EQ(found.at("HUGE.IMG").size, 0xFFFFFFFFu);
    // Hidden and system entries only when asked for, and no volume label.
    if (xattrs) {
        EXPECT_EQ(listing("A:\\*.*", 0).count("SAMBA.SYS"), 0u);
    }
    EXPECT_EQ(listing("A:\\*.*", 0).count("PROFIL~1"), 0u);
    EXPECT_TRUE(listing("A:\\*.*", 0x08).empty());
    EXPECT_EQ(listing("A:\\DOCS\\*.*").count("INNER.TXT"), 1u);
}

TEST_F(HostDirectoryDrive, LinksShowWhatTheyPointToAndOddEntriesAreLeftOut) {
    ASSERT_EQ(symlink("Readme.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink("docs", (dir / "linkdir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "a pipe").c_str(), 0644), 0);
    // Left-out entries take no alias: the one long name listed stays ~1.
    ASSERT_EQ(mkfifo((dir / "Long File Nam2.txt").c_str(), 0644), 0);
    const auto found = listing("A:\\*.*");
    ASSERT_EQ(found.count("LINK.TXT"), 1u);
    EXPECT_EQ(found.at("LINK.TXT").size, 5u);
    EXPECT_EQ(found.at("LINK.TXT").date, test::dosDate(1990, 1, 5));
    ASSERT_EQ(found.count("LINKDIR"), 1u);
    EXPECT_EQ(found.at("LINKDIR").attributes, 0x10);
    EXPECT_EQ(found.count("DANGLING.TXT"), 0u);
    EXPECT_EQ(found.count("APIPE"), 0u);
    EXPECT_EQ(found.count("APIPE~1"), 0u);
    EXPECT_EQ(found.count("LONGFI~2.TXT"), 0u);
    // Eight entries come from SetUp, plus LINK.TXT and LINKDIR. The count catches a pipe or
    // dangling link listed under an alias that the lines above do not name.
    EXPECT_EQ(found.size(), 10u);
    EXPECT_EQ(readAll(*dos.openFile("A:\\LINK.TXT", FileMode::input)), "hello");
}

TEST_F(HostDirectoryDrive, FilesAreFoundByDosNameAliasOrAnyCase) {
    EXPECT_EQ(readAll(*dos.openFile("A:\\README.TXT", FileMode::input)), "hello");
    EXPECT_EQ(readAll(*dos.openFile("A:\\LONGFI~1.TXT", FileMode::input)), "long");
    EXPECT_EQ(readAll(*dos.openFile("A:\\docs\\INNER.TXT", FileMode::input)), "inner");
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\zz.zz", FileMode::input); }), dos_error::fileNotFound);
    EXPECT_EQ(errorOf([&] { dos.openFile("A:\\NODIR\\zz.zz", FileMode::input); }),
              dos_error::pathNotFound);
    std::uint16_t attributes = 0;
    EXPECT_TRUE(dos.getFileAttributes("A:\\PROFIL~1", attributes));
    EXPECT_EQ(attributes, 0x22);

    auto out = dos.openFile("A:\\NEW.TXT", FileMode::output);
    out->write("new");
    out->close();
    EXPECT_EQ(test::readFile(dir / "NEW.TXT"), "new");
    dos.replaceFile("A:\\readme.TXT", "replaced");
    EXPECT_EQ(test::readFile(dir / "Readme.txt"), "replaced");

    // Drive number 1 is A:. The figures depend on the machine, so only their bounds are checked;
    // 0xFFFF sectors per cluster is how DOS reports an invalid drive.
    const DiskFreeSpaceRegisters r = dos.diskFreeSpace(1);
    EXPECT_NE(r.sectorsPerCluster, 0xFFFF);
    EXPECT_GT(r.totalClusters, 0);
    EXPECT_LE(r.freeClusters, r.totalClusters);
}

TEST(HostFiles, LastComponentMatchesInAnyCase) {
    TempDir dir;
    test::writeFile(dir / "quillmrk.cfg", "settings");
    LinuxDos dos(std::map<std::string, std::string>{});
    EXPECT_EQ(readAll(*dos.openFile(dir / "QUILLMRK.CFG", FileMode::input)), "settings");
    std::uint16_t attributes = 0;
    EXPECT_TRUE(dos.getFileAttributes(dir / "QuillMrk.Cfg", attributes));

    // Append mode must find the existing lower-case file through the upper-case name; a new
    // QUILLMRK.CFG would show in the directory listing below.
    auto out = dos.openFile(dir / "QUILLMRK.CFG", FileMode::append);
    out->write(" more");
    out->close();
    EXPECT_EQ(test::readFile(dir / "quillmrk.cfg"), "settings more");
    dos.openFile(dir / "DRIVEA.CFG", FileMode::output)->write("a");
    EXPECT_EQ(filesIn(dir.path.string()), (std::vector<std::string>{"DRIVEA.CFG", "quillmrk.cfg"}));
}

TEST(HostFiles, FailuresCarryTheirDosErrorNumbers) {
    TempDir dir;
    test::writeFile(dir / "plain", "x");
    std::filesystem::create_directory(dir / "sub");
    test::writeFile(dir / ".hidden", "h");
    LinuxDos dos(std::map<std::string, std::string>{});
    struct Case {
        std::string path;
        FileMode mode;
        int number;
    };
    // A parent that is a regular file counts as a missing path, just like a parent that does not
    // exist. The 300-character name exceeds the 255 bytes that common Linux file systems allow, so
    // it fails even for output.
    const std::vector<Case> cases{
        {dir / "missing.cfg", FileMode::input, dos_error::fileNotFound},
        {dir / "nodir/missing.cfg", FileMode::input, dos_error::pathNotFound},
        {dir / "nodir/new.cfg", FileMode::output, dos_error::pathNotFound},
        {dir / "plain/new.cfg", FileMode::output, dos_error::pathNotFound},
        {dir / "sub", FileMode::input, 75},
        {dir / "sub", FileMode::output, 75},
        {dir / std::string(300, 'n'), FileMode::output, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf([&] { dos.openFile(c.path, c.mode); }), c.number);
    }
    std::uint16_t attributes = 0;
    EXPECT_TRUE(dos.getFileAttributes(dir / "sub", attributes));
    EXPECT_EQ(attributes & 0x10, 0x10);
    EXPECT_TRUE(dos.getFileAttributes(dir / ".hidden", attributes));
    EXPECT_EQ(attributes & 0x02, 0x02);
    EXPECT_FALSE(dos.getFileAttributes(dir / "missing.cfg", attributes));

    auto input = dos.openFile(dir / "plain", FileMode::input);
    EXPECT_EQ(errorOf([&] { input->write("x"); }), 54);
}

// Makes writes past a few bytes fail with EFBIG, as root or not, for the life of the object.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process on a write past the limit; ignored, it lets the
        // write return EFBIG. It is ignored before the limit drops so that no write falls between.
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered. Raising it again up to the untouched hard limit needs no
        // privilege, so the destructor can restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first, while the signal is still ignored; the other order would
        // leave a moment in which a long write could kill the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
    }
    rlimit saved{};
    sighandler_t oldHandler;
};

TEST(ReplaceFile, ReplacesInOneStepKeepingNameAndPermissions) {
    TempDir dir;
    test::writeFile(dir / "quillmrk.cfg", "old settings");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so permissions that
    // were not carried over would show.
    chmod((dir / "quillmrk.cfg").c_str(), 0640);
    LinuxDos dos(std::map<std::string, std::string>{});
    dos.replaceFile(dir / "QUILLMRK.CFG", "new settings");
    EXPECT_EQ(filesIn(dir.path.string()), std::vector<std::string>{"quillmrk.cfg"});
    EXPECT_EQ(test::readFile(dir / "quillmrk.cfg"), "new settings");
    struct stat st {};
    stat((dir / "quillmrk.cfg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    dos.replaceFile(dir / "DRIVEB.CFG", "fresh");
    EXPECT_EQ(test::readFile(dir / "DRIVEB.CFG"), "fresh");
}

// QUILLMRK.CFG leads through hop to real/settings.cfg, so more than one link has to be followed.
// Renaming the new file onto the given path would replace the link itself and leave the old
// settings in real.
TEST(ReplaceFile, ThroughALinkTheTargetIsReplacedBesideItselfAndTheLinkKept) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    test::writeFile(dir / "real/settings.cfg", "old settings");
    ASSERT_EQ(symlink("real/settings.cfg", (dir / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir / "QUILLMRK.CFG").c_str()), 0);
    ASSERT_EQ(symlink("real/new.cfg", (dir / "DRIVEA.CFG").c_str()), 0);  // not there yet
    LinuxDos dos(std::map<std::string, std::string>{});
    dos.replaceFile(dir / "QUILLMRK.CFG", "new settings");
    dos.replaceFile(dir / "DRIVEA.CFG", "drive a");
    struct stat st {};
    ASSERT_EQ(lstat((dir / "QUILLMRK.CFG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::readFile(dir / "real/settings.cfg"), "new settings");
    EXPECT_EQ(test::readFile(dir / "real/new.cfg"), "drive a");
    EXPECT_EQ(filesIn(dir.path.string()),
              (std::vector<std::string>{"DRIVEA.CFG", "QUILLMRK.CFG", "hop", "real"}));
    EXPECT_EQ(filesIn(dir.path.string() + "/real"),
              (std::vector<std::string>{"new.cfg", "settings.cfg"}));

    // A link to itself never reaches a file; the attempt has to end with an error instead of
    // following it for ever.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "loop", "n"); }), 75);
}

// Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never reaches
// an end, so a path naming either could hang the program. A replacement must be refused too: a
// rename onto the FIFO would turn the name into a regular file.
TEST(HostFiles, AFifoOrADeviceIsRefusedAtOnceInsteadOfWaitedFor) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "QUILLMRK.CFG").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "DRIVEA.CFG");
    LinuxDos dos(std::map<std::string, std::string>{});
    EXPECT_EQ(errorOf([&] { dos.openFile(dir / "QUILLMRK.CFG", FileMode::input); }), 75);
    EXPECT_EQ(errorOf([&] { dos.openFile("/dev/zero", FileMode::input); }), 75);
    EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "QUILLMRK.CFG", "n"); }), 75);
    EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "DRIVEA.CFG", "n"); }), 75);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "QUILLMRK.CFG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(filesIn(dir.path.string()), (std::vector<std::string>{"DRIVEA.CFG", "QUILLMRK.CFG"}));
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    test::writeFile(dir / "QUILLMRK.CFG", "old settings");
    test::writeFile(dir / "plain", "x");
    LinuxDos dos(std::map<std::string, std::string>{});
    {
        // The limit applies to the whole process, so the block holds just the one call and ends
        // before the files are read back. 64 bytes leave the old 12-byte file alone but stop the
        // 1000 new ones partway.
        FileSizeLimit limit(64);
        EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "QUILLMRK.CFG", std::string(1000, 'n')); }),
                  dos_error::diskFull);
    }
    EXPECT_EQ(test::readFile(dir / "QUILLMRK.CFG"), "old settings");
    EXPECT_EQ(filesIn(dir.path.string()), (std::vector<std::string>{"QUILLMRK.CFG", "plain"}));

    EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "plain/QUILLMRK.CFG", "n"); }),
              dos_error::pathNotFound);
    EXPECT_EQ(errorOf([&] { dos.replaceFile(dir / "nodir/QUILLMRK.CFG", "n"); }),
              dos_error::pathNotFound);
    EXPECT_EQ(filesIn(dir.path.string()), (std::vector<std::string>{"QUILLMRK.CFG", "plain"}));
}

}  // namespace
}  // namespace qm
