#pragma once
// Thin wrappers over the DOS and BIOS services the program asks questions of. They report through
// their results and never show a message or raise an error.

#include <cstdint>
#include <optional>
#include <string>

#include "console/scroll_region.h"
#include "platform/dos.h"

namespace qm {

// The default drive as letter and colon, e.g. "A:".
std::string getDefaultDrive(Dos& dos);

struct DiskFreeSpace {
    std::int16_t totalClusters = 0;
    std::int16_t sectorsPerCluster = 0;
    std::int16_t bytesPerSector = 0;
    std::int16_t freeClusters = 0;
};

// driveText is rewritten to the default drive when it is empty.
DiskFreeSpace getDiskFreeSpace(Dos& dos, std::string& driveText);

struct DiskSpace {
    std::int32_t totalBytes = 0;
    std::int32_t freeBytes = 0;
};

// Byte totals in 32-bit signed arithmetic, as DOS function 36h's counts give them.
DiskSpace getDiskSpace(Dos& dos, std::string& driveText);

// The volume serial number in the boot sector of the disk in the drive (IOCTL get media ID); none
// for a disk without one, a host directory or a drive without a disk. driveText as above.
std::optional<std::uint32_t> getVolumeSerial(Dos& dos, std::string& driveText);

// True when the file or directory exists (hidden ones too).
bool fileExists(Dos& dos, const std::string& fileName);

// 0 when the printer on port (1 or 2) is selected, has paper and reports no I/O error; otherwise
// (AH AND 38h) XOR 10h in the high byte: 0800h I/O error, 1000h not selected, 2000h out of paper.
int getPrinterStatus(Dos& dos, int port);

}  // namespace qm
