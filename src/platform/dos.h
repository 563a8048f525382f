#pragma once
// The DOS and BIOS services the program needs, as one interface. Failures of the file and device
// operations are thrown as DosError; the service queries answer through their results.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/error_numbers.h"
#include "platform/disk_tree.h"
#include "platform/find_record.h"

namespace qm {

// A numbered error condition of a file, device or disk operation (base/error_numbers.h). Its
// text names the condition with the number: "DOS error 61 (disk full): detail".
struct DosError : std::runtime_error {
    DosError(int number_, int location_ = 0, const std::string& detail_ = {})
        : std::runtime_error("DOS error " + std::to_string(number_) + conditionText(number_) +
                             (detail_.empty() ? std::string() : ": " + detail_)),
          number(number_),
          location(location_),
          detail(detail_) {}
    int number;
    int location;
    std::string detail;  // host-side reason, for diagnostics only
    // A print command's own words: the last lines of its standard error (at most 4 KiB).
    std::string commandMessages;

private:
    static std::string conditionText(int number) {
        const std::string_view condition = errorCondition(number);
        return condition.empty() ? std::string() : " (" + std::string(condition) + ")";
    }
};

// Details of DosError that callers tell apart.
namespace dos_reason {
inline constexpr const char* noDiskette = "no diskette in the drive";
// A write to a pipe or named pipe whose reader has gone (EPIPE): nothing more can reach it.
inline constexpr const char* outputClosed = "the output closed";
}  // namespace dos_reason

// Raw answer of DOS function 36h: AX, BX, CX, DX.
struct DiskFreeSpaceRegisters {
    std::uint16_t sectorsPerCluster = 0xFFFF;  // AX; FFFFh for a drive DOS rejects
    std::uint16_t freeClusters = 0;            // BX
    std::uint16_t bytesPerSector = 0;          // CX
    std::uint16_t totalClusters = 0;           // DX
};

enum class FileMode { input, output, append };

// An open file or device. Every failure is thrown as DosError.
class DosFile {
public:
    virtual ~DosFile() = default;
    // Reads up to size bytes; returns the count (0 at the end of the file).
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void close() = 0;
};

// Asked again and again while the program waits for a print command to end, with the seconds
// left before the command is stopped; it may wait up to about 100 ms for a key. False: the user
// gives up.
using CommandWait = std::function<bool(int secondsLeft)>;

// The printer LPT1 or LPT2 opened for output. A device or a file stays open for the whole run; a
// print command ("|lp -d NAME -o raw") is a queue or a converter that acts when its input ends,
// so it takes one job per Print run, which the run ends.
class PrinterChannel : public DosFile {
public:
    std::size_t read(char*, std::size_t) override {
        throw DosError(dos_error::badFileMode, 0, "the printer is open for output");
    }
    // True for a print command: each run is one job, ended with the clean-up and endJob.
    virtual bool takesJobs() const { return false; }
    // Before a Print run writes: a file printer whose path names another file by now (the old
    // one removed or renamed) is opened again there, appending.
    virtual void beginJob() {}
    // A print command that has had bytes since its last job gets the end of its input and is
    // waited for (wait, when given, is asked meanwhile). False when the user gave up; throws
    // DosError when the job failed: 25 for a non-zero exit or input left unread, 24 for a
    // command that did not end in time. The command is not running afterwards.
    virtual bool endJob(const CommandWait& wait = {}) {
        (void)wait;
        return true;
    }
    // Bytes were written to a print command since its last job ended.
    virtual bool jobOpen() const { return false; }
};

class Dos {
public:
    virtual ~Dos() = default;
    // Function 19h: 0 for A, 1 for B ...
    virtual int currentDrive() = 0;
    // Function 36h with DL = drive number (1 = A).
    virtual DiskFreeSpaceRegisters diskFreeSpace(int driveNumber) = 0;
    // Function 4300h: true (carry clear) when the path names a file or directory.
    virtual bool getFileAttributes(const std::string& path, std::uint16_t& attributes) = 0;
    // Function 4Eh into the 43-byte find buffer (platform/find_record.h); returns the carry flag
    // (0 found, 1 none).
    virtual int findFirst(const std::string& pattern, std::uint16_t attributeMask,
                          std::string& findBuffer) = 0;
    // Function 4Fh with the buffer findFirst filled; returns the carry flag.
    virtual int findNext(std::string& findBuffer, std::uint16_t attributeMask) = 0;
    // Opens a host file, or a file on an emulated drive ("A:\NAME"). Throws DosError.
    virtual std::unique_ptr<DosFile> openFile(const std::string& path, FileMode mode) = 0;
    // Replaces a host file's content as one step: the old file survives any failure.
    virtual void replaceFile(const std::string& path, std::string_view content) = 0;
    // BIOS 17h function 02h for LPT(port): the status byte AH.
    virtual std::uint8_t printerStatus(int port) = 0;
    // Opens the device LPT(port) for output. Never fails; writes to a dead target throw.
    virtual std::unique_ptr<PrinterChannel> openPrinter(int port) = 0;
    // Opens a host file or device that a batch run's printer output goes to: a file is created
    // or emptied; a device or a named pipe takes the bytes as a printer port does, with its
    // time-out. Throws DosError when it cannot be opened. By default the file of openFile.
    virtual std::unique_ptr<PrinterChannel> openOutput(const std::string& path);
    // EXEC of the command interpreter, interactive; returns when the user leaves it.
    virtual void runCommandInterpreter() = 0;
    // IOCTL 440Dh minor 66h (get media ID), drive 1 = A: the volume serial number in the boot
    // sector of the disk in the drive; none for a disk without one or when the drive has no disk.
    virtual std::optional<std::uint32_t> mediaSerialNumber(int driveNumber) {
        (void)driveNumber;
        return std::nullopt;
    }
    // The host path that drive 1 = A stands for (image file, device or directory); empty when none.
    virtual std::string driveSourcePath(int driveNumber) {
        (void)driveNumber;
        return {};
    }

    // Between holdMedia and releaseMedia a drive is opened once and serves every request: one
    // Read takes the boot sector, the FAT and the root directory from the medium once each. The
    // next Read opens the drive afresh, so a changed diskette is seen. Holds nest.
    virtual void holdMedia() {}
    virtual void releaseMedia() {}
    // Which device, image or directory drive driveNumber is, for the user; "" when unknown.
    virtual std::string driveDescription(int driveNumber) {
        (void)driveNumber;
        return {};
    }
    // The whole tree of the disk in drive 1 = A (platform/disk_tree.h), from the held drive when
    // the media are held; none where this DOS has no such drive. Throws DosError as openFile does
    // when the drive cannot be opened or its FAT or root directory read.
    virtual std::optional<DiskTree> readDiskTree(int driveNumber, const TreeOptions& options) {
        (void)driveNumber;
        (void)options;
        return std::nullopt;
    }
};

// A file opened for output, as a printer channel.
class FileChannel : public PrinterChannel {
public:
    explicit FileChannel(std::unique_ptr<DosFile> file) : file_(std::move(file)) {}
    void write(std::string_view bytes) override { file_->write(bytes); }
    void close() override { file_->close(); }

private:
    std::unique_ptr<DosFile> file_;
};

inline std::unique_ptr<PrinterChannel> Dos::openOutput(const std::string& path) {
    return std::make_unique<FileChannel>(openFile(path, FileMode::output));
}

// Holds the media for the life of a scope (see Dos::holdMedia).
class MediaHold {
public:
    explicit MediaHold(Dos& dos) : dos_(dos) { dos_.holdMedia(); }
    ~MediaHold() { dos_.releaseMedia(); }
    MediaHold(const MediaHold&) = delete;
    MediaHold& operator=(const MediaHold&) = delete;

private:
    Dos& dos_;
};

}  // namespace qm
