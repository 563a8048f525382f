#include "services/dos_services.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace qm {

namespace {

// The DOS drive number of a drive text: the capital of its first character minus 64 (A = 1).
int driveNumberOf(const std::string& driveText) {
    return std::toupper(static_cast<unsigned char>(driveText[0])) - 64;
}

constexpr std::uint16_t kRejectedDrive = 0xFFFF;  // AX of function 36h for a drive DOS refuses

// Counts are unsigned 16-bit words: a FAT16 volume or a host directory can report more than
// 32767 clusters, which a signed reading would turn into a negative disk size.
std::int32_t bytesOf(std::int16_t clusters, std::int16_t sectorsPerCluster,
                     std::int16_t bytesPerSector) {
    const std::int64_t product = std::int64_t{static_cast<std::uint16_t>(clusters)} *
                                 static_cast<std::uint16_t>(sectorsPerCluster) *
                                 static_cast<std::uint16_t>(bytesPerSector);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(product, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string getDefaultDrive(Dos& dos) {
    return std::string(1, static_cast<char>(dos.currentDrive() + 65)) + ":";
}

DiskFreeSpace getDiskFreeSpace(Dos& dos, std::string& driveText) {
    if (driveText.empty()) driveText = getDefaultDrive(dos);
    const DiskFreeSpaceRegisters r = dos.diskFreeSpace(driveNumberOf(driveText));
    DiskFreeSpace space;
    space.totalClusters = static_cast<std::int16_t>(r.totalClusters);
    space.sectorsPerCluster = static_cast<std::int16_t>(r.sectorsPerCluster);
    space.bytesPerSector = static_cast<std::int16_t>(r.bytesPerSector);
    space.freeClusters = static_cast<std::int16_t>(r.freeClusters);
    return space;
}

DiskSpace getDiskSpace(Dos& dos, std::string& driveText) {
    if (driveText.empty()) driveText = getDefaultDrive(dos);
    const DiskFreeSpace space = getDiskFreeSpace(dos, driveText);
    // A refused drive has no size; 0 keeps View and Print refusing instead of showing nonsense.
    if (static_cast<std::uint16_t>(space.sectorsPerCluster) == kRejectedDrive) return {};
    DiskSpace result;
    result.totalBytes = bytesOf(space.totalClusters, space.sectorsPerCluster, space.bytesPerSector);
    result.freeBytes = bytesOf(space.freeClusters, space.sectorsPerCluster, space.bytesPerSector);
    return result;
}

std::optional<std::uint32_t> getVolumeSerial(Dos& dos, std::string& driveText) {
    if (driveText.empty()) driveText = getDefaultDrive(dos);
    return dos.mediaSerialNumber(driveNumberOf(driveText));
}

bool fileExists(Dos& dos, const std::string& fileName) {
    std::uint16_t attributes = 0;
    return dos.getFileAttributes(fileName, attributes);
}

int getPrinterStatus(Dos& dos, int port) {
    const int ax = dos.printerStatus(port) << 8;
    return (ax & 0x3800) ^ 0x1000;
}

}  // namespace qm
