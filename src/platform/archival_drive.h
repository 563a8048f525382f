#pragma once
// The drive of an image file in an archival format libdsk reads (IMD, Teledisk, CopyQM, DSK...)
// or compressed with gzip: its sectors decoded once and kept in the drive's cache while the file
// stays the same.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drive_source.h"
#include "platform/fat_image.h"

namespace qm {

// The drive of the image file source (of size bytes; gzip when its signature says so), decoded
// and kept in cache when one is given. 71 with the format's name where it holds no FAT file
// system, or where it is no diskette image of a known format.
std::unique_ptr<Drive> openDecodedImageFile(const std::string& source, std::uint64_t size,
                                            bool gzip, DecodedImageCache* cache);

// The drive of sectors decoded before and kept.
std::unique_ptr<Drive> openKeptImage(std::shared_ptr<ByteSource> sectors);

}  // namespace qm
