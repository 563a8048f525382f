#pragma once
// The drive of a host directory: its files under their 8.3 names or aliases, read and written.

#include <memory>
#include <string>

#include "platform/drive_source.h"

namespace qm {

std::unique_ptr<Drive> openHostDirectoryDrive(const std::string& root);

}  // namespace qm
