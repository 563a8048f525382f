/*
 * Turns the raw bytes of a disk image into a checked geometry, directory entries and file
 * contents. The FatImage constructor settles the geometry or throws, so the later methods compute
 * offsets from it without checking it again. Links between clusters come from fat_, which loadFat
 * must fill before nextCluster decodes anything. Walks along a chain test each number with
 * isDataCluster before it serves as an index or an offset, and remember visited clusters so that a
 * loop ends in an error. Root and subdirectory bytes both go through parseDirectoryEntries.
 */
#include "platform/fat_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos.h"

namespace qm {

namespace {

// Little-endian: the bytes 34h 12h give 1234h. The caller guarantees that at + 1 lies inside the
// span; nothing is checked here.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The high word is widened to 32 bits before the shift, since shifting a promoted int by 16 could
// reach its sign bit.
std::uint32_t dword(std::span<const std::uint8_t> bytes, std::size_t at) {
    return word(bytes, at) | (std::uint32_t{word(bytes, at + 2)} << 16);
}

// Zero is refused explicitly, because n & (n - 1) is 0 for it too and the callers go on to divide
// by the values they test.
bool isPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// FAT12 stops below 4085 clusters and FAT16 below 65525; beyond that is FAT32, not ours.
constexpr std::uint32_t fat16ClusterLimit = 65525;
constexpr std::uint32_t fat12ClusterLimit = 4085;

// Fills the derived fields and checks that every area fits; false when something does not.
bool completeGeometry(FatGeometry& g, std::uint64_t imageSize) {
    // Worked in 64 bits so that no product of header fields can wrap. For the 360 KB format: 112
    // entries take 3584 bytes, 7 sectors; the root starts at 1 + 2 * 2 = 5 and the data at 12.
    const std::uint64_t rootBytes = std::uint64_t{g.rootEntries} * 32;
    const std::uint64_t rootSectors = (rootBytes + g.bytesPerSector - 1) / g.bytesPerSector;
    const std::uint64_t rootStart = g.reservedSectors + std::uint64_t{g.fatCount} * g.sectorsPerFat;
    const std::uint64_t dataStart = rootStart + rootSectors;
    // Leaves at least one data sector, and keeps the subtraction below from wrapping around.
    if (dataStart >= g.totalSectors) return false;
    if (std::uint64_t{g.totalSectors} * g.bytesPerSector > imageSize) return false;

    // Sectors left over after the last whole cluster are dropped: (720 - 12) / 2 gives 354
    // clusters.
    const std::uint32_t clusters =
        static_cast<std::uint32_t>((g.totalSectors - dataStart) / g.sectorsPerCluster);
    if (clusters == 0 || clusters >= fat16ClusterLimit) return false;
    g.type = clusters < fat12ClusterLimit ? FatType::fat12 : FatType::fat16;
    // The FAT also has entries for the numbers 0 and 1, which name no cluster. FAT12 packs an
    // entry in a byte and a half, rounded up: 356 entries need 534 bytes. One FAT must hold them,
    // or loadFat would read past it into the next area.
    const std::uint64_t entries = std::uint64_t{clusters} + 2;
    const std::uint64_t fatBytes = g.type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (fatBytes > std::uint64_t{g.sectorsPerFat} * g.bytesPerSector) return false;

    // The casts lose nothing: both starts lie below totalSectors, itself a 32-bit value.
    g.rootStartSector = static_cast<std::uint32_t>(rootStart);
    g.dataStartSector = static_cast<std::uint32_t>(dataStart);
    g.clusterCount = clusters;
    return true;
}

// The fields that differ between the BPB-less formats; geometryFromMediaByte supplies the ones
// they share.
struct MediaGeometry {
    std::uint8_t media;
    std::uint32_t totalSectors;
    std::uint8_t sectorsPerCluster;
    std::uint16_t sectorsPerFat;
    std::uint16_t rootEntries;
};

// Single- and double-sided 5.25" diskettes of 8 and 9 sectors per track.
constexpr std::array<MediaGeometry, 4> mediaGeometries{{
    {0xFE, 320, 1, 1, 64},   // 160 KB
    {0xFC, 360, 1, 2, 64},   // 180 KB
    {0xFF, 640, 2, 1, 112},  // 320 KB
    {0xFD, 720, 2, 2, 112},  // 360 KB
}};

}  // namespace

bool MemoryByteSource::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    // Compared by subtraction, since offset + buffer.size() could wrap: 4 bytes at offset 510 of
    // 512 fail because 4 > 2. An empty buffer exactly at the end succeeds, and memcpy is skipped
    // for it as its pointers may be null.
    if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) return false;
    if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    return true;
}

// Works on a local copy and assigns geometry only on success, so the constructor can try the media
// byte after a failure with nothing half filled.
bool geometryFromBpb(std::span<const std::uint8_t> boot, std::uint64_t imageSize,
                     FatGeometry& geometry) {
    // The furthest field read unconditionally is the 32-bit sector count at bytes 32 to 35.
    if (boot.size() < 36) return false;
    FatGeometry g;
    g.bytesPerSector = word(boot, 11);
    g.sectorsPerCluster = boot[13];
    g.reservedSectors = word(boot, 14);
    g.fatCount = boot[16];
    g.rootEntries = word(boot, 17);
    const std::uint16_t total16 = word(boot, 19);
    g.media = boot[21];
    g.sectorsPerFat = word(boot, 22);
    // The 16-bit count is zero when the number of sectors does not fit it; the 32-bit field then
    // holds the count.
    g.totalSectors = total16 != 0 ? total16 : dword(boot, 32);

    // These checks must come before completeGeometry, which divides by the sector and cluster
    // sizes. A sector of at least 128 bytes that is a power of two also holds a whole number of
    // 32-byte directory entries.
    if (!isPowerOfTwo(g.bytesPerSector) || g.bytesPerSector < 128 || g.bytesPerSector > 4096)
        return false;
    if (!isPowerOfTwo(g.sectorsPerCluster)) return false;
    if (g.reservedSectors == 0 || g.fatCount == 0 || g.rootEntries == 0 || g.sectorsPerFat == 0 ||
        g.totalSectors == 0)
        return false;
    if (g.media != 0xF0 && g.media < 0xF8) return false;
    if (!completeGeometry(g, imageSize)) return false;
    // The serial number takes bytes 39 to 42, hence the longer minimum. Without a known signature
    // the field stays empty and the geometry is still accepted.
    if (boot.size() >= 43 && (boot[38] == 0x28 || boot[38] == 0x29))
        g.volumeSerial = dword(boot, 39);
    geometry = g;
    return true;
}

bool geometryFromMediaByte(std::uint8_t media, std::uint64_t imageSize, FatGeometry& geometry) {
    for (const MediaGeometry& m : mediaGeometries) {
        if (m.media != media) continue;
        FatGeometry g;
        g.bytesPerSector = 512;
        g.sectorsPerCluster = m.sectorsPerCluster;
        g.reservedSectors = 1;
        g.fatCount = 2;
        g.rootEntries = m.rootEntries;
        g.totalSectors = m.totalSectors;
        g.sectorsPerFat = m.sectorsPerFat;
        g.media = media;
        g.fromMediaByte = true;
        // A known media byte is not enough: the image must also hold the whole format, 720 * 512 =
        // 368640 bytes for FDh.
        if (!completeGeometry(g, imageSize)) return false;
        geometry = g;
        return true;
    }
    return false;
}

// Needs 40 bytes because the 32-bit FAT size ends at byte 39. Asked only after geometryFromBpb has
// failed, which the zero root entry count of such a disk ensures.
bool describesFat32(std::span<const std::uint8_t> boot) {
    if (boot.size() < 40) return false;
    const std::uint16_t bytesPerSector = word(boot, 11);
    return isPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 && isPowerOfTwo(boot[13]) &&
           word(boot, 17) == 0 && word(boot, 22) == 0 && dword(boot, 36) != 0;
}

FatDirectoryEntry decodeDirectoryEntry(std::span<const std::uint8_t> raw) {
    FatDirectoryEntry e;
    std::memcpy(e.name.data(), raw.data(), 11);
    // A first byte of E5h marks a deleted entry, so a name that really begins with E5h is stored
    // with 05h. The caller must therefore test for deletion on the raw byte, before this decoding.
    if (raw[0] == 0x05) e.name[0] = static_cast<char>(0xE5);
    e.attributes = raw[11];
    e.time = word(raw, 22);
    e.date = word(raw, 24);
    e.firstCluster = word(raw, 26);
    e.size = dword(raw, 28);
    return e;
}

std::vector<FatDirectoryEntry> parseDirectoryEntries(std::span<const std::uint8_t> area) {
    std::vector<FatDirectoryEntry> entries;
    // A tail shorter than 32 bytes is ignored.
    for (std::size_t at = 0; at + 32 <= area.size(); at += 32) {
        std::span<const std::uint8_t> raw = area.subspan(at, 32);
        if (raw[0] == 0x00) break;
        // The attribute byte is compared as a whole, so an entry with just some of the long-name
        // bits is still listed.
        if (raw[0] == 0xE5 || raw[11] == dos_attr::longName) continue;
        entries.push_back(decodeDirectoryEntry(raw));
    }
    return entries;
}

// The order matters: the BPB first, then the FAT32 refusal, so that such a disk gets its own
// message, and the media byte last, as the weakest evidence.
FatImage::FatImage(ByteSource& source) : source_(source) {
    const std::uint64_t size = source.size();
    std::array<std::uint8_t, 64> boot{};
    if (size < boot.size() || !source.read(0, boot))
        throw DosError(dos_error::diskNotReady, 0, "boot sector unreadable");
    if (geometryFromBpb(boot, size, geometry_)) return;
    if (describesFat32(boot))
        throw DosError(dos_error::diskNotReady, 0, "FAT32 is not a diskette file system");

    // No usable BPB: a diskette of the first DOS versions names its format in the first FAT byte,
    // followed by two FFh bytes.
    std::array<std::uint8_t, 3> fatStart{};
    if (size >= 512 + fatStart.size() && source.read(512, fatStart) && fatStart[1] == 0xFF &&
        fatStart[2] == 0xFF && geometryFromMediaByte(fatStart[0], size, geometry_))
        return;
    throw DosError(dos_error::diskNotReady, 0, "not a FAT file system");
}

void FatImage::readArea(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (!source_.read(offset, buffer)) throw DosError(dos_error::diskMediaError, 0, "read error");
}

void FatImage::loadFat() {
    // An empty vector means not loaded yet. A loaded FAT is never empty, since the geometry has at
    // least one cluster.
    if (!fat_.empty()) return;
    const std::uint64_t entries = std::uint64_t{geometry_.clusterCount} + 2;
    const std::size_t bytes =
        geometry_.type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    fat_.resize(bytes);
    try {
        readArea(std::uint64_t{geometry_.reservedSectors} * geometry_.bytesPerSector, fat_);
    } catch (...) {
        // The vector is already sized and zeroed at this point. Left so, the next call would take
        // it for a loaded FAT in which each cluster is free; cleared, it makes the next call read
        // again.
        fat_.clear();
        throw;
    }
}

// Needs a loaded FAT and a cluster number within it. FAT12 entries 4 and 5 share bytes 6 to 8: 4
// takes the low 12 bits of the word at 6, and 5 the high 12 bits of the word at 7.
std::uint32_t FatImage::nextCluster(std::uint32_t cluster) const {
    if (geometry_.type == FatType::fat16) return word(fat_, std::size_t{cluster} * 2);
    const std::uint16_t pair = word(fat_, std::size_t{cluster} * 3 / 2);
    return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

bool FatImage::isDataCluster(std::uint32_t cluster) const {
    // With 354 clusters the valid numbers are 2 to 355.
    return cluster >= 2 && cluster < geometry_.clusterCount + 2;
}

bool FatImage::isEndOfChain(std::uint32_t value) const {
    return value >= (geometry_.type == FatType::fat12 ? 0xFF8u : 0xFFF8u);
}

std::uint32_t FatImage::freeClusters() {
    loadFat();
    const std::uint32_t end = geometry_.clusterCount + 2;
    std::uint32_t free = 0;
    std::uint32_t c = 2;
    if (geometry_.type == FatType::fat12) {
        // Three bytes hold an even cluster's entry and the next one's: a pair at a time, so that
        // the count takes no turn on each cluster's parity.
        for (; c + 1 < end; c += 2) {
            const std::uint8_t* pair = fat_.data() + std::size_t{c} * 3 / 2;
            free += (pair[0] | (pair[1] & 0x0F)) == 0;
            free += ((pair[1] >> 4) | pair[2]) == 0;
        }
    }
    // Takes the last cluster when their number is odd, and the whole range on FAT16. With 313
    // clusters the pairs end at 313 and cluster 314 is counted here.
    for (; c < end; ++c) free += nextCluster(c) == 0;
    return free;
}

std::span<const std::uint8_t> FatImage::rootDirectoryArea() {
    if (!rootArea_) {
        // Read into a local first, so that a failed read leaves rootArea_ empty and a later call
        // tries again. Once set it is not replaced, and the returned span stays valid as long as
        // the image.
        std::vector<std::uint8_t> area(std::size_t{geometry_.rootEntries} * 32);
        readArea(std::uint64_t{geometry_.rootStartSector} * geometry_.bytesPerSector, area);
        rootArea_ = std::move(area);
    }
    return *rootArea_;
}

std::vector<FatDirectoryEntry> FatImage::rootDirectory() {
    if (!root_) root_ = parseDirectoryEntries(rootDirectoryArea());
    return *root_;
}

std::uint32_t FatImage::fatEntry(std::uint32_t cluster) {
    loadFat();
    // A number outside the data area gives 0, the same answer as for a free cluster; callers that
    // must tell them apart ask isDataCluster.
    return isDataCluster(cluster) ? nextCluster(cluster) : 0;
}

// The cluster must be at least 2, or the unsigned subtraction wraps. On a 360 KB diskette cluster
// 2 begins at sector 12, byte 6144, and cluster 3 at byte 7168.
std::uint64_t FatImage::clusterOffset(std::uint32_t cluster) const {
    return (std::uint64_t{geometry_.dataStartSector} +
            std::uint64_t{cluster - 2} * geometry_.sectorsPerCluster) *
           geometry_.bytesPerSector;
}

std::vector<FatDirectoryEntry> FatImage::subdirectory(std::uint16_t firstCluster) {
    loadFat();
    const std::uint32_t clusterBytes = geometry_.clusterBytes();
    std::vector<bool> visited(std::size_t{geometry_.clusterCount} + 2);
    std::vector<std::uint8_t> area;
    std::uint32_t cluster = firstCluster;
    while (true) {
        // Also catches a link to a free or bad cluster: it is no end mark, so it comes round as
        // the next cluster and fails here. The visited test bounds the loop by the number of
        // clusters.
        if (!isDataCluster(cluster) || visited[cluster])
            throw DosError(dos_error::diskMediaError, 0, "broken directory chain");
        visited[cluster] = true;
        const std::size_t at = area.size();
        area.resize(at + clusterBytes);
        readArea((std::uint64_t{geometry_.dataStartSector} +
                  std::uint64_t{cluster - 2} * geometry_.sectorsPerCluster) *
                     geometry_.bytesPerSector,
                 std::span(area).subspan(at));
        // An end marker inside this cluster ends the directory; the chain need not be followed.
        bool ended = false;
        for (std::size_t e = at; e < area.size(); e += 32) {
            if (area[e] == 0x00) {
                ended = true;
                break;
            }
        }
        const std::uint32_t next = nextCluster(cluster);
        if (ended || isEndOfChain(next)) break;
        cluster = next;
    }
    return parseDirectoryEntries(area);
}

std::string FatImage::fileContent(const FatDirectoryEntry& entry) {
    // An empty file is answered before its first cluster is looked at, as it need not have one.
    if (entry.size == 0) return {};
    loadFat();
    const std::uint32_t clusterBytes = geometry_.clusterBytes();
    const std::uint64_t needed = (std::uint64_t{entry.size} + clusterBytes - 1) / clusterBytes;
    // Checked before the string is allocated, so that a damaged size field cannot ask for up to 4
    // GB.
    if (needed > geometry_.clusterCount)
        throw DosError(dos_error::diskMediaError, 0, "file larger than the disk");
    std::string content(entry.size, '\0');
    std::vector<bool> visited(std::size_t{geometry_.clusterCount} + 2);
    std::uint32_t cluster = entry.firstCluster;
    for (std::uint64_t i = 0; i < needed; ++i) {
        if (!isDataCluster(cluster) || visited[cluster])
            throw DosError(dos_error::diskMediaError, 0, "broken cluster chain");
        visited[cluster] = true;
        const std::size_t at = static_cast<std::size_t>(i * clusterBytes);
        // The last cluster is read only as far as the size: 2500 bytes in clusters of 1024 take
        // three reads, the last of 452 bytes.
        const std::size_t n = std::min<std::size_t>(clusterBytes, content.size() - at);
        readArea((std::uint64_t{geometry_.dataStartSector} +
                  std::uint64_t{cluster - 2} * geometry_.sectorsPerCluster) *
                     geometry_.bytesPerSector,
                 std::span(reinterpret_cast<std::uint8_t*>(content.data()) + at, n));
        // The link of the last needed cluster is not consulted, so a chain longer than the size,
        // or without an end mark there, still reads.
        if (i + 1 < needed) cluster = nextCluster(cluster);
    }
    return content;
}

}  // namespace qm
