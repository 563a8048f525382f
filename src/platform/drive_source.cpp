#include "platform/drive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fat_image.h"
#include "platform/host_directory.h"
#include "platform/host_file.h"

namespace qm {

namespace {

bool hasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

// An image file or block device read with pread, counting what it reads.
class FileByteSource : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileByteSource() override { ::close(fd_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > size_ || buffer.size() > size_ - offset) return false;
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t bytesRead_ = 0;
};

DriveEntry driveEntry(const FatDirectoryEntry& e) {
    return {e.name, e.attributes, e.time, e.date, e.size};
}

class FatImageDrive : public Drive {
public:
    FatImageDrive(int fd, std::uint64_t size) : source_(fd, size), image_(source_) {}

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
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path, FileMode mode) override {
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

    std::uint64_t bytesRead() const override { return source_.bytesRead(); }
    std::optional<std::uint32_t> volumeSerial() const override {
        return image_.geometry().volumeSerial;
    }

private:
    // The entries of a directory, following subdirectories from the root.
    std::vector<FatDirectoryEntry> entriesOf(const std::vector<std::string>& directory) {
        std::vector<FatDirectoryEntry> entries = image_.rootDirectory();
        for (const std::string& component : directory) {
            const FcbName wanted = toFcbName(component);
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

    std::optional<FatDirectoryEntry> find(const std::vector<std::string>& path) {
        if (path.empty() || hasWildcard(path.back())) return std::nullopt;
        const std::vector<std::string> directory(path.begin(), path.end() - 1);
        const FcbName wanted = toFcbName(path.back());
        for (const FatDirectoryEntry& e : entriesOf(directory)) {
            if ((e.attributes & dos_attr::volume) == 0 && e.name == wanted) return e;
        }
        return std::nullopt;
    }

    FileByteSource source_;
    FatImage image_;
};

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
            if (path.empty()) return std::nullopt;
            if (auto host = existingPath(path)) return hostAttributes(*host);
        } catch (const DosError& e) {
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path, FileMode mode) override {
        return openHostFile(hostPath(path, mode != FileMode::input), mode);
    }

    void replaceFile(const std::vector<std::string>& path, std::string_view content) override {
        replaceHostFile(hostPath(path, true), content);
    }

private:
    // The host name in dir of the entry whose 8.3 name (or alias) is name.
    std::optional<std::string> lookUp(const std::string& dir, const std::string& name) {
        if (hasWildcard(name)) return std::nullopt;
        const FcbName wanted = toFcbName(name);
        const std::vector<HostEntry> entries = listHostDirectory(dir);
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
        return dir + "/" + path.back();
    }

    std::string root_;
};

}  // namespace

std::unique_ptr<Drive> openDrive(const std::string& source) {
    // A pipe or terminal would block the open or the reads; only files, devices and directories.
    struct stat kind {};
    if (stat(source.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode) && !S_ISBLK(kind.st_mode) &&
        !S_ISDIR(kind.st_mode))
        throw DosError(dos_error::diskNotReady, 0, source + ": not a disk");
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw DosError(dos_error::diskNotReady, 0, source + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw DosError(dos_error::diskNotReady, 0, source + ": " + std::strerror(err));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::make_unique<HostDirectoryDrive>(source);
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        const int err = errno;
        ::close(fd);
        throw DosError(dos_error::diskNotReady, 0, source + ": " + std::strerror(err));
    }
    // FatImageDrive owns fd from here; its FatImage throws 71 for a medium without FAT.
    return std::make_unique<FatImageDrive>(fd, static_cast<std::uint64_t>(end));
}

}  // namespace qm
