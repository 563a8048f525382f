#pragma once
// Host files behind the DOS file services: the last path component found case-insensitively,
// host failures thrown as DosError numbers, and replacing a file's content in one step.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace qm {

// The DOS error number of a failed host call on path (errno err). ENOENT becomes 76 when the
// directory that should hold path is missing, else 53.
int hostErrorNumber(int err, const std::string& path);

// The path with its last component replaced by the existing entry of the same name in another case
// (the exact name wins); the path unchanged when there is none.
std::string resolveHostPath(const std::string& path);

// Opens a host file: input reads, output creates or truncates, append creates or appends.
std::unique_ptr<DosFile> openHostFile(const std::string& path, FileMode mode);

// Writes content to a temporary file beside path, syncs it and renames it over path, then syncs
// the directory. Any failure throws and leaves the old file as it was, with no temporary behind.
void replaceHostFile(const std::string& path, std::string_view content);

// A file of bytes held in memory, for input (a file read from a diskette image).
std::unique_ptr<DosFile> memoryInputFile(std::string content);

}  // namespace qm
