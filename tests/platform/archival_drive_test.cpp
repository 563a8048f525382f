// Drives on images in libdsk's archival formats, made by its own dsktrans from mtools images: the
// data area reads as on the raw image, and the decoded image a drive keeps follows every change
// of its file. gzip-compressed files as gzip writes them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "drive_test_support.h"
#include "platform/archival_image.h"
#include "platform/drive_source.h"
#include "platform/fat_image.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

using test::FatTestImage;
using test::mustRun;
using test::readAll;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The names of the root directory, the volume label first.
std::vector<std::string> rootOf(Drive& drive) {
    std::vector<std::string> names;
    for (const DriveEntry& e : drive.listDirectory({})) names.push_back(fcbDisplayName(e.dosName));
    return names;
}

std::string contentOf(Drive& drive, const std::vector<std::string>& path) {
    return readAll(*drive.openFile(path, FileMode::input));
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The detail of the DosError the step throws, "" when it throws none.
std::string reasonOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DosError& e) {
        return e.detail;
    }
    return {};
}

// A disk whose files reach far into the data area: several clusters, and a subdirectory.
std::string makeDisk(const TempDir& dir, const std::string& name, const std::string& label,
                     const std::string& filling) {
    FatTestImage image(dir, name, 1440, {"-n", label});
    image.addFile("FIRST.TXT", "the first file");
    image.addFile("LONG.DAT", std::string(70000, filling[0]) + filling);
    image.addDirectory("SUB");
    writeFile(dir / "inner.txt", "inside " + label);
    mustRun({"mcopy", "-i", image.path(), dir / "inner.txt", "::/SUB/INNER.TXT"});
    return image.path();
}

std::string converted(const std::string& raw, const std::string& type, const std::string& out) {
    mustRun({"dsktrans", "-otype", type, raw, out});
    return out;
}

// File times that are long settled, as the cache sees them.
struct timespec aMinuteAhead() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += 60;
    return now;
}

// The decoding process is confined by Landlock and a system-call filter where the kernel has
// Landlock, by the filter alone elsewhere: QM4_NO_LANDLOCK makes the tests take that way too.
enum class Confined { byLandlock, byTheFilterAlone };

class ConfinedAs {
public:
    explicit ConfinedAs(Confined how) {
        if (how == Confined::byTheFilterAlone) ::setenv("QM4_NO_LANDLOCK", "1", 1);
    }
    ~ConfinedAs() { ::unsetenv("QM4_NO_LANDLOCK"); }
    ConfinedAs(const ConfinedAs&) = delete;
    ConfinedAs& operator=(const ConfinedAs&) = delete;
};

std::string nameOf(Confined how) {
    return how == Confined::byLandlock ? "Landlock" : "FilterAlone";
}

class UnderEachConfinement : public testing::TestWithParam<Confined> {
protected:
    ConfinedAs confined_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Decoder, UnderEachConfinement,
                         testing::Values(Confined::byLandlock, Confined::byTheFilterAlone),
                         [](const auto& info) { return nameOf(info.param); });

class ArchivalFormats : public testing::TestWithParam<std::tuple<const char*, Confined>> {
protected:
    ConfinedAs confined_{std::get<1>(GetParam())};
};

TEST_P(ArchivalFormats, DataAreaAndSubdirectoriesReadAsOnTheRawImage) {
    TempDir dir;
    const std::string raw = makeDisk(dir, "disk.img", "FORMATS", "0123456789");
    const std::string image = converted(raw, std::get<0>(GetParam()), dir / "disk.archive");
    std::unique_ptr<Drive> expected = openDrive(raw);
    // No cache: a fresh decoding, whose data area may still be coming when the drive opens.
    std::unique_ptr<Drive> drive = openDrive(image);

    EXPECT_EQ(rootOf(*drive), rootOf(*expected));
    EXPECT_EQ(contentOf(*drive, {"LONG.DAT"}), std::string(70000, '0') + "0123456789");
    EXPECT_EQ(contentOf(*drive, {"SUB", "INNER.TXT"}), "inside FORMATS");
    EXPECT_EQ(drive->freeSpace().freeClusters, expected->freeSpace().freeClusters);
}

INSTANTIATE_TEST_SUITE_P(Dsktrans, ArchivalFormats,
                         testing::Combine(testing::Values("imd", "tele", "qm", "dsk", "edsk",
                                                          "cfi", "ldbs", "qrst"),
                                          testing::Values(Confined::byLandlock,
                                                          Confined::byTheFilterAlone)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// An image in a gzip file is decompressed by the program and decoded from memory: the decoding
// process reopens that memory file through /proc.
TEST_P(UnderEachConfinement, AGzipCompressedImageDecodesFromMemory) {
    TempDir dir;
    const std::string raw = makeDisk(dir, "disk.img", "GZIPPED", "g");
    const std::string imd = converted(raw, "imd", dir / "disk.imd");
    mustRun({"gzip", "-n", imd});
    std::unique_ptr<Drive> drive = openDrive(imd + ".gz");
    EXPECT_EQ(rootOf(*drive)[0], "GZIPPED");
    EXPECT_EQ(contentOf(*drive, {"SUB", "INNER.TXT"}), "inside GZIPPED");
}

// libdsk decompresses a squeezed image into a temporary file, which the confined decoding
// process cannot remove: the program removes it, and its folder, once the process has ended.
// Without Landlock it is decompressed in a stage of its own, before any format reader reads it.
TEST_P(UnderEachConfinement, ASqueezedImageDecodesAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string raw = makeDisk(dir, "disk.img", "SQUEEZED", "s");
    const std::string squeezed = dir / "disk.imd";
    mustRun({"dsktrans", "-otype", "imd", "-ocomp", "sq", raw, squeezed});
    const std::string temporary = dir / "tmp";
    std::filesystem::create_directory(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    {
        std::unique_ptr<Drive> drive = openDrive(squeezed);
        EXPECT_EQ(rootOf(*drive)[0], "SQUEEZED");
        // The data area is read once the decoding has ended.
        EXPECT_EQ(contentOf(*drive, {"SUB", "INNER.TXT"}), "inside SQUEEZED");
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
    if (before)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// Teledisk's CRC (polynomial A097h, from 0), as its header carries it.
std::uint16_t telediskCrc(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}

// A Teledisk image of one 512-byte sector whose run-length data repeat a 256-byte pattern 255
// times: libdsk's reader writes all 65,280 bytes into the sector's buffer on the heap while it
// opens the file, and the process dies of it (the C library's allocator aborts it when it finds
// the damage, or it writes past the heap).
std::string overflowingTeledisk() {
    std::string image("TD\0\x15\x15\x02\x04\x00\x00\x02", 10);
    const std::uint16_t crc = telediskCrc(image);
    image += static_cast<char>(crc & 0xFF);
    image += static_cast<char>(crc >> 8);
    const std::string track("\x01\x00\x00", 3);  // a track of one sector, cylinder 0, head 0
    image += track;
    image += static_cast<char>(telediskCrc(track) & 0xFF);
    image += std::string("\x00\x00\x01\x02\x00\x00", 6);  // sector 1, 512 bytes
    const std::string runs = std::string("\x08\xff", 2) + std::string(256, 'A');
    image += static_cast<char>((runs.size() + 1) & 0xFF);
    image += static_cast<char>((runs.size() + 1) >> 8);
    image += '\x02';  // run-length encoded
    image += runs;
    image += '\xff';  // the end of the image
    return image;
}

// libdsk overflows its Teledisk reader's buffer while it opens the file: in the decoding
// process, confined before that, which dies of it. The program refuses the image with a reason
// and goes on; a good image reads after it.
TEST_P(UnderEachConfinement, ATelediskImageThatOverflowsLibdsksReaderIsRefused) {
    TempDir dir;
    const std::string crafted = dir / "crafted.td0";
    writeFile(crafted, overflowingTeledisk());
    for (int reading = 0; reading < 2; ++reading) {
        EXPECT_EQ(reasonOf([&] { openDrive(crafted); }),
                  "a Teledisk (TD0) image too damaged to decode");
    }
    const std::string good = converted(makeDisk(dir, "disk.img", "AFTER", "a"), "tele",
                                       dir / "disk.td0");
    EXPECT_EQ(rootOf(*openDrive(good))[0], "AFTER");
}

TEST(DecodedImageCache, AnUnchangedFileIsDecodedOnceAndReadFromWhatWasKept) {
    TempDir dir;
    const std::string raw = makeDisk(dir, "disk.img", "KEPT", "k");
    const std::string imd = converted(raw, "imd", dir / "disk.imd");
    DecodedImageCache cache(aMinuteAhead);

    std::unique_ptr<Drive> first = openDrive(imd, &cache);
    ASSERT_NE(cache.find(statOf(imd)), nullptr);
    std::unique_ptr<Drive> again = openDrive(imd, &cache);
    EXPECT_EQ(rootOf(*again), rootOf(*first));
    EXPECT_EQ(contentOf(*again, {"SUB", "INNER.TXT"}), "inside KEPT");
    // A raw image is read from its file every time.
    (void)openDrive(raw, &cache);
    EXPECT_EQ(cache.find(statOf(raw)), nullptr);
}

struct Change {
    const char* what;
    // Changes the file at path; other: the IMD image of another disk of the same size, raw: that
    // disk's raw image, cut: a CopyQM image cut short.
    std::function<void(const std::string& path, const std::string& other, const std::string& raw,
                       const std::string& cut)>
        apply;
    std::string label;   // of the disk read afterwards; empty: it is refused
    std::string reason;  // then, in the error's words
};

void copyFile(const std::string& from, const std::string& to) { writeFile(to, readFile(from)); }

void moveOver(const std::string& from, const std::string& to) {
    copyFile(from, to + ".new");
    ASSERT_EQ(std::rename((to + ".new").c_str(), to.c_str()), 0);
}

// As cp -p does: the content changes, the modification time stays.
void copyKeepingTime(const std::string& from, const std::string& to) {
    const struct stat before = statOf(to);
    copyFile(from, to);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

TEST(DecodedImageCache, EveryChangeOfTheFileIsSeenAtTheNextOpening) {
    TempDir dir;
    const std::string firstRaw = makeDisk(dir, "first.img", "FIRST", "f");
    const std::string first = converted(firstRaw, "imd", dir / "first.imd");
    const std::string otherRaw = makeDisk(dir, "other.img", "OTHER", "o");
    const std::string other = converted(otherRaw, "imd", dir / "other.imd");
    ASSERT_EQ(readFile(first).size(), readFile(other).size());
    const std::string qm = converted(firstRaw, "qm", dir / "first.qm");
    writeFile(dir / "cut.qm", readFile(qm).substr(0, 1000));

    const std::vector<Change> changes = {
        {"rewritten in place", [](auto& path, auto& other, auto&, auto&) { copyFile(other, path); },
         "OTHER", ""},
        {"rewritten in place, its modification time kept",
         [](auto& path, auto& other, auto&, auto&) { copyKeepingTime(other, path); }, "OTHER",
         ""},
        {"replaced by another file",
         [](auto& path, auto& other, auto&, auto&) { moveOver(other, path); }, "OTHER", ""},
        {"replaced by a raw image",
         [](auto& path, auto&, auto& raw, auto&) { moveOver(raw, path); }, "OTHER", ""},
        {"rewritten as a damaged CopyQM image",
         [](auto& path, auto&, auto&, auto& cut) { copyFile(cut, path); }, "",
         "a CopyQM image too damaged to decode"},
        {"removed", [](auto& path, auto&, auto&, auto&) { std::remove(path.c_str()); }, "",
         "no such file or device"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string path = dir / "drive.imd";
        copyFile(first, path);
        DecodedImageCache cache(aMinuteAhead);
        EXPECT_EQ(rootOf(*openDrive(path, &cache))[0], "FIRST");
        ASSERT_NE(cache.find(statOf(path)), nullptr);

        // The change falls in a later tick of the clock that stamps file times (within the same
        // tick, the next test's case).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        change.apply(path, other, otherRaw, dir / "cut.qm");
        if (change.label.empty()) {
            EXPECT_EQ(reasonOf([&] { openDrive(path, &cache); }), change.reason);
        } else {
            EXPECT_EQ(rootOf(*openDrive(path, &cache))[0], change.label);
        }
    }
}

// Two writes within one tick of the clock that stamps file times leave the same times: a file
// decoded so soon after a change is decoded again at the next opening.
TEST(DecodedImageCache, AFileRewrittenAtOnceWithTheSameSizeIsSeen) {
    TempDir dir;
    const std::string one = converted(makeDisk(dir, "one.img", "ONE", "x"), "imd", dir / "one.imd");
    const std::string two = converted(makeDisk(dir, "two.img", "TWO", "y"), "imd", dir / "two.imd");
    const std::string oneBytes = readFile(one);
    const std::string twoBytes = readFile(two);
    ASSERT_EQ(oneBytes.size(), twoBytes.size());
    const std::string path = dir / "drive.imd";
    DecodedImageCache cache;

    const std::vector<std::pair<std::string, std::string>> writes = {
        {oneBytes, "ONE"}, {twoBytes, "TWO"}, {oneBytes, "ONE"}};
    for (const auto& [bytes, label] : writes) {
        writeFile(path, bytes);
        EXPECT_EQ(rootOf(*openDrive(path, &cache))[0], label);
    }
}

TEST(DecodedImageCache, ADamagedFileIsNeverKeptAndGivesItsReasonEachTime) {
    TempDir dir;
    const std::string qm = converted(makeDisk(dir, "disk.img", "CUT", "c"), "qm", dir / "disk.qm");
    const std::string cut = dir / "cut.qm";
    writeFile(cut, readFile(qm).substr(0, 1000));
    DecodedImageCache cache(aMinuteAhead);
    for (int reading = 0; reading < 2; ++reading) {
        try {
            openDrive(cut, &cache);
            ADD_FAILURE() << "a cut CopyQM image opened";
        } catch (const DosError& e) {
            EXPECT_EQ(e.number, dos_error::diskNotReady);
            EXPECT_EQ(e.detail, "a CopyQM image too damaged to decode");
        }
        EXPECT_EQ(cache.find(statOf(cut)), nullptr);
    }
}

// The states of this process's children ('Z' a zombie), from /proc.
std::vector<char> childStates() {
    std::vector<char> states;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t afterName = stat.rfind(')');
        char state = 0;
        long parent = 0;
        if (afterName != std::string::npos &&
            std::sscanf(stat.c_str() + afterName + 1, " %c %ld", &state, &parent) == 2 &&
            parent == ::getpid())
            states.push_back(state);
    }
    return states;
}

// A Read of an archival image, whose decoding goes on after the Read, while the decoded image
// stays for the next Read: the decoding process is reaped as soon as it ends, not at that Read.
TEST(DecodedImageCache, TheDecodingProcessIsReapedWhenItEndsWhileTheImageIsKept) {
    TempDir dir;
    const std::string imd = converted(makeDisk(dir, "disk.img", "REAPED", "r"), "imd", dir / "disk.imd");
    ASSERT_TRUE(childStates().empty());
    DecodedImageCache cache(aMinuteAhead);
    EXPECT_EQ(rootOf(*openDrive(imd, &cache))[0], "REAPED");
    ASSERT_NE(cache.find(statOf(imd)), nullptr);
    // The decoding of the data area takes a moment; its time limit is 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    std::vector<char> children = childStates();
    while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        children = childStates();
    }
    EXPECT_EQ(children, std::vector<char>{}) << "a child is left (Z: a zombie)";
    EXPECT_EQ(contentOf(*openDrive(imd, &cache), {"SUB", "INNER.TXT"}), "inside REAPED");
}

// gzip's own output for content, as bytes.
std::string gzipped(const TempDir& dir, const std::string& content) {
    writeFile(dir / "content", content);
    mustRun({"gzip", "-f", "-n", dir / "content"});
    return readFile(dir / "content.gz");
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Gunzip, MembersAreJoinedAndDamageOrExcessIsRefused) {
    TempDir dir;
    const std::string large(300000, 'L');
    const std::string one = gzipped(dir, large);
    const std::string two = gzipped(dir, "and a short second member");
    struct Case {
        const char* what;
        std::string compressed;
        std::string content;  // "" when refused
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"one member", one, large, ""},
        // The size in the last trailer is the second member's alone.
        {"two members, as cat writes them", one + two, large + "and a short second member", ""},
        {"padding after the last member", one + std::string(512, '\0'), large, ""},
        {"cut short", one.substr(0, one.size() - 9), "", "a damaged gzip-compressed image"},
        {"a trailer that does not match", one.substr(0, one.size() - 1) + "\x7f", "",
         "a damaged gzip-compressed image"},
        {"more than a diskette holds", gzipped(dir, std::string(400001, 'x')), "",
         "a gzip-compressed file too large for a diskette image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const std::vector<std::uint8_t> content = gunzip(bytesOf(c.compressed), 400000);
            EXPECT_EQ(std::string(content.begin(), content.end()), c.content);
        } catch (const DosError& e) {
            EXPECT_EQ(e.number, dos_error::diskNotReady);
            EXPECT_EQ(e.detail, c.reason);
        }
    }
}

}  // namespace
}  // namespace qm
