/*
 * Opens a host path as an emulated diskette drive and serves DOS file requests from it. openDrive
 * sorts the path by its kind: a directory becomes a HostDirectoryDrive, while a block device or an
 * image file becomes a FatImageDrive over a ByteSource that reads the device, the file or decoded
 * sectors. An image file that the cache does not know is tried as a raw image first and decoded
 * only when that finds no FAT file system; DecodedImageCache carries the decoded sectors to the
 * next opening. A descriptor handed to a byte source is closed by that source, so the opening
 * functions close it themselves only before that point.
 */
#include "platform/drive_source.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/archival_image.h"
#include "platform/fat_image.h"
#include "platform/fat_tree.h"
#include "platform/host_directory.h"
#include "platform/host_file.h"
#include "platform/host_tree.h"

namespace qm {

namespace {

bool hasWildcard(std::string_view name) {
    return name.find_first_of("?*") != std::string_view::npos;
}

// An image file read with pread, counting what it reads.
class FileByteSource : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileByteSource() override { ::close(fd_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // Testing offset first keeps size_ - offset from wrapping around. With a size of 1000, a
        // request for 20 bytes at 990 is refused because only 10 are left; a request is not
        // shortened to what remains.
        if (offset > size_ || buffer.size() > size_ - offset) return false;
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means that the file has become shorter than size_, which was measured when the
            // drive was opened. Bytes already read stay counted, and the buffer may be partly
            // filled.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t bytesRead_ = 0;
};

// A block device read around the page cache (O_DIRECT): on a diskette every sector costs a turn
// of the disk, so exactly the sectors asked for are read, and always from the medium.
class DeviceByteSource : public ByteSource {
public:
    DeviceByteSource(int fd, std::uint64_t size, std::size_t blockSize)
        : fd_(fd), size_(size), blockSize_(blockSize) {}
    ~DeviceByteSource() override { ::close(fd_); }
    DeviceByteSource(const DeviceByteSource&) = delete;
    DeviceByteSource& operator=(const DeviceByteSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > size_ || buffer.size() > size_ - offset) return false;
        if (buffer.empty()) return true;
        // Direct reads need an offset and a length in whole blocks, so the range is widened to
        // them. With 512-byte blocks, 100 bytes at 1000 become the range 512 to 1536, and the
        // wanted part starts 488 bytes into the temporary buffer.
        const std::uint64_t first = offset / blockSize_ * blockSize_;
        const std::uint64_t end =
            std::min(size_, (offset + buffer.size() + blockSize_ - 1) / blockSize_ * blockSize_);
        const std::size_t length = static_cast<std::size_t>(end - first);
        // O_DIRECT needs aligned memory too, and aligned_alloc is given a size rounded up to a
        // multiple of the alignment: 1024 bytes become 4096. Such memory has to be released with
        // free, hence the deleter.
        std::unique_ptr<void, decltype(&std::free)> aligned(
            std::aligned_alloc(kAlignment, (length + kAlignment - 1) / kAlignment * kAlignment),
            &std::free);
        if (!aligned) return false;
        auto* bytes = static_cast<std::uint8_t*>(aligned.get());
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n =
                pread(fd_, bytes + done, length - done, static_cast<off_t>(first + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            // Counts whole blocks as they come from the device, so the total can exceed the bytes
            // that callers asked for.
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        std::memcpy(buffer.data(), bytes + (offset - first), buffer.size());
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    static constexpr std::size_t kAlignment = 4096;
    int fd_;
    std::uint64_t size_;
    std::size_t blockSize_;
    std::uint64_t bytesRead_ = 0;
};

// A drive's view of sectors decoded once and shared: what this drive has read of them.
class SharedSectors : public ByteSource {
public:
    // Shares ownership, so the sectors stay usable by this drive even after the cache has let go
    // of them or taken those of another file.
    explicit SharedSectors(std::shared_ptr<ByteSource> sectors) : sectors_(std::move(sectors)) {}

    std::uint64_t size() const override { return sectors_->size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (!sectors_->read(offset, buffer)) return false;
        bytesRead_ += buffer.size();
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    std::shared_ptr<ByteSource> sectors_;
    std::uint64_t bytesRead_ = 0;
};

// The values are matched by position to DriveEntry, where time comes before date; both are 16 bits
// wide, so swapping them would still compile.
DriveEntry driveEntry(const FatDirectoryEntry& e) {
    return {e.name, e.attributes, e.time, e.date, e.size};
}

// A read-only drive over a ByteSource. Names are looked up in their 11-byte form, and a path is
// walked from the root again on each call; this class keeps no directory between calls.
class FatImageDrive : public Drive {
public:
    // source_ must be declared before image_, which is built on a reference to it. When FatImage
    // refuses the sectors, the exception destroys source_ and with it closes a descriptor it owns,
    // so callers must not close that again.
    explicit FatImageDrive(std::unique_ptr<ByteSource> source)
        : source_(std::move(source)), image_(*source_) {}

    DiskFreeSpaceRegisters freeSpace() override {
        const FatGeometry& g = image_.geometry();
        DiskFreeSpaceRegisters regs;
        regs.sectorsPerCluster = g.sectorsPerCluster;
        regs.bytesPerSector = g.bytesPerSector;
        regs.totalClusters = static_cast<std::uint16_t>(g.clusterCount);
        regs.freeClusters = static_cast<std::uint16_t>(image_.freeClusters());
        return regs;
    }

    std::vector<DriveEntry> listDirectory(const std::vector<std::string>& directory) override {
        std::vector<DriveEntry> entries;
        for (const FatDirectoryEntry& e : entriesOf(directory)) entries.push_back(driveEntry(e));
        return entries;
    }

    std::optional<std::uint8_t> attributes(const std::vector<std::string>& path) override {
        try {
            if (auto entry = find(path)) return entry->attributes;
        } catch (const DosError& e) {
            // A missing directory on the way means that there is no such file either, so it gives
            // nullopt like a missing last component. Errors with another number go on to the
            // caller.
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path,
                                      FileMode mode) override {
        if (mode != FileMode::input)
            throw DosError(dos_error::permissionDenied, 0, "the diskette image is read-only");
        const std::optional<FatDirectoryEntry> entry = find(path);
        if (!entry) throw DosError(dos_error::fileNotFound, 0, "no such file on the diskette");
        if (entry->attributes & dos_attr::directory) throw DosError(75, 0, "is a directory");
        return memoryInputFile(image_.fileContent(*entry));
    }

    void replaceFile(const std::vector<std::string>&, std::string_view) override {
        throw DosError(dos_error::permissionDenied, 0, "the diskette image is read-only");
    }

    std::uint64_t bytesRead() const override { return source_->bytesRead(); }
    std::optional<std::uint32_t> volumeSerial() const override {
        return image_.geometry().volumeSerial;
    }
    DiskTree readTree(const TreeOptions& options) override { return readFatTree(image_, options); }

private:
    // The entries of a directory, following subdirectories from the root.
    std::vector<FatDirectoryEntry> entriesOf(const std::vector<std::string>& directory) {
        std::vector<FatDirectoryEntry> entries = image_.rootDirectory();
        for (const std::string& component : directory) {
            const FcbName wanted = toFcbName(component);
            // Points into entries, so it is valid only until entries is replaced at the end of
            // this pass; firstCluster is read there before the assignment takes place.
            const FatDirectoryEntry* next = nullptr;
            for (const FatDirectoryEntry& e : entries) {
                if ((e.attributes & (dos_attr::directory | dos_attr::volume)) ==
                        dos_attr::directory &&
                    e.name == wanted) {
                    next = &e;
                    break;
                }
            }
            if (next == nullptr || hasWildcard(component))
                throw DosError(dos_error::pathNotFound, 0, component + ": no such directory");
            // ".." of a first-level directory points at the root as cluster 0.
            entries = next->firstCluster == 0 ? image_.rootDirectory()
                                              : image_.subdirectory(next->firstCluster);
        }
        return entries;
    }

    // An empty path is the root, which has no entry of its own, and gives nullopt as a pattern
    // does. The volume label is passed over, since it may have the same 11 bytes as a file.
    std::optional<FatDirectoryEntry> find(const std::vector<std::string>& path) {
        if (path.empty() || hasWildcard(path.back())) return std::nullopt;
        const std::vector<std::string> directory(path.begin(), path.end() - 1);
        const FcbName wanted = toFcbName(path.back());
        for (const FatDirectoryEntry& e : entriesOf(directory)) {
            if ((e.attributes & dos_attr::volume) == 0 && e.name == wanted) return e;
        }
        return std::nullopt;
    }

    std::unique_ptr<ByteSource> source_;
    FatImage image_;
};

// FatImage's refusal of sectors that hold no FAT file system; a FAT32 one says so itself and goes
// to the user as it is.
bool holdsNoFat(const DosError& e) {
    // rfind from position 0 tests only the start of the detail. A FAT32 refusal is thus not taken
    // for a missing file system, and no attempt to decode the file follows it.
    return e.number == dos_error::diskNotReady && e.detail.rfind("FAT32", 0) != 0;
}

constexpr std::size_t kMaxDecompressedBytes = 16u << 20;

// An archival image whose sectors hold no FAT file system says which format it is.
std::unique_ptr<Drive> openArchivalDrive(const ArchivalImage& image) {
    try {
        return std::make_unique<FatImageDrive>(std::make_unique<SharedSectors>(image.sectors));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
        throw DosError(dos_error::diskNotReady, 0,
                       image.formatName + " image that holds no FAT file system");
    }
}

// Serves a host directory as a drive. DOS components are resolved one at a time against directory
// listings, because the 8.3 name in a path may differ from the name on the host.
class HostDirectoryDrive : public Drive {
public:
    explicit HostDirectoryDrive(std::string root) : root_(std::move(root)) {}

    DiskFreeSpaceRegisters freeSpace() override { return hostFreeSpace(root_); }

    std::vector<DriveEntry> listDirectory(const std::vector<std::string>& directory) override {
        std::vector<DriveEntry> entries;
        for (const HostEntry& e : listHostDirectory(directoryPath(directory)))
            entries.push_back({e.dosName, e.attributes, e.time, e.date, e.size});
        return entries;
    }

    std::optional<std::uint8_t> attributes(const std::vector<std::string>& path) override {
        try {
            // existingPath splits off the last component, so it needs a path of at least one; the
            // root has no attributes to report here, as on a FAT image.
            if (path.empty()) return std::nullopt;
            if (auto host = existingPath(path)) return hostAttributes(*host);
        } catch (const DosError& e) {
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path,
                                      FileMode mode) override {
        return openHostFile(hostPath(path, mode != FileMode::input), mode);
    }

    void replaceFile(const std::vector<std::string>& path, std::string_view content) override {
        replaceHostFile(hostPath(path, true), content);
    }

    DiskTree readTree(const TreeOptions& options) override { return readHostTree(root_, options); }

private:
    // The host name in dir of the entry whose 8.3 name (or alias) is name.
    std::optional<std::string> lookUp(const std::string& dir, const std::string& name) {
        if (hasWildcard(name)) return std::nullopt;
        const FcbName wanted = toFcbName(name);
        const std::vector<HostEntry> entries = listHostDirectory(dir);
        // The whole listing is searched by 8.3 name first, so such a match wins over a matching
        // host name, whatever their order in the directory. The second pass finds a file by its
        // host name where the DOS name in the listing is an alias.
        for (const HostEntry& e : entries) {
            if (e.dosName == wanted) return dir + "/" + e.hostName;
        }
        for (const HostEntry& e : entries) {
            if (equalsIgnoringCase(e.hostName, name)) return dir + "/" + e.hostName;
        }
        return std::nullopt;
    }

    std::string directoryPath(const std::vector<std::string>& components) {
        std::string dir = root_;
        for (const std::string& component : components) {
            std::optional<std::string> next = lookUp(dir, component);
            struct stat st {};
            // stat follows symbolic links, so a link to a directory can be entered. A missing name
            // and the name of a plain file both end as path not found.
            if (!next || stat(next->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw DosError(dos_error::pathNotFound, 0, component + ": no such directory");
            dir = *next;
        }
        return dir;
    }

    std::optional<std::string> existingPath(const std::vector<std::string>& path) {
        const std::string dir =
            directoryPath(std::vector<std::string>(path.begin(), path.end() - 1));
        return lookUp(dir, path.back());
    }

    // A missing last component is a new file of the name as given, when creating is allowed.
    std::string hostPath(const std::vector<std::string>& path, bool mayCreate) {
        if (path.empty()) throw DosError(75, 0, "the root directory is not a file");
        const std::string dir =
            directoryPath(std::vector<std::string>(path.begin(), path.end() - 1));
        if (auto found = lookUp(dir, path.back())) return *found;
        if (!mayCreate) throw DosError(dos_error::fileNotFound, 0, path.back() + ": not found");
        // The directory has already been resolved, so only the last component may be new. It keeps
        // the caller's spelling, such as "Notes.txt", whereas the directories take that of the
        // host.
        return dir + "/" + path.back();
    }

    std::string root_;
};

// Within this time of a change, a second change may leave a file's times as they were: the
// kernel stamps them with a clock that moves in ticks, and FAT file systems keep 2 s steps.
constexpr std::int64_t kTimestampSteps_ns = 3'000'000'000;

// The widening comes before the multiplication, so that it is done in 64 bits. The result covers
// about 292 years on either side of 1970.
std::int64_t nanoseconds(const struct timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct timespec wallClock() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

DecodedImageCache::DecodedImageCache(Clock now) : now_(now ? std::move(now) : Clock(wallClock)) {}

DecodedImageCache::Identity DecodedImageCache::identityOf(const struct stat& file) {
    // A replaced file can have the size and modification time of the old one; the inode and change
    // time help to tell them apart. The order must be that of the fields of Identity.
    return {file.st_dev, file.st_ino, file.st_size, nanoseconds(file.st_mtim),
            nanoseconds(file.st_ctim)};
}

std::shared_ptr<ByteSource> DecodedImageCache::find(const struct stat& file) const {
    // sectors_ is tested first because keep can drop the sectors without clearing kept_, which may
    // then still match a file.
    if (!sectors_ || identityOf(file) != kept_) return nullptr;
    return sectors_;
}

struct timespec DecodedImageCache::now() const {
    return now_();
}

void DecodedImageCache::keep(const struct stat& file, const struct timespec& seenAt,
                             std::shared_ptr<ByteSource> sectors) {
    // Every change of a file sets its change time, whatever it does to the others.
    if (nanoseconds(file.st_ctim) + kTimestampSteps_ns >= nanoseconds(seenAt)) {
        // For a file changed at 100 s, sectors of a file seen at 102 s are not kept (103 >= 102),
        // while at 104 s they are. There is room for one image, and a refusal empties it even if
        // it held another file.
        sectors_.reset();
        return;
    }
    kept_ = identityOf(file);
    sectors_ = std::move(sectors);
}

std::string permissionReason(const std::string& source, const struct stat& st) {
    std::string reason = "no permission to read " + source;
    if (!S_ISBLK(st.st_mode)) return reason;
    const struct group* owner = getgrgid(st.st_gid);
    // Joining the group would not help, or cannot be advised, when the group is unknown, is that
    // of root, or has no read permission on the device.
    if (owner == nullptr || st.st_gid == 0 || (st.st_mode & S_IRGRP) == 0)
        return reason + " (ask the administrator for read access to the device)";
    const struct passwd* user = getpwuid(geteuid());
    // Without an account entry, the shell is left to fill in the name when the command is run.
    const std::string userName = user != nullptr ? user->pw_name : "$USER";
    const std::string group = owner->gr_name;
    return reason + ": the device belongs to the group " + group + "; add yourself with " +
           "\"sudo adduser " + userName + " " + group + "\" and log in again";
}

namespace {

// err is passed in because callers close the descriptor first, and that may change errno.
[[noreturn]] void throwOpenFailure(const std::string& source, int err) {
    if (err == EACCES || err == EPERM) {
        struct stat st {};
        // If even stat fails, the path is treated as a plain file, and the message leaves out the
        // advice about device groups.
        if (::stat(source.c_str(), &st) != 0) st.st_mode = S_IFREG;
        throw DosError(dos_error::permissionDenied, 0, permissionReason(source, st));
    }
    if (err == ENOMEDIUM || err == ENXIO)
        throw DosError(dos_error::diskNotReady, 0, dos_reason::noDiskette);
    if (err == ENOENT) throw DosError(dos_error::diskNotReady, 0, "no such file or device");
    throw DosError(dos_error::diskNotReady, 0, std::strerror(err));
}

// Sizes of raw images of the common diskette formats, 160 KB to 2.88 MB.
constexpr std::array<std::uint64_t, 10> kRawDisketteSizes{
    163840, 184320, 327680, 368640, 737280, 1228800, 1474560, 1720320, 1763328, 2949120};

// Only the wording of an error depends on this; a raw image of another size still opens when it
// holds a FAT file system. 1474560, for example, is 80 tracks on 2 sides with 18 sectors of 512
// bytes.
bool hasDisketteSize(std::uint64_t size) {
    return std::find(kRawDisketteSizes.begin(), kRawDisketteSizes.end(), size) !=
           kRawDisketteSizes.end();
}

std::unique_ptr<Drive> openDevice(const std::string& source) {
    int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_DIRECT);
    // EINVAL here can mean that O_DIRECT is not supported; without it, the reads go through the
    // page cache but keep to whole blocks.
    if (fd < 0 && errno == EINVAL) fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throwOpenFailure(source, errno);
    std::uint64_t size = 0;
    int blockSize = 512;
    if (ioctl(fd, BLKGETSIZE64, &size) != 0 || ioctl(fd, BLKSSZGET, &blockSize) != 0 ||
        blockSize <= 0) {
        const int err = errno;
        ::close(fd);
        throwOpenFailure(source, err);
    }
    // An empty USB floppy drive or a detached loop device has no size.
    if (size == 0) {
        ::close(fd);
        throw DosError(dos_error::diskNotReady, 0, dos_reason::noDiskette);
    }
    try {
        return std::make_unique<FatImageDrive>(
            std::make_unique<DeviceByteSource>(fd, size, static_cast<std::size_t>(blockSize)));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
        throw DosError(dos_error::diskNotReady, 0, "no FAT file system on the diskette");
    }
}

// The sectors of an image file that is not a raw image: gzip around a raw or an archival image,
// or an archival image.
ArchivalImage decodeImageFile(const std::string& source, std::uint64_t size, bool gzip) {
    if (gzip) {
        std::vector<std::uint8_t> content = gunzipFile(source, kMaxDecompressedBytes);
        bool raw = true;
        try {
            // The probe only finds out whether the unpacked bytes are a raw FAT image. It lives
            // within the try block, so both helper objects are gone when content is moved below.
            MemoryByteSource bytes(content);
            FatImage probe(bytes);
        } catch (const DosError& e) {
            if (!holdsNoFat(e)) throw;
            raw = false;
        }
        if (raw)
            return {std::make_shared<OwnedByteSource>(std::move(content)), "a gzip-compressed raw"};
        if (std::optional<ArchivalImage> image = openArchivalImage(content))
            return std::move(*image);
        throw DosError(dos_error::diskNotReady, 0,
                       "a gzip-compressed file that holds no diskette image in a known format");
    }
    if (std::optional<ArchivalImage> image = openArchivalImage(source)) return std::move(*image);
    if (hasDisketteSize(size))
        throw DosError(dos_error::diskNotReady, 0, "a raw image that holds no FAT file system");
    throw DosError(dos_error::diskNotReady, 0, "not a diskette image in any known format");
}

// Whether the file named source starts as a gzip stream does.
bool hasGzipSignature(const std::string& source) {
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::array<std::uint8_t, 2> signature{};
    // A file shorter than two bytes counts as not compressed, and so does one that cannot be
    // opened by its name.
    const bool read = pread(fd, signature.data(), signature.size(), 0) == 2;
    ::close(fd);
    return read && isGzip(signature);
}

// A raw image first: it is the common case and its reader the fastest. Otherwise libdsk's
// formats, and gzip around either, decoded and kept in the cache.
std::unique_ptr<Drive> openImageFile(const std::string& source, int fd, DecodedImageCache* cache) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        const int err = errno;
        ::close(fd);
        throwOpenFailure(source, err);
    }
    const auto size = static_cast<std::uint64_t>(end);
    try {
        // The boot sector is read once, here: a raw image needs no look at its first bytes.
        return std::make_unique<FatImageDrive>(std::make_unique<FileByteSource>(fd, size));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
    }
    // The decoding reads the file by its name: it is kept under what that name was just before.
    const struct timespec seenAt = cache != nullptr ? cache->now() : timespec{};
    // The order is clock, stat, decoding: a change made while the file is being decoded comes
    // after this description, so the next opening finds different times and does not use these
    // sectors.
    struct stat seen {};
    const bool described = ::stat(source.c_str(), &seen) == 0;
    const ArchivalImage image = decodeImageFile(source, size, hasGzipSignature(source));
    // The drive comes before keep, so an image whose sectors hold no FAT file system throws here
    // and does not enter the cache. That lets openDrive build a drive from kept sectors without
    // the error handling of openArchivalDrive.
    std::unique_ptr<Drive> drive = openArchivalDrive(image);
    if (cache != nullptr && described) cache->keep(seen, seenAt, image.sectors);
    return drive;
}

}  // namespace

std::unique_ptr<Drive> openDrive(const std::string& source, DecodedImageCache* cache) {
    // A pipe or terminal would block the open or the reads; only files, devices and directories.
    struct stat kind {};
    if (stat(source.c_str(), &kind) != 0) throwOpenFailure(source, errno);
    if (S_ISBLK(kind.st_mode)) return openDevice(source);
    if (!S_ISREG(kind.st_mode) && !S_ISDIR(kind.st_mode))
        throw DosError(dos_error::diskNotReady, 0, "not a diskette, an image or a directory");
    // Opening a directory too shows at once whether the user may read it; its descriptor is then
    // closed, since that drive works by path.
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throwOpenFailure(source, errno);
    struct stat st {};
    // fstat describes the file that was really opened, even if the name has come to stand for
    // another since the first stat. The directory test and the cache lookup both go by this
    // description.
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throwOpenFailure(source, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::make_unique<HostDirectoryDrive>(source);
    }
    if (cache != nullptr) {
        if (std::shared_ptr<ByteSource> kept = cache->find(st)) {
            ::close(fd);
            return std::make_unique<FatImageDrive>(
                std::make_unique<SharedSectors>(std::move(kept)));
        }
    }
    // From here the drive owns fd.
    return openImageFile(source, fd, cache);
}

}  // namespace qm
