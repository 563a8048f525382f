#pragma once
// The drives A: and B: behind one interface: a FAT12/FAT16 image file or block device (read-only),
// or a host directory. A drive is opened afresh for every request, so a changed diskette is seen.
// Each kind is in a file of its own: image_file_drive, block_device_drive, archival_drive (decoded
// images) and host_directory_drive, the FAT ones over fat_image_drive; openDrive chooses.

#include <sys/stat.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_tree.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace qm {

// One directory entry as find first/next reports it.
struct DriveEntry {
    FcbName dosName{};
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
};

// Paths are DOS path components below the root ({"SUB", "FILE.TXT"}). Failures throw DosError.
class Drive {
public:
    virtual ~Drive() = default;
    virtual DiskFreeSpaceRegisters freeSpace() = 0;
    // The entries of a directory in directory order (76 when it does not exist).
    virtual std::vector<DriveEntry> listDirectory(const std::vector<std::string>& directory) = 0;
    // The attribute byte of a file or directory; nullopt when there is none of that name.
    virtual std::optional<std::uint8_t> attributes(const std::vector<std::string>& path) = 0;
    virtual std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path,
                                              FileMode mode) = 0;
    // Replaces a file's content in one step (a host directory drive only).
    virtual void replaceFile(const std::vector<std::string>& path, std::string_view content) = 0;
    // Bytes read from the medium since the drive was opened.
    virtual std::uint64_t bytesRead() const { return 0; }
    // The volume serial number of the boot sector; none for a disk without one or a directory.
    virtual std::optional<std::uint32_t> volumeSerial() const { return std::nullopt; }
    // Every file and folder of the disk (fat_tree.h, host_tree.h). Damage below the root is
    // recorded in the tree; a FAT or root directory that cannot be read throws DosError 72.
    virtual DiskTree readTree(const TreeOptions& options) = 0;
};

class ByteSource;

// The image decoded from an archival or compressed image file, kept from one opening of a drive
// to the next for as long as the file stays the same: only the first Read of such a file pays for
// its decoding. The same file has the same device, inode, size and modification and change
// times; a file whose last change is less than a few seconds old when it is decoded is not kept,
// since a second change within the same tick of the file system's clock would leave its times
// as they were.
class DecodedImageCache {
public:
    // The wall clock that file systems stamp changes with; a test may give its own.
    using Clock = std::function<struct timespec()>;
    explicit DecodedImageCache(Clock now = {});

    // The sectors kept for this file (as fstat describes it), or none.
    std::shared_ptr<ByteSource> find(const struct stat& file) const;
    // The time to note just before describing a file that is about to be decoded.
    struct timespec now() const;
    // Keeps the sectors decoded from file, described at seenAt, unless the file was changed too
    // recently to tell its next change by its times.
    void keep(const struct stat& file, const struct timespec& seenAt,
              std::shared_ptr<ByteSource> sectors);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        std::int64_t modified_ns = 0;
        std::int64_t changed_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityOf(const struct stat& file);

    Clock now_;
    Identity kept_;
    std::shared_ptr<ByteSource> sectors_;
};

// Opens the drive whose source is this host path: a directory, a block device, or an image file
// (raw, an archival format libdsk reads, or either compressed with gzip). A missing source, an
// empty drive or a medium without a FAT file system throw 71, a source the user may not read 70;
// the error's detail says which, in words. With a cache, an archival or compressed image file
// that has not changed since its last decoding is not decoded again.
std::unique_ptr<Drive> openDrive(const std::string& source, DecodedImageCache* cache = nullptr);

// Why source (with this stat) cannot be read, with the fix: for a device, the group to join.
std::string permissionReason(const std::string& source, const struct stat& st);

// The failure of a source that cannot be opened or examined (errno err): 70 with the reason for
// one the user may not read, 71 for one that is missing, empty or otherwise unreadable.
[[noreturn]] void throwOpenFailure(const std::string& source, int err);

}  // namespace qm
