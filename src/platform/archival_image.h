#pragma once
// Diskette images in the formats that preservation tools write (ImageDisk, Teledisk, CopyQM,
// CPCEMU and Extended DSK, ApriDisk, CFI, LDBS, QRST), read through libdsk, and gzip-compressed
// images. Each is given to the FAT reader as its sectors in logical order, decoded once and
// shared by every drive opened on them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/fat_image.h"

namespace qm {

struct ArchivalImage {
    std::shared_ptr<ByteSource> sectors;
    std::string formatName;  // "an ImageDisk (IMD)", "a gzip-compressed Teledisk (TD0)", ...
};

// The image in the file at path when libdsk knows its format; nullopt when none does. A file
// that is one of these formats but cannot be decoded throws 71 with the reason. It returns as
// soon as the sectors before the data area (boot sector, FATs, root directory) are in; the
// decoding of the rest goes on meanwhile, and a read of a sector not yet decoded waits for it.
std::optional<ArchivalImage> openArchivalImage(const std::string& path);

// The same for an image held in memory (a decompressed file).
std::optional<ArchivalImage> openArchivalImage(std::span<const std::uint8_t> bytes);

// True when bytes begin with the gzip signature.
bool isGzip(std::span<const std::uint8_t> bytes);

// The decompressed content of gzip data, at most maxBytes; throws 71 when it is corrupt, cut
// short or larger than that.
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed, std::size_t maxBytes);

// The same for the gzip file at path.
std::vector<std::uint8_t> gunzipFile(const std::string& path, std::size_t maxBytes);

// A byte source over bytes it owns.
class OwnedByteSource : public ByteSource {
public:
    explicit OwnedByteSource(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), view_(bytes_) {}
    OwnedByteSource(const OwnedByteSource&) = delete;
    OwnedByteSource& operator=(const OwnedByteSource&) = delete;
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        return view_.read(offset, buffer);
    }

private:
    std::vector<std::uint8_t> bytes_;
    MemoryByteSource view_;
};

}  // namespace qm
