#pragma once
// The drive of a block device (a floppy drive, a USB floppy, a loop device), read around the page
// cache so that every Read sees the diskette in the drive now.

#include <memory>
#include <string>

#include "platform/drive_source.h"

namespace qm {

// An empty drive or a medium without a FAT file system throw 71, a device the user may not read
// 70, with the reason in words.
std::unique_ptr<Drive> openBlockDevice(const std::string& source);

}  // namespace qm
