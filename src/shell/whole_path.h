#pragma once
// Paths as the user can find them again from any folder.

#include <string>

namespace qm {

// The path made absolute and without "." and ".." parts; as it is when it cannot be.
std::string wholePath(const std::string& path);

// A disk's source as the collection catalog keeps it: the whole path of an image file or a
// folder, a device's path as it was given (a link such as /dev/disk/by-id/... stays one).
std::string catalogSourcePath(const std::string& source);

}  // namespace qm
