#pragma once
// The drive of an image file: a raw image first, since it is the common case and its reader the
// fastest; otherwise libdsk's formats, and gzip around either, decoded (archival_drive.h).

#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "platform/drive_source.h"

namespace qm {

// The drive of the image file source, open as fd.
std::unique_ptr<Drive> openImageFile(const std::string& source, UniqueFd fd,
                                     DecodedImageCache* cache);

}  // namespace qm
