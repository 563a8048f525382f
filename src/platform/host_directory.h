#pragma once
// A host directory seen as a DOS directory: 8.3 names (with DOS-style aliases for the rest),
// attribute bytes, DOS date and time words, and free space in the counts DOS function 36h gives.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace qm {

struct HostEntry {
    std::string hostName;
    FcbName dosName{};
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
};

// Entries in readdir order, without "." and "..". Throws DosError when the directory cannot be
// read (76 when it is missing).
std::vector<HostEntry> listHostDirectory(const std::string& directory);

// The 8.3 names of a directory's host names, in the same order: a name that fits 8.3 keeps it in
// capitals, the others get an alias (LONGNA~1.TXT), each unique within the list.
std::vector<FcbName> dosNamesFor(const std::vector<std::string>& hostNames);

// Attribute bits from Samba's user.DOSATTRIB value ("0x22", or its binary form); nullopt when the
// value cannot be read.
std::optional<std::uint8_t> parseDosAttrib(std::string_view value);

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
// Local time as DOS date and time words, clamped to 1980-01-01 .. 2107-12-31 23:59:58.
DosDateTime dosDateTime(std::time_t when);

// Total and free bytes in the counts of a large DOS drive: 512-byte sectors, power-of-two
// clusters, at most 32767 clusters, so that every product of the counts fits a signed 32-bit total.
DiskFreeSpaceRegisters dosFreeSpaceFor(std::uint64_t totalBytes, std::uint64_t freeBytes);
// dosFreeSpaceFor over statvfs of the directory; throws DosError 71 when that fails.
DiskFreeSpaceRegisters hostFreeSpace(const std::string& directory);

// The attribute byte of one host file or directory (as listHostDirectory gives it); nullopt when it
// does not exist.
std::optional<std::uint8_t> hostAttributes(const std::string& path);

}  // namespace qm
