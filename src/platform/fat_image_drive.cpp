/*
 * Presents a FatImage as a read-only Drive, turning paths given as lists of components into
 * directory entries. Lookups start from the root in entriesOf, which descends one component at a
 * time; find adds the match of the last name, and attributes and openFile build on it. The drive
 * owns the byte source, and the image reads through a reference to it. Errors of the image pass
 * through as DosError, except that attributes turns a missing directory into an empty answer.
 */
#include "platform/fat_image_drive.h"

#include "platform/dos_names.h"
#include "platform/fat_tree.h"
#include "platform/host_file.h"

namespace qm {

namespace {

DriveEntry driveEntry(const FatDirectoryEntry& e) {
    return {e.name, e.attributes, e.time, e.date, e.size};
}

// A drive over sectors that hold a FAT12/FAT16 file system, read-only.
class FatImageDrive : public Drive {
public:
    explicit FatImageDrive(std::unique_ptr<ByteSource> source)
        : source_(std::move(source)), image_(*source_) {}

    DiskFreeSpaceRegisters freeSpace() override {
        const FatGeometry& g = image_.geometry();
        DiskFreeSpaceRegisters regs;
        regs.sectorsPerCluster = g.sectorsPerCluster;
        regs.bytesPerSector = g.bytesPerSector;
        // The narrowing is lossless: an accepted geometry has fewer than 65525 clusters, and no
        // more than that can be free.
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
            // A path through a missing directory counts as not existing, like a missing last name.
            // Other errors, such as a broken directory chain, still reach the caller.
            if (e.number != dos_error::pathNotFound) throw;
        }
        return std::nullopt;
    }

    std::unique_ptr<DosFile> openFile(const std::vector<std::string>& path,
                                      FileMode mode) override {
        // Tested before the lookup, so opening for output reports the read-only image even when
        // the file does not exist.
        if (mode != FileMode::input)
            throw DosError(dos_error::permissionDenied, 0, "the diskette image is read-only");
        const std::optional<FatDirectoryEntry> entry = find(path);
        if (!entry) throw DosError(dos_error::fileNotFound, 0, "no such file on the diskette");
        if (entry->attributes & dos_attr::directory)
            throw DosError(dos_error::pathOrFileAccess, 0, "is a directory");
        // The whole file is read here, so a broken chain or a read error surfaces at the opening.
        return memoryInputFile(image_.fileContent(*entry));
    }

    void replaceFile(const std::vector<std::string>&, std::string_view) override {
        throw DosError(dos_error::permissionDenied, 0, "the diskette image is read-only");
    }

    std::uint64_t bytesRead() const override { return source_->bytesRead(); }
    std::optional<std::uint32_t> volumeSerial() const override {
        return image_.geometry().volumeSerial;
    }
    // Unlike the lookups above, which throw at the first broken chain, this walk records damage in
    // the tree and goes on.
    DiskTree readTree(const TreeOptions& options) override { return readFatTree(image_, options); }

private:
    // The entries of a directory, following subdirectories from the root.
    std::vector<FatDirectoryEntry> entriesOf(const std::vector<std::string>& directory) {
        std::vector<FatDirectoryEntry> entries = image_.rootDirectory();
        for (const std::string& component : directory) {
            const FcbName wanted = toFcbName(component);
            const FatDirectoryEntry* next = nullptr;
            for (const FatDirectoryEntry& e : entries) {
                // Both bits are tested together, so an entry that also carries the volume bit is
                // not entered as a folder.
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

    // For A and B.TXT it lists A and looks for B.TXT there. A missing last name gives an empty
    // result, a missing directory throws pathNotFound. The root has no entry of its own, so an
    // empty path finds nothing.
    std::optional<FatDirectoryEntry> find(const std::vector<std::string>& path) {
        if (path.empty() || hasWildcard(path.back())) return std::nullopt;
        const std::vector<std::string> directory(path.begin(), path.end() - 1);
        const FcbName wanted = toFcbName(path.back());
        for (const FatDirectoryEntry& e : entriesOf(directory)) {
            if ((e.attributes & dos_attr::volume) == 0 && e.name == wanted) return e;
        }
        return std::nullopt;
    }

    // Must stay declared before image_: members are built in this order, and image_ reads the boot
    // sector through *source_ in its constructor. Destruction runs in reverse, so the source
    // outlives the image.
    std::unique_ptr<ByteSource> source_;
    FatImage image_;
};

}  // namespace

std::unique_ptr<Drive> openFatDrive(std::unique_ptr<ByteSource> sectors) {
    return std::make_unique<FatImageDrive>(std::move(sectors));
}

bool holdsNoFat(const DosError& e) {
    // FAT32 is recognised by how the detail text begins, so this depends on the wording thrown by
    // the FatImage constructor. Searching back from position 0 matches at the start only.
    return e.number == dos_error::diskNotReady && e.detail.rfind("FAT32", 0) != 0;
}

}  // namespace qm
