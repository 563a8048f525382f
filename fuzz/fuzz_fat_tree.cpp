// Random bytes as a diskette image, walked as the collection catalog walks it: every folder, the
// long names, the files' chains and fingerprints. Never a crash, a hang or a read outside the
// image; without failing reads each sector is read at most once per walk; every entry lies in its
// folder, and what the tree says of itself holds. A third walk has some sectors fail to read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/disk_tree.h"
#include "platform/dos.h"
#include "platform/fat_image.h"
#include "platform/fat_tree.h"

namespace {

constexpr std::uint64_t kSectorBytes = 128;  // the smallest sector a BPB may give

// Traps a read outside the image and, once counting and unless sectors fail, a sector read
// twice.
class StrictSource : public qm::ByteSource {
public:
    StrictSource(const std::uint8_t* data, std::size_t size, std::uint8_t failing)
        : memory_({data, size}), reads_(size / kSectorBytes + 1), failing_(failing) {}
    std::uint64_t size() const override { return memory_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (!memory_.read(offset, buffer)) __builtin_trap();
        if (buffer.empty()) return true;
        const std::uint64_t first = offset / kSectorBytes;
        const std::uint64_t last = (offset + buffer.size() - 1) / kSectorBytes;
        for (std::uint64_t s = first; s <= last; ++s) {
            if (failing_ != 0 && s > 0 && s % 97 == failing_ % 97) return false;
        }
        for (std::uint64_t s = first; counting_ && s <= last; ++s) {
            if (failing_ == 0 && reads_[s]) __builtin_trap();
            reads_[s] = true;
        }
        return true;
    }
    void startCounting() { counting_ = true; }

private:
    qm::MemoryByteSource memory_;
    std::vector<bool> reads_;
    std::uint8_t failing_;
    bool counting_ = false;
};

void checkTree(const qm::DiskTree& tree, const qm::FatGeometry& g) {
    const std::uint64_t slots =
        g.rootEntries + std::uint64_t{g.clusterCount} * (g.clusterBytes() / 32);
    if (tree.entries.size() > slots) __builtin_trap();
    std::uint32_t unreadable = 0;
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const qm::DiskTreeEntry& e = tree.entries[i];
        if (e.parent >= static_cast<std::int32_t>(i) || e.parent < -1) __builtin_trap();
        const std::string folder = e.parent < 0 ? "" : tree.entries[e.parent].path;
        if (e.path != folder + "\\" + e.shortName) __builtin_trap();
        if (e.parent >= 0 && (tree.entries[e.parent].attributes & qm::dos_attr::directory) == 0)
            __builtin_trap();
        if (!e.sha256.empty() && (e.sha256.size() != 64 || e.unreadableFrom)) __builtin_trap();
        if (e.unreadableFrom) {
            ++unreadable;
            if (*e.unreadableFrom >= e.size) __builtin_trap();
        }
    }
    if (unreadable != tree.unreadableFiles) __builtin_trap();
}

void walk(const std::uint8_t* data, std::size_t size, bool checksums, std::uint8_t failing) {
    StrictSource source(data, size, failing);
    try {
        qm::FatImage image(source);
        // The FAT and the root directory are the image's, read before; the walk reads the rest.
        (void)image.freeClusters();
        (void)image.rootDirectoryArea();
        source.startCounting();
        const qm::DiskTree tree = qm::readFatTree(image, {checksums});
        if (tree.checksums != checksums) __builtin_trap();
        checkTree(tree, image.geometry());
    } catch (const qm::DosError& e) {
        if (e.number != qm::dos_error::diskNotReady && e.number != qm::dos_error::diskMediaError)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    walk(data, size, false, 0);
    walk(data, size, true, 0);
    if (size > 0) walk(data, size, true, static_cast<std::uint8_t>(data[size - 1] | 1));
    return 0;
}
