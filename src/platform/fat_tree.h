#pragma once
// The whole tree of a FAT12/FAT16 disk: every folder from the root down, each directory cluster
// read once, the long names decoded (vfat_directory.h), and when asked each file's data read once
// along its cluster chain for its SHA-256. Damage is recorded and the walk goes on: a cluster
// chain that loops or leaves the data area, a folder that points to the root or to a folder it
// lies in, clusters held twice, a folder deeper than DOS goes (kMaxDosFolderPath), sectors that
// cannot be read. The boot sector, the FAT and the root directory are the FatImage's, read once
// for its other uses too.

#include "platform/disk_tree.h"
#include "platform/fat_image.h"

namespace qm {

// Throws DosError when the FAT or the root directory cannot be read (72), as FatImage does;
// everything below the root is recorded in the tree instead.
DiskTree readFatTree(FatImage& image, const TreeOptions& options);

// Fills buffer from offset; when that fails, sector by sector up to the first sector that cannot
// be read. The bytes read before it (buffer.size() when all were).
std::size_t readAsFarAsPossible(ByteSource& source, std::uint64_t offset,
                                std::span<std::uint8_t> buffer, std::size_t sectorBytes);

}  // namespace qm
