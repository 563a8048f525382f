#pragma once
// A FAT12/FAT16 file system read from a byte source: boot sector and BPB (or the media byte of a
// diskette of the first DOS versions), the FAT, directories in disk order and file contents.
// Pure parsing: every area is checked to lie inside the source before it is read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace qm {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills buffer from offset; false on a read failure or a range outside the source.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
    // Bytes taken from the medium so far.
    virtual std::uint64_t bytesRead() const { return 0; }
};

class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

private:
    std::span<const std::uint8_t> bytes_;
};

enum class FatType { fat12, fat16 };

struct FatGeometry {
    std::uint16_t bytesPerSector = 0;
    std::uint8_t sectorsPerCluster = 0;
    std::uint16_t reservedSectors = 0;
    std::uint8_t fatCount = 0;
    std::uint16_t rootEntries = 0;
    std::uint32_t totalSectors = 0;
    std::uint16_t sectorsPerFat = 0;
    std::uint8_t media = 0;
    bool fromMediaByte = false;  // no BPB: geometry taken from the media byte's table
    // From the extended BPB (boot signature 28h or 29h, DOS 4 on); absent on older disks.
    std::optional<std::uint32_t> volumeSerial;
    // Derived.
    std::uint32_t rootStartSector = 0;
    std::uint32_t dataStartSector = 0;
    std::uint32_t clusterCount = 0;  // data clusters, numbered 2..clusterCount+1
    FatType type = FatType::fat12;

    std::uint32_t clusterBytes() const { return std::uint32_t{bytesPerSector} * sectorsPerCluster; }
};

// The geometry the BPB of this boot sector describes, checked against an image of imageSize bytes;
// false when any field is out of range or an area lies outside the image.
bool geometryFromBpb(std::span<const std::uint8_t> bootSector, std::uint64_t imageSize,
                     FatGeometry& geometry);
// The fixed geometry of a BPB-less diskette (FEh 160 KB, FCh 180 KB, FFh 320 KB, FDh 360 KB).
bool geometryFromMediaByte(std::uint8_t media, std::uint64_t imageSize, FatGeometry& geometry);

// True when the boot sector describes FAT32: no root entries, no 16-bit FAT size, a 32-bit one.
bool describesFat32(std::span<const std::uint8_t> bootSector);

// One directory entry as DOS lists it.
struct FatDirectoryEntry {
    FcbName name{};  // first byte 05h already turned back into E5h
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint16_t firstCluster = 0;
    std::uint32_t size = 0;
};

// One 32-byte directory entry as it lies on the disk (raw holds at least 32 bytes).
FatDirectoryEntry decodeDirectoryEntry(std::span<const std::uint8_t> raw);

// Entries of a raw directory area: deleted entries and long-name slots left out, ended by the first
// entry whose first byte is 00h.
std::vector<FatDirectoryEntry> parseDirectoryEntries(std::span<const std::uint8_t> area);

// Failures are thrown as DosError: 71 when the source holds no FAT file system (or its first
// sector cannot be read; FAT32 says so), 72 for a read failure or a broken cluster chain inside
// it. The FAT and the root directory are read once, on first use.
class FatImage {
public:
    explicit FatImage(ByteSource& source);

    const FatGeometry& geometry() const { return geometry_; }
    // FAT entries equal to 0 among the data clusters.
    std::uint32_t freeClusters();
    std::vector<FatDirectoryEntry> rootDirectory();
    std::vector<FatDirectoryEntry> subdirectory(std::uint16_t firstCluster);
    // The file's bytes along its cluster chain, as many as its size says.
    std::string fileContent(const FatDirectoryEntry& entry);

    // For a walk of the whole tree (fat_tree.h). The root directory's entries as they lie on the
    // disk, from the same one reading as rootDirectory.
    std::span<const std::uint8_t> rootDirectoryArea();
    // The FAT's entry of a data cluster: the next cluster of its chain, an end mark, 0 when free.
    std::uint32_t fatEntry(std::uint32_t cluster);
    bool isDataCluster(std::uint32_t cluster) const;
    bool isEndOfChain(std::uint32_t value) const;
    // Where a data cluster begins in the source.
    std::uint64_t clusterOffset(std::uint32_t cluster) const;
    ByteSource& source() { return source_; }

private:
    void loadFat();
    std::uint32_t nextCluster(std::uint32_t cluster) const;
    void readArea(std::uint64_t offset, std::span<std::uint8_t> buffer);

    ByteSource& source_;
    FatGeometry geometry_;
    std::vector<std::uint8_t> fat_;
    std::optional<std::vector<std::uint8_t>> rootArea_;
    std::optional<std::vector<FatDirectoryEntry>> root_;
};

}  // namespace qm
