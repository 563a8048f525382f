// The whole tree of FAT images made by mkfs.fat and mtools, set beside what `mdir -/ -a` lists of
// them, on FAT12 and FAT16; then the same images with their directories and FAT damaged byte by
// byte: every kind of damage is recorded where it is, and the walk goes on past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/drive_source.h"
#include "platform/fat_tree.h"
#include "platform/linux_dos.h"
#include "support/fat_test_image.h"
#include "tree_test_support.h"

namespace qm {
namespace {

using test::clustersOf;
using test::damageOf;
using test::entryAt;
using test::entryOffset;
using test::FatTestImage;
using test::mdirTreeRows;
using test::setFatEntry;
using test::setFirstCluster;
using test::TempDir;
using test::TestSectors;
using test::treeRows;

// One parameter of the suite below. The name becomes the suffix of the test's name, where gtest
// takes only letters, digits and underscores. Size and options go to mkfs.fat unchanged.
struct Format {
    const char* name;
    int kilobytes;
    std::vector<std::string> options;
};

// The options are separate arguments, "-F" and then "16", because no shell splits them. The floppy
// size gets no option, which leaves the FAT type to mkfs.fat.
const std::vector<Format> kFormats{{"FAT12", 1440, {}}, {"FAT16", 16384, {"-F", "16"}}};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Format.
// Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// Three folder levels; long names of 1, 13, 14 and 26 characters; a name of small letters (the
// 8.3 entry's case bits); a folder of more entries than a cluster holds, so that long names run
// from one cluster into the next; read-only and hidden files.
void fillThreeLevels(FatTestImage& image) {
    // A folder is made before anything is put into it, so the order of these calls matters.
    image.addDirectory("GAMES");
    image.addDirectory("GAMES/DOOM");
    image.addDirectory("GAMES/DOOM/Saved Games");
    // 70000 bytes make a chain of many clusters: 137 of 512 bytes, or 35 of 2048. The times given
    // here have even seconds because FAT stores seconds in steps of two.
    image.addFile("GAMES/DOOM/DOOM.WAD", std::string(70000, 'w'), "1994-12-10 13:07:00");
    image.addFile("GAMES/DOOM/Saved Games/slot one.sav", "saved", "1995-01-02 03:04:06");
    image.addFile("GAMES/README.TXT", "read me", "1993-06-30 23:59:58");
    image.addFile("+", "one character", "1996-02-29 12:00:00");
    image.addFile("abcdefghijklm", "thirteen");
    image.addFile("GAMES/abcdefghijklmn", "fourteen");
    image.addFile("GAMES/DOOM/abcdefghijklmnopqrstuvwxyz", "twenty-six");
    image.addFile("Quarterly report 1996.doc", std::string(3000, 'q'));
    image.addFile("a", "small letters");
    image.addFile("ReadMe.txt", "mixed case");
    image.addDirectory("Many Files");
    // An entry here takes two long name slots and an 8.3 entry. After "." and ".." that is 2 + 40
    // * 3 = 122 entries. With 16 to a cluster the fifth file has its slots at 14 and 15 and its
    // 8.3 entry at 16, in the next cluster; with 64 to a cluster the same happens to the 21st, at
    // 62 to 64.
    for (int i = 1; i <= 40; ++i)
        image.addFile("Many Files/entry number " + std::to_string(i) + ".txt", std::to_string(i));
    image.setAttributes("GAMES/DOOM/DOOM.WAD", "+r");
    image.setAttributes("GAMES/README.TXT", "+h");
    // The label is an entry of the root directory too, so the walk has to leave it out of the
    // tree.
    image.setLabel("TREE");
}

// The source and the image end with this call while callers go on using the tree, so a DiskTree
// must hold its own data and not refer back to either.
DiskTree treeOf(const std::vector<std::uint8_t>& bytes, TreeOptions options = {}) {
    MemoryByteSource source(bytes);
    FatImage image(source);
    return readFatTree(image, options);
}

// Searches by long path, where entryAt is given the path of 8.3 names. The reference points into
// the tree passed in, so never pass a temporary. A missing path throws, which fails the test with
// the path in its message.
const DiskTreeEntry& entryWithLongPath(const DiskTree& tree, const std::string& longPath) {
    for (const DiskTreeEntry& e : tree.entries) {
        if (e.longPath == longPath) return e;
    }
    throw std::runtime_error("no entry " + longPath);
}

class TreeOfFormats : public testing::TestWithParam<Format> {};

TEST_P(TreeOfFormats, EveryFileAndFolderAsMdirListsThem) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", GetParam().kilobytes, GetParam().options);
    fillThreeLevels(image);
    const DiskTree tree = treeOf(image.bytes());

    // mdir reads the file on disk and treeOf a copy of its bytes, so the comparison holds only
    // while both are the same. Tests that damage the copy call writeBytes before they ask mdir.
    EXPECT_EQ(treeRows(tree), mdirTreeRows(image.path()));
    EXPECT_TRUE(tree.damage.empty()) << testing::PrintToString(damageOf(tree));
    EXPECT_EQ(tree.entries.size(), 54u);  // 14 and the 40 of Many Files; no label, "." or ".."

    // A slot holds 13 characters. Names of 13 and 26 fill their slots exactly, with no terminator
    // to stop at, while 14 puts a single character into a second slot. The name "a" must come back
    // in small letters.
    const std::map<std::string, std::string> longNames{
        {"\\+", "+"},
        {"\\abcdefghijklm", "abcdefghijklm"},
        {"\\GAMES\\abcdefghijklmn", "abcdefghijklmn"},
        {"\\GAMES\\DOOM\\abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
        {"\\GAMES\\DOOM\\Saved Games\\slot one.sav", "slot one.sav"},
        {"\\Many Files\\entry number 40.txt", "entry number 40.txt"},
        {"\\a", "a"},
        {"\\ReadMe.txt", "ReadMe.txt"},
    };
    for (const auto& [longPath, longName] : longNames)
        EXPECT_EQ(entryWithLongPath(tree, longPath).longName, longName) << longPath;
    const DiskTreeEntry& wad = entryAt(tree, "\\GAMES\\DOOM\\DOOM.WAD");
    // A name that is plain 8.3 in capitals leaves longName empty; the short name is not copied
    // into it.
    EXPECT_EQ(wad.longName, "");
    EXPECT_EQ(wad.size, 70000u);
    // Only the bit in question is compared (01h read-only, 02h hidden), since a file can carry
    // others such as archive.
    EXPECT_EQ(wad.attributes & 0x01, 0x01);
    EXPECT_EQ(entryAt(tree, "\\GAMES\\README.TXT").attributes & 0x02, 0x02);
    EXPECT_EQ(entryAt(tree, "\\README.TXT").longName, "ReadMe.txt");

    // Each folder comes before what it holds, and each entry's path is its folder's and its name.
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        // The parent is an index into the same list, negative for the root directory. The
        // assertion comes before the lookup because it keeps the index below i, and it compares as
        // signed so that a negative parent passes.
        const DiskTreeEntry& e = tree.entries[i];
        ASSERT_LT(e.parent, static_cast<std::int32_t>(i));
        const std::string folder = e.parent < 0 ? "" : tree.entries[e.parent].path;
        EXPECT_EQ(e.path, folder + "\\" + e.shortName);
        if (e.parent >= 0) {
            EXPECT_EQ(tree.entries[e.parent].attributes & 0x10, 0x10);
        }
    }
}

// TestSectors counts the bytes and the reads of each sector. The expected total is worked out from
// the geometry and from the cluster chains that mtools reports, not from what the reader says
// about itself.
TEST_P(TreeOfFormats, EachSectorIsReadOnceAndNoMoreThanTheFloor) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", GetParam().kilobytes, GetParam().options);
    fillThreeLevels(image);
    TestSectors plain(image.bytes());
    FatImage fat(plain);
    const FatGeometry& g = fat.geometry();
    const DiskTree tree = readFatTree(fat, {});

    // The floor: the boot sector's BPB, one FAT, the root directory, each folder's clusters.
    std::uint64_t folderClusters = 0;
    // Counted in sectors, rounded up per file: 70000 bytes are 137 sectors of 512, and an empty
    // file adds none.
    std::uint64_t dataSectors = 0;
    for (const DiskTreeEntry& e : tree.entries) {
        // mtools wants the path without the leading backslash and with forward slashes, so
        // \GAMES\DOOM becomes GAMES/DOOM.
        std::string mtoolsPath = e.path.substr(1);
        std::replace(mtoolsPath.begin(), mtoolsPath.end(), '\\', '/');
        if (e.attributes & 0x10)
            folderClusters += clustersOf(image.path(), mtoolsPath).size();
        else
            dataSectors += (e.size + g.bytesPerSector - 1) / g.bytesPerSector;
    }
    // Clusters are numbered from 2, and the FAT has two reserved entries before the first of them.
    const std::uint64_t entries = std::uint64_t{g.clusterCount} + 2;
    // A FAT12 entry takes one and a half bytes, rounded up at the end: 2847 clusters give 2849
    // entries and (2849 * 3 + 1) / 2 = 4274 bytes. FAT16 takes two bytes an entry.
    const std::uint64_t fatBytes = g.type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    const std::uint64_t floor =
        64 + fatBytes + std::uint64_t{g.rootEntries} * 32 + folderClusters * g.clusterBytes();
    // Equality, not an upper limit: 64 bytes of the boot sector, one FAT up to its last entry in
    // use without the rest of its sector, 32 bytes per root entry, and whole clusters for the
    // folders. Reading the second FAT, or a folder twice, would break it.
    EXPECT_EQ(plain.bytesRead(), floor);
    for (const auto& [sector, reads] : plain.readsPerSector()) EXPECT_EQ(reads, 1) << sector;

    // With fingerprints, each data sector of every file once more.
    TestSectors checked(image.bytes());
    // A new image over a new source, so that nothing loaded for the first walk is missing from
    // this count.
    FatImage again(checked);
    (void)readFatTree(again, {true});
    // Files are read up to their last sector, not to the end of the last cluster. The 13 bytes of
    // "+" cost one sector even where a cluster has four.
    EXPECT_EQ(checked.bytesRead(), floor + dataSectors * g.bytesPerSector);
    for (const auto& [sector, reads] : checked.readsPerSector()) EXPECT_EQ(reads, 1) << sector;
}

INSTANTIATE_TEST_SUITE_P(Formats, TreeOfFormats, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A long name that cannot be relied on costs only the name: the file stays in the tree under its
// 8.3 name, with longName empty.
TEST(FatTree, BrokenLongNamesAreIgnoredAsMdirIgnoresThem) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    image.addFile("abcdefghijklmnopqrstuvwxyz", "checksum");
    image.addFile("Quarterly report 1996.doc", "deleted slot");
    image.addFile("deleted long name.txt", "gone");
    image.addFile("kept long name.txt", "kept");
    // Removed only after the next file was added, so its deleted entries lie between live ones.
    // The slots left there must not be joined to the name that follows.
    image.remove("deleted long name.txt");
    // The edits below work on 32-byte entries found by their 11-byte padded name. Offset 7 is the
    // digit after the tilde, and 64 bytes back is two entries earlier.
    std::vector<std::uint8_t> bytes = image.bytes();
    // Another 8.3 name under the slots: their checksum no longer matches.
    bytes[entryOffset(bytes, 0, "ABCDEF~1   ") + 7] = '9';
    // The slot marked 40h (two before the 8.3 entry) deleted: the long name is incomplete.
    bytes[entryOffset(bytes, 0, "QUARTE~1DOC") - 64] = 0xE5;
    // Puts the damaged bytes where mdir and openDrive read them; without this they would see the
    // undamaged disk.
    image.writeBytes(bytes);

    const DiskTree tree = treeOf(bytes);
    EXPECT_EQ(treeRows(tree), mdirTreeRows(image.path()));
    EXPECT_EQ(entryAt(tree, "\\ABCDEF~9").longName, "");
    EXPECT_EQ(entryAt(tree, "\\QUARTE~1.DOC").longName, "");
    EXPECT_EQ(entryAt(tree, "\\KEPTLO~1.TXT").longName, "kept long name.txt");
    EXPECT_EQ(tree.entries.size(), 3u);

    // The root listing of the label is as it was: 8.3 names, no slots.
    std::vector<std::string> root;
    for (const DriveEntry& e : openDrive(image.path())->listDirectory({}))
        root.push_back(fcbDisplayName(e.dosName));
    EXPECT_EQ(root, (std::vector<std::string>{"ABCDEF~9", "QUARTE~1.DOC", "KEPTLO~1.TXT"}));
}

TEST(FatTree, AFolderWhoseChainLoopsIsReadOnceAndTheWalkGoesOn) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    image.addDirectory("LOOP");
    // Again three entries a file, 122 with "." and "..". At 16 to a cluster the chain has eight
    // clusters, and the last one keeps six zero entries.
    for (int i = 1; i <= 40; ++i)
        image.addFile("LOOP/file number " + std::to_string(i) + ".txt", std::to_string(i));
    image.addDirectory("AFTER");
    image.addFile("AFTER/LAST.TXT", "last");
    // The chain is taken from the image file, which stays undamaged here: the loop is made only in
    // the copy in memory.
    const std::vector<std::uint32_t> chain = clustersOf(image.path(), "LOOP");
    ASSERT_GE(chain.size(), 3u);
    std::vector<std::uint8_t> bytes = image.bytes();
    setFatEntry(bytes, chain.back(), chain.front());
    // No end entry in the last cluster: the directory goes on along its chain.
    const FatGeometry g = test::geometryOf(bytes);
    // A zero first byte would end the folder before the reader ever followed the looping link. E5h
    // marks a deleted entry, which is skipped, so the reader gets to the end of the cluster and
    // asks the FAT for the next one.
    for (std::uint64_t at = test::clusterStart(g, chain.back()), end = at + g.clusterBytes();
         at < end; at += 32) {
        if (bytes[at] == 0) bytes[at] = 0xE5;
    }

    TestSectors source(bytes);
    FatImage fat(source);
    const DiskTree tree = readFatTree(fat, {true});
    // An assertion, because the next check takes the first damage record and would index an empty
    // list.
    ASSERT_EQ(damageOf(tree), std::vector<std::string>{"\\LOOP: chain loop"});
    EXPECT_EQ(tree.damage[0].what, "its cluster chain loops back from cluster " +
                                       std::to_string(chain.back()) + " to cluster " +
                                       std::to_string(chain.front()));
    const auto inLoop = std::count_if(tree.entries.begin(), tree.entries.end(), [](auto& e) {
        return e.path.rfind("\\LOOP\\", 0) == 0;
    });
    // Exactly 40: a reader that went round the loop would list files twice, and one that dropped
    // the folder on finding the loop would list none.
    EXPECT_EQ(inLoop, 40);
    EXPECT_FALSE(entryAt(tree, "\\AFTER\\LAST.TXT").sha256.empty());
    for (const auto& [sector, reads] : source.readsPerSector()) EXPECT_EQ(reads, 1) << sector;
}

TEST(FatTree, AnEndEntryEndsAFolderAndTheRestOfItsChainIsNotRead) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    image.addDirectory("SUB");
    // These names are plain 8.3 in capitals and need no slots, so a file is exactly one entry.
    for (int i = 1; i <= 40; ++i) image.addFile("SUB/F" + std::to_string(i) + ".TXT", "x");
    const std::vector<std::uint32_t> chain = clustersOf(image.path(), "SUB");
    ASSERT_EQ(chain.size(), 3u);  // ".", "..", 40 files: 42 entries of 16 to a cluster
    std::vector<std::uint8_t> bytes = image.bytes();
    const FatGeometry g = test::geometryOf(bytes);
    // The entry of F20 (the fifth of the second cluster) ends the directory now.
    bytes[test::clusterStart(g, chain[1]) + 4 * 32] = 0x00;
    image.writeBytes(bytes);

    TestSectors source(bytes);
    FatImage fat(source);
    const DiskTree tree = readFatTree(fat, {});
    EXPECT_EQ(treeRows(tree), mdirTreeRows(image.path()));
    // SUB itself and F1 to F18: fourteen in the first cluster after "." and "..", then four in the
    // second before the zeroed entry.
    EXPECT_EQ(tree.entries.size(), 1u + 18);
    EXPECT_TRUE(tree.damage.empty());
    // The map has a key only for sectors that were read, so count tells whether the sector was
    // touched, not how often. The second cluster was needed, the third was not.
    EXPECT_EQ(source.readsPerSector().count(test::clusterStart(g, chain[1]) / 512), 1u);
    EXPECT_EQ(source.readsPerSector().count(test::clusterStart(g, chain[2]) / 512), 0u);
}

// A folder that points to one it lies in, or to the root, would make the walk endless. One that
// points to a folder elsewhere would list the same files twice, and is reported as cross-linked
// instead.
TEST(FatTree, FoldersThatPointToTheRootOrTheirOwnParentsAreLoops) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    image.addDirectory("GAMES");
    image.addDirectory("GAMES/DOOM");
    image.addFile("GAMES/DOOM/DOOM.WAD", "wad");
    image.addDirectory("GAMES/DOOM/BACK");
    image.addDirectory("GAMES/SELF");
    image.addDirectory("GAMES/ROOT");
    image.addDirectory("TWIN");
    image.addFile("LAST.TXT", "last");
    const std::uint32_t games = clustersOf(image.path(), "GAMES").front();
    const std::uint32_t doom = clustersOf(image.path(), "GAMES/DOOM").front();
    std::vector<std::uint8_t> bytes = image.bytes();
    // The second argument of entryOffset is the first cluster of the folder that holds the entry,
    // 0 for the root directory. The first cluster in an entry is a 16-bit field here, hence the
    // casts.
    setFirstCluster(bytes, entryOffset(bytes, doom, "BACK       "), static_cast<std::uint16_t>(games));
    setFirstCluster(bytes, entryOffset(bytes, games, "SELF       "), static_cast<std::uint16_t>(games));
    // Cluster 0 in a folder entry stands for the root directory, which has no cluster number on
    // FAT12 and FAT16.
    setFirstCluster(bytes, entryOffset(bytes, games, "ROOT       "), 0);
    setFirstCluster(bytes, entryOffset(bytes, 0, "TWIN       "), static_cast<std::uint16_t>(doom));

    const DiskTree tree = treeOf(bytes);
    // The order is that of a depth-first walk: BACK, inside DOOM, comes before SELF and ROOT
    // beside DOOM. GAMES is finished before TWIN, so DOOM already holds the cluster and TWIN is
    // the one reported.
    EXPECT_EQ(damageOf(tree), (std::vector<std::string>{
                                  "\\GAMES\\DOOM\\BACK: folder loop",
                                  "\\GAMES\\SELF: folder loop",
                                  "\\GAMES\\ROOT: folder loop",
                                  "\\TWIN: cross-linked",
                              }));
    EXPECT_EQ(tree.damage[0].what, "it points to \\GAMES, a folder it lies in");
    EXPECT_EQ(tree.damage[2].what, "it points to the root directory");
    EXPECT_EQ(tree.damage[3].what, "its first cluster, " + std::to_string(doom) +
                                       ", is held by \\GAMES\\DOOM");
    EXPECT_EQ(entryAt(tree, "\\GAMES\\DOOM\\DOOM.WAD").size, 3u);
    EXPECT_EQ(entryAt(tree, "\\LAST.TXT").size, 4u);
    // GAMES, DOOM, DOOM.WAD, BACK, SELF, ROOT, TWIN and LAST.TXT: a damaged folder is still
    // listed, only not entered.
    EXPECT_EQ(tree.entries.size(), 8u);
}

struct MarkCase {
    const char* name;
    int kilobytes;
    std::vector<std::string> options;
    std::uint32_t reserved;  // a FAT value that is neither a cluster nor an end mark
    // The mark that properly ends a chain; the test writes it too early to cut a file short.
    std::uint32_t end;
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class ClusterDamage : public testing::TestWithParam<MarkCase> {};

// The files are made in whole clusters so that the break falls on a known byte, whatever the
// cluster size. The chains are read from the sound image first, and the damage is then done to a
// copy.
TEST_P(ClusterDamage, ChainsThatLeaveTheDataAreaEndEarlyOrLoopMakeFilesUnreadableFromThere) {
    const MarkCase& c = GetParam();
    TempDir dir;
    FatTestImage image(dir, "disk.img", c.kilobytes, c.options);
    image.addFile("BADSTART.TXT", "start");
    image.addDirectory("BADDIR");
    image.addDirectory("BIGDIR");
    for (int i = 1; i <= 200; ++i)
        image.addFile("BIGDIR/F" + std::to_string(i) + ".TXT", std::to_string(i));
    const std::uint64_t cluster = test::geometryOf(image.bytes()).clusterBytes();
    image.addFile("SHORT.DAT", std::string(3 * cluster, 's'));
    image.addFile("FREE.DAT", std::string(2 * cluster, 'f'));
    image.addFile("LOOPED.DAT", std::string(4 * cluster, 'l'));
    // One byte into a third cluster: a sound chain whose last cluster is nearly empty must not be
    // taken for damage.
    image.addFile("GOOD.DAT", std::string(2 * cluster + 1, 'g'));
    const auto chainOf = [&](const char* path) { return clustersOf(image.path(), path); };
    const std::vector<std::uint32_t> big = chainOf("BIGDIR"), shortChain = chainOf("SHORT.DAT"),
                                      freeChain = chainOf("FREE.DAT"), looped = chainOf("LOOPED.DAT");
    ASSERT_GE(big.size(), 2u);
    std::vector<std::uint8_t> bytes = image.bytes();
    const FatGeometry g = test::geometryOf(bytes);
    setFirstCluster(bytes, entryOffset(bytes, 0, "BADSTARTTXT"),
                    static_cast<std::uint16_t>(g.clusterCount + 12));
    // Clusters run from 2 to clusterCount + 1, so this is the first number past the data area, the
    // edge of the range check. The file above starts well beyond it.
    setFirstCluster(bytes, entryOffset(bytes, 0, "BADDIR     "),
                    static_cast<std::uint16_t>(g.clusterCount + 2));
    setFatEntry(bytes, big[0], c.reserved);
    // Two clusters remain where the size in the entry calls for three.
    setFatEntry(bytes, shortChain[1], c.end);
    setFatEntry(bytes, freeChain[0], 0);
    // The third of four clusters leads back to the first, so three clusters can be read before the
    // loop.
    setFatEntry(bytes, looped[2], looped[0]);

    const DiskTree tree = treeOf(bytes, {true});
    // Files and folders share one list, in directory order. A link to a free cluster has the same
    // kind as one out of range; only its text tells them apart.
    EXPECT_EQ(damageOf(tree), (std::vector<std::string>{
                                  "\\BADSTART.TXT: cluster out of range",
                                  "\\BADDIR: cluster out of range",
                                  "\\BIGDIR: cluster out of range",
                                  "\\SHORT.DAT: chain too short",
                                  "\\FREE.DAT: cluster out of range",
                                  "\\LOOPED.DAT: chain loop",
                              }));
    EXPECT_EQ(tree.damage[2].what, "its cluster chain leads from cluster " +
                                       std::to_string(big[0]) + " to cluster " +
                                       std::to_string(c.reserved) + ", outside the data area");
    EXPECT_EQ(tree.damage[4].what, "its cluster chain leads from cluster " +
                                       std::to_string(freeChain[0]) + " to a free cluster");
    // The offset is the number of clusters reached times the cluster size. With 512 bytes to a
    // cluster LOOPED.DAT is unreadable from 1536.
    const std::map<std::string, std::uint64_t> unreadable{{"\\BADSTART.TXT", 0},
                                                          {"\\SHORT.DAT", 2 * cluster},
                                                          {"\\FREE.DAT", cluster},
                                                          {"\\LOOPED.DAT", 3 * cluster}};
    for (const auto& [path, from] : unreadable) {
        EXPECT_EQ(entryAt(tree, path).unreadableFrom, from) << path;
        // A file that cannot be read to its end gets no fingerprint at all, not one of the part
        // that was readable.
        EXPECT_EQ(entryAt(tree, path).sha256, "") << path;
    }
    // Only files count here; the damaged folders BADDIR and BIGDIR do not.
    EXPECT_EQ(tree.unreadableFiles, 4u);
    EXPECT_EQ(entryAt(tree, "\\GOOD.DAT").unreadableFrom, std::nullopt);
    EXPECT_EQ(entryAt(tree, "\\GOOD.DAT").sha256.size(), 64u);
    // The entries of the cluster before the break are listed.
    const auto inBig = std::count_if(tree.entries.begin(), tree.entries.end(), [](auto& e) {
        return e.path.rfind("\\BIGDIR\\", 0) == 0;
    });
    // One cluster of entries less "." and "..": 512 / 32 - 2 = 14, or 2048 / 32 - 2 = 62.
    EXPECT_EQ(static_cast<std::uint64_t>(inBig), cluster / 32 - 2);
    // Without fingerprints the broken chains are found all the same, from the FAT alone.
    EXPECT_EQ(damageOf(treeOf(bytes)), damageOf(tree));
    EXPECT_EQ(treeOf(bytes).unreadableFiles, 4u);
}

// The marks must suit the width of a FAT entry. FF0h is reserved in 12 bits, but on FAT16 it is
// the ordinary cluster 4080, so the second case needs FFF0h.
INSTANTIATE_TEST_SUITE_P(Formats, ClusterDamage,
                         testing::Values(MarkCase{"FAT12", 1440, {}, 0xFF0, 0xFFF},
                                         MarkCase{"FAT16", 16384, {"-F", "16"}, 0xFFF0, 0xFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatTree, AFolderDeeperThanDosGoesIsListedButNotEntered) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    std::string path;
    for (int level = 1; level <= 9; ++level) {
        // The path grows by one name a round, with a slash before every name but the first. Level
        // 9 lies under level 8, so a walk that went too deep would show more than one extra file.
        path += (level > 1 ? "/" : "") + std::string("LEVEL00") + std::to_string(level);
        image.addDirectory(path);
        image.addFile(path + "/IN" + std::to_string(level) + ".TXT", "x");
    }
    const DiskTree tree = treeOf(image.bytes());
    // "\LEVEL001" .. "\LEVEL007" is 63 characters, "\LEVEL008" makes 72.
    const std::string seventh = "\\LEVEL001\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007";
    ASSERT_EQ(seventh.size(), 63u);
    EXPECT_EQ(entryAt(tree, seventh + "\\IN7.TXT").size, 1u);
    EXPECT_EQ(entryAt(tree, seventh + "\\LEVEL008").attributes & 0x10, 0x10);
    EXPECT_EQ(damageOf(tree), std::vector<std::string>{seventh + "\\LEVEL008: too deep"});
    // Seven levels with a folder and a file each, and LEVEL008, which is listed by its parent;
    // IN8.TXT and LEVEL009 are never seen.
    EXPECT_EQ(tree.entries.size(), 7u * 2 + 1);
}

TEST(FatTree, UnreadableSectorsOfAFolderLoseOnlyTheirEntries) {
    TempDir dir;
    // FAT16, because the folder's cluster must have several sectors for one to fail and the others
    // to survive.
    FatTestImage image(dir, "disk.img", 16384, {"-F", "16"});
    image.addDirectory("SUB");
    for (int i = 1; i <= 50; ++i) image.addFile("SUB/F" + std::to_string(i) + ".TXT", "x");
    image.addFile("SUB/LAST.TXT", "last");
    std::vector<std::uint8_t> bytes = image.bytes();
    const FatGeometry g = test::geometryOf(bytes);
    ASSERT_EQ(g.sectorsPerCluster, 4);
    const std::uint32_t sub = clustersOf(image.path(), "SUB").front();
    // The second sector of SUB's first cluster: F15 .. F30 lie there (after "." and "..").
    const std::uint64_t bad = test::clusterStart(g, sub) / 512 + 1;
    // The second argument names the sectors whose reads fail.
    TestSectors source(bytes, {bad});
    FatImage fat(source);
    const DiskTree tree = readFatTree(fat, {});

    EXPECT_EQ(damageOf(tree), std::vector<std::string>{"\\SUB: unreadable"});
    // F14 is the last entry before the bad sector and F31 the first after it. Both being present
    // shows that the rest of the cluster is still read when one sector of it fails.
    EXPECT_EQ(entryAt(tree, "\\SUB\\F14.TXT").size, 1u);
    EXPECT_THROW(entryAt(tree, "\\SUB\\F15.TXT"), std::runtime_error);
    EXPECT_THROW(entryAt(tree, "\\SUB\\F30.TXT"), std::runtime_error);
    EXPECT_EQ(entryAt(tree, "\\SUB\\F31.TXT").size, 1u);
    EXPECT_EQ(entryAt(tree, "\\SUB\\LAST.TXT").size, 4u);
    // SUB and its 51 files, less the 16 entries that one sector of 512 bytes holds.
    EXPECT_EQ(tree.entries.size(), 1u + 51 - 16);
}

TEST(DriveTree, AReadThenTheTreeTakeTheBootSectorFatAndRootOnceAndEachFolderOnce) {
    TempDir dir;
    FatTestImage image(dir, "disk.img", 1440);
    fillThreeLevels(image);
    std::unique_ptr<Drive> drive = openDrive(image.path());
    (void)drive->freeSpace();
    (void)drive->listDirectory({});
    // The starting point for the count: the two calls above have already read the boot sector, the
    // FAT and the root directory, and readTree must not read them again.
    const std::uint64_t read = drive->bytesRead();
    const DiskTree tree = drive->readTree({});

    std::uint64_t folderClusters = 0;
    // These are the folders that fillThreeLevels makes; a folder added there has to be added here,
    // or the count below no longer fits.
    for (const char* folder : {"GAMES", "GAMES/DOOM", "GAMES/DOOM/Saved Games", "Many Files"})
        folderClusters += clustersOf(image.path(), folder).size();
    EXPECT_EQ(drive->bytesRead() - read, folderClusters * 512);
    EXPECT_EQ(treeRows(tree), mdirTreeRows(image.path()));

    // Through the DOS layer, from the drive it holds for a Read.
    LinuxDos dos({{"QM4_A", image.path()}});
    // Declared after dos, so it is destroyed first, while the object it refers to still exists.
    MediaHold hold(dos);
    const std::optional<DiskTree> held = dos.readDiskTree(1, {true});
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(treeRows(*held), treeRows(tree));
    EXPECT_TRUE(held->checksums);
    // Two different answers: a drive number with no source gives no tree, while a drive whose
    // source cannot be opened throws DosError, as the next lines check.
    EXPECT_EQ(dos.readDiskTree(3, {}), std::nullopt);
    LinuxDos empty({{"QM4_A", dir / "missing.img"}});
    EXPECT_THROW(empty.readDiskTree(1, {}), DosError);
}

}  // namespace
}  // namespace qm
