#include "platform/archival_sectors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qm {

namespace {

constexpr std::string_view kTelediskCompressed("td\0", 3);
// As libdsk tells them: the first word of a squeezed file, the first two bytes of a Teledisk
// image with advanced compression.
constexpr std::string_view kSqueezed("\x76\xff", 2);
constexpr std::string_view kTelediskAdvanced("td", 2);

}  // namespace

bool carriesSignature(std::string_view head, const LibdskFormat& format) {
    if (format.signature.empty()) return false;
    if (format.signature == std::string_view("TD\0", 3) &&
        head.substr(0, kTelediskCompressed.size()) == kTelediskCompressed)
        return true;
    return head.substr(0, format.signature.size()) == format.signature;
}

bool decompressedByLibdsk(std::string_view head) {
    return head.starts_with(kSqueezed) || head.starts_with(kTelediskAdvanced);
}

std::size_t sectorsBeforeData(const std::uint8_t* image, std::uint64_t imageBytes,
                              std::size_t decodedBytes, std::size_t sectorBytes,
                              std::size_t sectors) {
    // As FatImage finds the geometry, from the bytes alone: this runs in the confined decoding
    // process, where a sanitizer's check of a virtual call would make a system call of its own.
    constexpr std::size_t kBootBytes = 64;
    constexpr std::size_t kFatStart = 512;
    FatGeometry g;
    const std::span<const std::uint8_t> decoded(image, decodedBytes);
    if (imageBytes < kBootBytes || decodedBytes < kBootBytes) return sectors;
    const std::span<const std::uint8_t> boot = decoded.first(kBootBytes);
    const bool found =
        geometryFromBpb(boot, imageBytes, g) ||
        (!describesFat32(boot) && imageBytes >= kFatStart + 3 && decodedBytes >= kFatStart + 3 &&
         decoded[kFatStart + 1] == 0xFF && decoded[kFatStart + 2] == 0xFF &&
         geometryFromMediaByte(decoded[kFatStart], imageBytes, g));
    if (!found) return sectors;
    const std::uint64_t bytes = std::uint64_t{g.dataStartSector} * g.bytesPerSector;
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>((bytes + sectorBytes - 1) / sectorBytes, 1, sectors));
}

bool plausibleImage(const DecodeResult& result) {
    const std::uint64_t s = result.sectorBytes;
    if (s < kMinSectorBytes || s > kMaxSectorBytes || (s & (s - 1)) != 0) return false;
    if (result.imageBytes == 0 || result.imageBytes > kMaxImageBytes) return false;
    return result.imageBytes % s == 0 && result.sectorsFirst <= result.imageBytes / s;
}

HandedOverSectors::HandedOverSectors(const std::uint8_t* shared, const DecodeResult& result,
                                     std::function<void()> awaitRest)
    : shared_(shared),
      imageBytes_(result.imageBytes),
      sectorBytes_(result.sectorBytes),
      sectorsFirst_(result.sectorsFirst),
      awaitRest_(std::move(awaitRest)) {}

bool HandedOverSectors::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (offset > size() || buffer.size() > size() - offset) return false;
    if (buffer.empty()) return true;
    const std::uint64_t first = offset / sectorBytes_;
    const std::uint64_t last = (offset + buffer.size() - 1) / sectorBytes_;
    // A sector the process did not get to (it crashed, or ran out of time) stays unreadable.
    if (awaitRest_ && last >= sectorsFirst_) awaitRest_();
    for (std::uint64_t n = first; n <= last; ++n) {
        if (shared_[kFlagsAt + n] == 0) return false;
    }
    std::memcpy(buffer.data(), shared_ + kSectorsAt + offset, buffer.size());
    return true;
}

}  // namespace qm
