#pragma once
// The whole tree of a host folder used as a drive: each folder's entries as the drive lists them
// (listHostDirectory: 8.3 names and aliases, attributes, DOS dates), the host name as the long
// name where it differs from the 8.3 one. Symbolic links are not followed: a link is listed as
// what it points to, a linked folder is not entered. Bounded: a folder whose DOS path passes
// kMaxDosFolderPath is not entered, a folder met a second time (a bind mount) neither, and the
// walk stops at maxEntries entries; each is recorded as damage.

#include <cstddef>
#include <string>

#include "platform/disk_tree.h"

namespace qm {

DiskTree readHostTree(const std::string& root, const TreeOptions& options,
                      std::size_t maxEntries = kMaxHostTreeEntries);

}  // namespace qm
