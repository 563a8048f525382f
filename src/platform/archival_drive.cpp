#include "platform/archival_drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/archival_image.h"
#include "platform/fat_image_drive.h"

namespace qm {

namespace {

constexpr std::size_t kMaxDecompressedBytes = 16u << 20;

// A drive's view of sectors decoded once and shared: what this drive has read of them.
class SharedSectors : public ByteSource {
public:
    explicit SharedSectors(std::shared_ptr<ByteSource> sectors) : sectors_(std::move(sectors)) {}

    std::uint64_t size() const override { return sectors_->size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (!sectors_->read(offset, buffer)) return false;
        bytesRead_ += buffer.size();
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    std::shared_ptr<ByteSource> sectors_;
    std::uint64_t bytesRead_ = 0;
};

// An archival image whose sectors hold no FAT file system says which format it is.
std::unique_ptr<Drive> openArchivalDrive(const ArchivalImage& image) {
    try {
        return openFatDrive(std::make_unique<SharedSectors>(image.sectors));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
        throw DosError(dos_error::diskNotReady, 0,
                       image.formatName + " image that holds no FAT file system");
    }
}

// Sizes of raw images of the common diskette formats, 160 KB to 2.88 MB.
constexpr std::array<std::uint64_t, 10> kRawDisketteSizes{
    163840, 184320, 327680, 368640, 737280, 1228800, 1474560, 1720320, 1763328, 2949120};

bool hasDisketteSize(std::uint64_t size) {
    return std::find(kRawDisketteSizes.begin(), kRawDisketteSizes.end(), size) !=
           kRawDisketteSizes.end();
}

// The sectors of an image file that is not a raw image: gzip around a raw or an archival image,
// or an archival image.
ArchivalImage decodeImageFile(const std::string& source, std::uint64_t size, bool gzip) {
    if (gzip) {
        std::vector<std::uint8_t> content = gunzipFile(source, kMaxDecompressedBytes);
        bool raw = true;
        try {
            MemoryByteSource bytes(content);
            FatImage probe(bytes);
        } catch (const DosError& e) {
            if (!holdsNoFat(e)) throw;
            raw = false;
        }
        if (raw)
            return {std::make_shared<OwnedByteSource>(std::move(content)), "a gzip-compressed raw"};
        if (std::optional<ArchivalImage> image = openArchivalImage(content))
            return std::move(*image);
        throw DosError(dos_error::diskNotReady, 0,
                       "a gzip-compressed file that holds no diskette image in a known format");
    }
    if (std::optional<ArchivalImage> image = openArchivalImage(source)) return std::move(*image);
    if (hasDisketteSize(size))
        throw DosError(dos_error::diskNotReady, 0, "a raw image that holds no FAT file system");
    throw DosError(dos_error::diskNotReady, 0, "not a diskette image in any known format");
}

// Within this time of a change, a second change may leave a file's times as they were: the
// kernel stamps them with a clock that moves in ticks, and FAT file systems keep 2 s steps.
constexpr std::int64_t kTimestampSteps_ns = 3'000'000'000;

std::int64_t nanoseconds(const struct timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct timespec wallClock() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

std::unique_ptr<Drive> openDecodedImageFile(const std::string& source, std::uint64_t size,
                                            bool gzip, DecodedImageCache* cache) {
    // The decoding reads the file by its name: it is kept under what that name was just before.
    const struct timespec seenAt = cache != nullptr ? cache->now() : timespec{};
    struct stat seen {};
    const bool described = ::stat(source.c_str(), &seen) == 0;
    const ArchivalImage image = decodeImageFile(source, size, gzip);
    std::unique_ptr<Drive> drive = openArchivalDrive(image);
    if (cache != nullptr && described) cache->keep(seen, seenAt, image.sectors);
    return drive;
}

std::unique_ptr<Drive> openKeptImage(std::shared_ptr<ByteSource> sectors) {
    return openFatDrive(std::make_unique<SharedSectors>(std::move(sectors)));
}

DecodedImageCache::DecodedImageCache(Clock now) : now_(now ? std::move(now) : Clock(wallClock)) {}

DecodedImageCache::Identity DecodedImageCache::identityOf(const struct stat& file) {
    return {file.st_dev, file.st_ino, file.st_size, nanoseconds(file.st_mtim),
            nanoseconds(file.st_ctim)};
}

std::shared_ptr<ByteSource> DecodedImageCache::find(const struct stat& file) const {
    if (!sectors_ || identityOf(file) != kept_) return nullptr;
    return sectors_;
}

struct timespec DecodedImageCache::now() const {
    return now_();
}

void DecodedImageCache::keep(const struct stat& file, const struct timespec& seenAt,
                             std::shared_ptr<ByteSource> sectors) {
    // Every change of a file sets its change time, whatever it does to the others.
    if (nanoseconds(file.st_ctim) + kTimestampSteps_ns >= nanoseconds(seenAt)) {
        sectors_.reset();
        return;
    }
    kept_ = identityOf(file);
    sectors_ = std::move(sectors);
}

}  // namespace qm
