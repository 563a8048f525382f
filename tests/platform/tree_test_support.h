#pragma once
// The tree tests' shared steps: a disk image in memory whose reads fail at chosen sectors and
// that counts what is read of each sector; what `mdir -/ -a` lists of a whole image, in rows to
// set beside the walker's; the clusters mshowfat gives; patches of entries and FAT entries.

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk_tree.h"
#include "platform/fat_image.h"

namespace qm::test {

class TestSectors : public ByteSource {
public:
    explicit TestSectors(std::vector<std::uint8_t> bytes, std::set<std::uint64_t> failing = {},
                         std::uint64_t sectorBytes = 512)
        : bytes_(std::move(bytes)), failing_(std::move(failing)), sectorBytes_(sectorBytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
    std::uint64_t bytesRead() const override { return bytesRead_; }

    // The sectors read so far, each with the number of reads that took it.
    const std::map<std::uint64_t, int>& readsPerSector() const { return readsPerSector_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::set<std::uint64_t> failing_;
    std::uint64_t sectorBytes_;
    std::uint64_t bytesRead_ = 0;
    std::map<std::uint64_t, int> readsPerSector_;
};

// One file or folder as mdir shows it: the path in long names (where there are), the 8.3 name in
// capitals, "<DIR>" or the size, the date and the time as mdir writes them.
struct TreeRow {
    std::string path;
    std::string shortName;
    std::string size;
    std::string date;  // 2001-02-03
    std::string time;  // 9:05
    bool operator==(const TreeRow&) const = default;
    auto operator<=>(const TreeRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TreeRow& row);

// Every entry `mdir -/ -a` lists of the image (its "." and ".." left out), sorted.
std::vector<TreeRow> mdirTreeRows(const std::string& image);
// The walker's entries in the same form, sorted.
std::vector<TreeRow> treeRows(const DiskTree& tree);

// The clusters of a file or folder ("GAMES/DOOM") in the order mshowfat gives them.
std::vector<std::uint32_t> clustersOf(const std::string& image, const std::string& dosPath);

// The geometry of an image's BPB.
FatGeometry geometryOf(const std::vector<std::uint8_t>& image);
// Where the first sector of a cluster lies in the image.
std::uint64_t clusterStart(const FatGeometry& g, std::uint32_t cluster);
// The offset of the 32-byte entry of the stored 8.3 name ("FILE    TXT") in the root directory
// (folderCluster 0) or in the first cluster of a folder; throws when there is none.
std::size_t entryOffset(const std::vector<std::uint8_t>& image, std::uint32_t folderCluster,
                        std::string_view storedName);
// Sets a FAT entry in every copy of the FAT.
void setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value);
// Sets the first-cluster word of the 32-byte entry at offset.
void setFirstCluster(std::vector<std::uint8_t>& image, std::size_t entry, std::uint16_t cluster);

// The entry of the tree at this DOS path; throws when there is none.
const DiskTreeEntry& entryAt(const DiskTree& tree, std::string_view path);
// The damage of the tree as "path: kind" lines, for comparing with a list.
std::vector<std::string> damageOf(const DiskTree& tree);

}  // namespace qm::test
