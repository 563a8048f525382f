#pragma once
// The DOS layer on Linux. Drives A: and B: come from QM4_A and QM4_B: an image file or block
// device holding FAT12/FAT16, or a host directory; without them, the first and second floppy
// drive found (see findFloppyDrives), looked for afresh at every opening. The printers
// LPT1 and LPT2 come from QM4_LPT1 and QM4_LPT2 (default LPT1.PRN and LPT2.PRN in the QM4
// directory). Every other path is a host path.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drive_source.h"
#include "platform/floppy_drives.h"
#include "platform/printer_port.h"

namespace qm {

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
EnvironmentLookup processEnvironment();

class LinuxDos;

// What --list-drives prints: the source of drives A and B, then any further floppy drive found,
// one a line, every name from outside (a variable, a vendor's name in sysfs) escaped for the
// terminal.
std::string driveListing(LinuxDos& dos);

class LinuxDos : public Dos {
public:
    LinuxDos() : LinuxDos(processEnvironment()) {}
    explicit LinuxDos(EnvironmentLookup environment, int printerTimeout_ms = 30000,
                      DeviceRoots deviceRoots = {});
    explicit LinuxDos(const std::map<std::string, std::string>& environment,
                      int printerTimeout_ms = 30000, DeviceRoots deviceRoots = {});

    int currentDrive() override;
    DiskFreeSpaceRegisters diskFreeSpace(int driveNumber) override;
    bool getFileAttributes(const std::string& path, std::uint16_t& attributes) override;
    int findFirst(const std::string& pattern, std::uint16_t attributeMask,
                  std::string& findBuffer) override;
    int findNext(std::string& findBuffer, std::uint16_t attributeMask) override;
    std::unique_ptr<DosFile> openFile(const std::string& path, FileMode mode) override;
    void replaceFile(const std::string& path, std::string_view content) override;
    std::uint8_t printerStatus(int port) override;
    std::unique_ptr<PrinterChannel> openPrinter(int port) override;
    std::unique_ptr<PrinterChannel> openOutput(const std::string& path) override;
    void runCommandInterpreter() override;
    std::optional<std::uint32_t> mediaSerialNumber(int driveNumber) override;
    std::string driveSourcePath(int driveNumber) override;
    void holdMedia() override;
    void releaseMedia() override;
    std::string driveDescription(int driveNumber) override;
    std::optional<DiskTree> readDiskTree(int driveNumber, const TreeOptions& options) override;

    // The host source of drive A or B: QM4_A or QM4_B, else the floppy drive found for it; ""
    // when there is none.
    std::string driveSource(char drive) const;
    const PrinterTarget& printerTarget(int port) const { return printers_[port == 2].target(); }
    const DeviceRoots& deviceRoots() const { return deviceRoots_; }

private:
    struct Search {
        FcbName pattern{};
        std::vector<DriveEntry> entries;
    };

    // Drive A or B: the held drive, or opened afresh; throws 68 for another letter.
    std::shared_ptr<Drive> openDriveFor(char drive);
    // Fills findBuffer, which holds the search's record, with the first entry of the search from
    // index on; 0 found, 1 none.
    int continueSearch(std::uint32_t id, std::uint32_t index, std::uint16_t attributeMask,
                       std::string& findBuffer);

    EnvironmentLookup environment_;
    DeviceRoots deviceRoots_;
    std::array<std::string, 2> configuredDrives_;  // QM4_A and QM4_B, "" when not set
    int holds_ = 0;
    std::array<std::shared_ptr<Drive>, 2> heldDrives_;
    // An archival image is decoded once for the Reads of its drive while its file stays the same.
    std::array<DecodedImageCache, 2> imageCaches_;
    std::array<PrinterPort, 2> printers_;
    int printerTimeout_ms_;  // the printers' and a batch output's
    std::map<std::uint32_t, Search> searches_;
    std::uint32_t nextSearchId_ = 1;
};

}  // namespace qm
