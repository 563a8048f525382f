/*
 * Serves a host directory tree as a DOS drive. Paths arrive as lists of name components;
 * directoryPath walks them down from root_, one component at a time, through lookUp, which lists
 * the host directory and matches the DOS name. The host path found that way goes to the host file
 * and directory functions, which do the actual reading, writing and listing. No listing is kept
 * between calls, so a lookup sees the directory as it stands at that moment.
 */
#include "platform/host_directory_drive.h"

#include <sys/stat.h>

#include "platform/dos_names.h"
#include "platform/host_directory.h"
#include "platform/host_file.h"
#include "platform/host_tree.h"

namespace qm {

namespace {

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
            // The root has no last component, and existingPath takes path.back(), so an empty path
            // must stop here.
            if (path.empty()) return std::nullopt;
            if (auto host = existingPath(path)) return hostAttributes(*host);
        } catch (const DosError& e) {
            // A missing folder on the way means the same to the caller as a missing entry; other
            // errors pass through.
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path,
                                      FileMode mode) override {
        // Input needs an existing file, while output and append may name a new one.
        return openHostFile(hostPath(path, mode != FileMode::input), mode);
    }

    void replaceFile(const std::vector<std::string>& path, std::string_view content) override {
        replaceHostFile(hostPath(path, true), content);
    }

    DiskTree readTree(const TreeOptions& options) override { return readHostTree(root_, options); }

private:
    // The host name in dir of the entry whose 8.3 name (or alias) is name.
    std::optional<std::string> lookUp(const std::string& dir, const std::string& name) {
        // A pattern could fit several entries, so it names none.
        if (hasWildcard(name)) return std::nullopt;
        const FcbName wanted = toFcbName(name);
        const std::vector<HostEntry> entries = listHostDirectory(dir);
        // Aliases are tried over the whole list before host names, so LONGNA~1.TXT finds its
        // alias's owner even if an earlier entry matches by host name.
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
            // stat follows symbolic links, so a link to a directory serves as a folder here.
            if (!next || stat(next->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw DosError(dos_error::pathNotFound, 0, component + ": no such directory");
            dir = *next;
        }
        return dir;
    }

    std::optional<std::string> existingPath(const std::vector<std::string>& path) {
        // Needs a non-empty path: the last component is split off, and the ones before it must be
        // existing directories.
        const std::string dir =
            directoryPath(std::vector<std::string>(path.begin(), path.end() - 1));
        return lookUp(dir, path.back());
    }

    // A missing last component is a new file of the name as given, when creating is allowed.
    std::string hostPath(const std::vector<std::string>& path, bool mayCreate) {
        if (path.empty())
            throw DosError(dos_error::pathOrFileAccess, 0, "the root directory is not a file");
        const std::string dir =
            directoryPath(std::vector<std::string>(path.begin(), path.end() - 1));
        if (auto found = lookUp(dir, path.back())) return *found;
        if (!mayCreate) throw DosError(dos_error::fileNotFound, 0, path.back() + ": not found");
        return dir + "/" + path.back();
    }

    std::string root_;
};

}  // namespace

std::unique_ptr<Drive> openHostDirectoryDrive(const std::string& root) {
    return std::make_unique<HostDirectoryDrive>(root);
}

}  // namespace qm
