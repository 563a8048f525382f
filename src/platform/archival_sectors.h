#pragma once
// The program's own part of reading an archival image, apart from libdsk and its process: the
// formats and how their files begin, and the hand-over of the decoded sectors in memory that the
// decoding process and the program share (a result, a flag per sector, the sectors).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/fat_image.h"

namespace qm {

struct LibdskFormat {
    const char* driver;
    const char* article;
    const char* name;
    std::string_view signature;  // how its files begin; empty where none is known
};

// The drivers of archival formats, tried in this order. libdsk's own automatic choice is not
// used: it includes drivers that take the file name as a command ("remote", "fork:") or a
// directory ("rcpmfs"), and its raw driver accepts anything. CFI has no signature, so it comes
// last.
inline constexpr std::array<LibdskFormat, 9> kArchivalFormats{{
    {"imd", "an", "ImageDisk (IMD)", std::string_view("IMD ", 4)},
    {"tele", "a", "Teledisk (TD0)", std::string_view("TD\0", 3)},
    {"copyqm", "a", "CopyQM", std::string_view("CQ\x14", 3)},
    {"dsk", "a", "CPCEMU DSK", std::string_view("MV - CPC", 8)},
    {"edsk", "an", "Extended DSK (EDSK)", std::string_view("EXTENDED CPC DSK", 16)},
    {"apridisk", "an", "ApriDisk", std::string_view("ACT Apricot disk image\x1a\x04", 24)},
    {"ldbs", "a", "LibDsk block store (LDBS)", std::string_view("LBS\x01", 4)},
    {"qrst", "a", "Compaq QRST", std::string_view()},
    {"cfi", "a", "CFI (FDCOPY)", std::string_view()},
}};

// Whether a file that begins with head carries the format's signature (Teledisk's advanced
// compression marks its files in small letters).
bool carriesSignature(std::string_view head, const LibdskFormat& format);

// Whether libdsk decompresses a file that begins with head into a temporary file before any of
// its drivers reads it: a squeezed file, or a Teledisk image with advanced compression.
bool decompressedByLibdsk(std::string_view head);

// A decoded image never needs more; the largest diskette holds 2.88 MB.
inline constexpr std::size_t kMaxImageBytes = 16u << 20;
inline constexpr std::size_t kMinSectorBytes = 128;
inline constexpr std::size_t kMaxSectorBytes = 8192;
inline constexpr std::size_t kMaxSectors = kMaxImageBytes / kMinSectorBytes;

enum class Decoded : std::int32_t { unknownFormat, damaged, noFat, unconfined, image };

// What the decoding process leaves for the program: the result, then one flag per sector (0
// where it could not be read), then the sectors in logical order.
struct DecodeResult {
    Decoded outcome = Decoded::unknownFormat;
    std::int32_t format = -1;  // index in kArchivalFormats of the driver tried last
    std::int32_t error = 0;    // libdsk's error, where it gave one
    std::uint32_t sectorBytes = 0;
    std::uint64_t imageBytes = 0;
    // The leading sectors that were in when the image was reported: those before the data area.
    // The others are final once the decoding process has ended.
    std::uint64_t sectorsFirst = 0;
    char why[128] = {};  // for unconfined: the reason
};

inline constexpr std::size_t kFlagsAt = sizeof(DecodeResult);
inline constexpr std::size_t kSectorsAt = kFlagsAt + kMaxSectors;
inline constexpr std::size_t kSharedBytes = kSectorsAt + kMaxImageBytes;
// The FAT reader finds the geometry in these: the boot sector, and the media byte that starts the
// FAT of a diskette without a BPB.
inline constexpr std::size_t kGeometryBytes = 512 + 3;

// How many of the image's sectors lie before the data area, as the FAT reader will find it from
// the first decodedBytes of image: all of them when it finds no FAT file system.
std::size_t sectorsBeforeData(const std::uint8_t* image, std::uint64_t imageBytes,
                              std::size_t decodedBytes, std::size_t sectorBytes,
                              std::size_t sectors);

// Whether a result the decoding process reported as an image describes one that fits the shared
// memory. The process decodes files from anywhere: nothing it leaves is trusted unchecked.
bool plausibleImage(const DecodeResult& result);

// The sectors in shared memory of kSharedBytes laid out as above, as result (a plausible image,
// taken from that memory once) describes them. Those past the first ones may still be coming:
// before a read of one, awaitRest (when given) waits until they are final. A sector whose flag is
// 0 does not read.
class HandedOverSectors : public ByteSource {
public:
    HandedOverSectors(const std::uint8_t* shared, const DecodeResult& result,
                      std::function<void()> awaitRest);
    std::uint64_t size() const override { return imageBytes_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

private:
    const std::uint8_t* shared_;
    std::uint64_t imageBytes_;
    std::uint32_t sectorBytes_;
    std::uint64_t sectorsFirst_;
    std::function<void()> awaitRest_;
};

}  // namespace qm
