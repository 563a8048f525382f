#pragma once
// The drive of a FAT12/FAT16 file system in sectors: an image file, a block device or the sectors
// an archival image decodes to. Read-only.

#include <memory>

#include "platform/drive_source.h"
#include "platform/fat_image.h"

namespace qm {

// The drive over sectors; throws FatImage's DosError where they hold no FAT file system.
std::unique_ptr<Drive> openFatDrive(std::unique_ptr<ByteSource> sectors);

// FatImage's refusal of sectors that hold no FAT file system; a FAT32 one says so itself and goes
// to the user as it is.
bool holdsNoFat(const DosError& e);

}  // namespace qm
