// The files' fingerprints of a disk's tree: SHA-256 of every file as sha256sum gives it for the
// file mcopy copies out, fragmented files among them; sectors that cannot be read, from a byte
// source whose reads fail there and from ImageDisk files whose sector records say so, read
// through libdsk: the file is unreadable from the right byte, and the walk goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drive_source.h"
#include "platform/fat_tree.h"
#include "support/fat_test_image.h"
#include "tree_test_support.h"

namespace qm {
namespace {

using test::clustersOf;
using test::entryAt;
using test::FatTestImage;
using test::mustRun;
using test::readFile;
using test::TempDir;
using test::TestSectors;
using test::writeFile;

std::string randomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The SHA-256 of the file at this 8.3 path, as sha256sum gives it for the copy mcopy makes.
std::string sha256sumOf(const TempDir& dir, const std::string& image, const std::string& path) {
    std::string mtoolsPath = path;
    std::replace(mtoolsPath.begin(), mtoolsPath.end(), '\\', '/');
    const std::string copy = dir / "copied.out";
    mustRun({"mcopy", "-o", "-n", "-i", image, "::" + mtoolsPath, copy});
    return mustRun({"sha256sum", copy}).substr(0, 64);
}

// Files of 0, 1, 511, 512 and 513 bytes, several clusters, and fragmented ones: the gaps left by
// deleted files are filled by a large file that follows them across the disk.
void fillFiles(FatTestImage& image) {
    image.addDirectory("Folder One");
    image.addDirectory("Folder One/Second Level");
    image.addFile("EMPTY.TXT", "");
    image.addFile("ONE.TXT", "1");
    image.addFile("Folder One/sector less one.bin", randomBytes(511, 1));
    image.addFile("Folder One/SECTOR.BIN", randomBytes(512, 2));
    image.addFile("Folder One/Second Level/sector and one.bin", randomBytes(513, 3));
    for (int i = 0; i < 8; ++i) image.addFile("GAP" + std::to_string(i) + ".TMP", randomBytes(3000, 10 + i));
    for (int i = 0; i < 8; i += 2) image.remove("GAP" + std::to_string(i) + ".TMP");
    image.addFile("Folder One/Second Level/fragmented file.dat", randomBytes(40000, 4));
}

struct Format {
    const char* name;
    int kilobytes;
    std::vector<std::string> options;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class FingerprintsOfFormats : public testing::TestWithParam<Format> {};

TEST_P(FingerprintsOfFormats, AreTheSha256OfTheFilesMcopyCopiesOut) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", GetParam().kilobytes, GetParam().options);
    fillFiles(image);
    const std::vector<std::uint32_t> fragmented =
        clustersOf(image.path(), "Folder One/Second Level/fragmented file.dat");
    ASSERT_NE(std::adjacent_find(fragmented.begin(), fragmented.end(),
                                 [](auto a, auto b) { return b != a + 1; }),
              fragmented.end());
    const DiskTree tree = openDrive(image.path())->readTree({true});

    EXPECT_TRUE(tree.checksums);
    EXPECT_TRUE(tree.damage.empty());
    EXPECT_EQ(tree.unreadableFiles, 0u);
    int files = 0;
    for (const DiskTreeEntry& e : tree.entries) {
        if (e.attributes & 0x10) {
            EXPECT_EQ(e.sha256, "") << e.path;
            continue;
        }
        EXPECT_EQ(e.sha256, sha256sumOf(dir, image.path(), e.path)) << e.longPath;
        ++files;
    }
    EXPECT_EQ(files, 10);
    EXPECT_EQ(entryAt(tree, "\\EMPTY.TXT").sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Without asking, no data is read and no fingerprint given.
    for (const DiskTreeEntry& e : openDrive(image.path())->readTree({}).entries)
        EXPECT_EQ(e.sha256, "") << e.path;
}

INSTANTIATE_TEST_SUITE_P(Formats, FingerprintsOfFormats,
                         testing::Values(Format{"FAT12", 1440, {}},
                                         Format{"FAT16", 16384, {"-F", "16"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fingerprints, ASectorThatCannotBeReadMakesItsFileUnreadableFromItsFirstByte) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 16384, {"-F", "16"});  // clusters of four sectors
    fillFiles(image);
    const std::string fragmentedPath = "Folder One/Second Level/fragmented file.dat";
    const std::vector<std::uint32_t> fragmented = clustersOf(image.path(), fragmentedPath);
    const std::vector<std::uint32_t> sector = clustersOf(image.path(), "Folder One/SECTOR.BIN");
    const std::vector<std::uint8_t> bytes = image.bytes();
    const FatGeometry g = test::geometryOf(bytes);
    ASSERT_EQ(g.sectorsPerCluster, 4);
    auto sectorOf = [&](std::uint32_t cluster, unsigned within) {
        return test::clusterStart(g, cluster) / 512 + within;
    };
    struct Case {
        std::set<std::uint64_t> failing;
        std::uint64_t fragmentedFrom;  // of the fragmented file; the others read
    };
    const std::vector<Case> cases{
        {{sectorOf(fragmented[0], 0)}, 0},
        {{sectorOf(fragmented[3], 2)}, 3 * 2048 + 2 * 512},
        {{sectorOf(fragmented[5], 3), sectorOf(fragmented[9], 0)}, 5 * 2048 + 3 * 512},
        {{sectorOf(fragmented.back(), 1)}, (fragmented.size() - 1) * 2048 + 512},
    };
    MemoryByteSource sound(bytes);
    FatImage soundImage(sound);
    const DiskTree whole = readFatTree(soundImage, {true});
    for (const Case& c : cases) {
        TestSectors source(bytes, c.failing);
        FatImage fat(source);
        const DiskTree tree = readFatTree(fat, {true});
        const DiskTreeEntry& broken = entryAt(tree, "\\FOLDER~1\\SECOND~1\\FRAGME~1.DAT");
        EXPECT_EQ(broken.unreadableFrom, c.fragmentedFrom);
        EXPECT_EQ(broken.sha256, "");
        EXPECT_EQ(tree.unreadableFiles, 1u);
        EXPECT_TRUE(tree.damage.empty());
        for (std::size_t i = 0; i < tree.entries.size(); ++i) {
            if (&tree.entries[i] == &broken) continue;
            EXPECT_EQ(tree.entries[i].sha256, whole.entries[i].sha256) << tree.entries[i].path;
        }
    }
    // A sector past a file's end, in its last cluster, is not the file's.
    TestSectors beyond(bytes, {sectorOf(sector[0], 1)});
    FatImage fat(beyond);
    EXPECT_EQ(readFatTree(fat, {true}).unreadableFiles, 0u);
}

// An ImageDisk file rewritten with some sector records changed to another type: 0 "data
// unavailable", 5 to 8 "data error" (compressed or not, deleted data or not).
class ImdFile {
public:
    explicit ImdFile(const std::string& bytes) : bytes_(bytes) {
        std::size_t at = bytes_.find('\x1A');
        if (bytes_.rfind("IMD ", 0) != 0 || at == std::string::npos)
            throw std::runtime_error("not an IMD file");
        header_ = bytes_.substr(0, at + 1);
        for (++at; at < bytes_.size();) at = readTrack(at);
    }

    // Sector sectorId (from 1) of cylinder and head gets record type.
    void setRecord(unsigned cylinder, unsigned head, unsigned sectorId, std::uint8_t type) {
        for (Track& t : tracks_) {
            if (t.cylinder != cylinder || (t.head & 0x3F) != head) continue;
            for (Record& r : t.records) {
                if (r.id != sectorId) continue;
                const std::string data = r.type % 2 == 1 ? r.data : std::string(t.sectorBytes, r.data[0]);
                r.type = type;
                r.data = type == 0 ? "" : type % 2 == 1 ? data : data.substr(0, 1);
                return;
            }
        }
        throw std::runtime_error("no such sector in the IMD file");
    }

    std::string bytes() const {
        std::string out = header_;
        for (const Track& t : tracks_) {
            out += t.head_;
            for (const Record& r : t.records) out += static_cast<char>(r.type) + r.data;
        }
        return out;
    }

private:
    struct Record {
        unsigned id = 0;
        std::uint8_t type = 0;
        std::string data;
    };
    struct Track {
        unsigned cylinder = 0;
        unsigned head = 0;
        std::size_t sectorBytes = 0;
        std::string head_;  // the track's header and maps, as they were
        std::vector<Record> records;
    };

    std::size_t readTrack(std::size_t at) {
        Track t;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_.at(i)); };
        t.cylinder = byte(at + 1);
        t.head = byte(at + 2);
        const unsigned count = byte(at + 3);
        t.sectorBytes = std::size_t{128} << byte(at + 4);
        std::size_t maps = 5 + count;
        if (t.head & 0x80) maps += count;
        if (t.head & 0x40) maps += count;
        t.head_ = bytes_.substr(at, maps);
        for (unsigned s = 0; s < count; ++s) t.records.push_back({byte(at + 5 + s), 0, {}});
        at += maps;
        for (Record& r : t.records) {
            r.type = byte(at++);
            const std::size_t length = r.type == 0 ? 0 : r.type % 2 == 1 ? t.sectorBytes : 1;
            r.data = bytes_.substr(at, length);
            at += length;
        }
        tracks_.push_back(std::move(t));
        return at;
    }

    std::string bytes_;
    std::string header_;
    std::vector<Track> tracks_;
};

TEST(Fingerprints, AnImageDiskFileWhoseRecordsSayDataUnavailableOrDataErrorReadsUpToThem) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440, {"-n", "ARCHIVE"});
    image.addFile("FIRST.TXT", "the first file");
    image.addDirectory("SUB");
    const std::vector<std::uint8_t> types{0, 5, 6, 7, 8};
    for (std::uint8_t type : types)
        image.addFile("SUB/TYPE" + std::to_string(type) + ".DAT", randomBytes(5000, type));
    image.addFile("LAST.TXT", randomBytes(2000, 99));
    const std::string imdPath = dir / "disk.imd";
    mustRun({"dsktrans", "-otype", "imd", image.path(), imdPath});

    // Each file gets its bad record in another sector of its own: type 0 in its first, 5 in its
    // second, and so on. 1.44 MB: 18 sectors a track, two heads, sectors numbered from 1.
    ImdFile imd(readFile(imdPath));
    std::map<std::string, std::uint64_t> expected;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string name = "SUB/TYPE" + std::to_string(types[i]) + ".DAT";
        const std::uint32_t cluster = clustersOf(image.path(), name).at(i);
        const std::uint64_t lba = test::clusterStart(test::geometryOf(image.bytes()), cluster) / 512;
        imd.setRecord(static_cast<unsigned>(lba / 36), static_cast<unsigned>(lba / 18 % 2),
                      static_cast<unsigned>(lba % 18 + 1), types[i]);
        expected["\\SUB\\TYPE" + std::to_string(types[i]) + ".DAT"] = i * 512;
    }
    writeFile(imdPath, imd.bytes());

    const DiskTree tree = openDrive(imdPath)->readTree({true});
    for (const auto& [path, from] : expected) {
        EXPECT_EQ(entryAt(tree, path).unreadableFrom, from) << path;
        EXPECT_EQ(entryAt(tree, path).sha256, "") << path;
    }
    EXPECT_EQ(tree.unreadableFiles, types.size());
    EXPECT_EQ(entryAt(tree, "\\FIRST.TXT").sha256, sha256sumOf(dir, image.path(), "FIRST.TXT"));
    EXPECT_EQ(entryAt(tree, "\\LAST.TXT").sha256, sha256sumOf(dir, image.path(), "LAST.TXT"));
    EXPECT_TRUE(tree.damage.empty());
    // The tree without fingerprints reads no data and finds nothing wrong.
    EXPECT_EQ(openDrive(imdPath)->readTree({}).unreadableFiles, 0u);
}

}  // namespace
}  // namespace qm
