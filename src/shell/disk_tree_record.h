#pragma once
// The whole tree of a disk in its collection catalog record: every folder's entries after the
// root directory's, each entry's path and long name, each file's fingerprint when asked, and the
// damage the walk found.

#include <string>

#include "collection/collection_disk.h"
#include "platform/disk_tree.h"
#include "platform/dos.h"

namespace qm {

// QM4_CHECKSUMS=1 in the environment: the interactive Read records every file's SHA-256 too.
bool checksumsAsked(const char* const* environment);

// The tree added to disk, a Read's record of its root directory (collectionDiskOfRead): the
// entries of the root get their paths, long names and fingerprints, the entries of the folders
// come after them in the order of the walk, and the damage and the unreadable files are noted.
void addDiskTree(CollectionDisk& disk, const DiskTree& tree);

// The tree of the disk in drive driveNumber (held by the caller, so that the Read's boot sector,
// FAT and root directory serve it) added to disk. False, disk left as it was, where the drive has
// no tree or its FAT or root directory cannot be read; why goes into problem.
bool recordDiskTree(Dos& dos, int driveNumber, bool checksums, CollectionDisk& disk,
                    std::string& problem);

// "2 files unreadable, the tree damaged in 1 place" for a disk with either; "" for a sound one.
std::string treeTroubleText(const CollectionDisk& disk);

}  // namespace qm
