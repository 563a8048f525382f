// Random bytes as a diskette image: boot sector and BPB (or media byte), free-space count, root
// directory, subdirectories and file contents. Never a crash, never a read outside the image.

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/fat_image.h"

namespace {

// Every area is checked before it is read, so a read outside the image is a fault of the reader.
class StrictSource : public qm::ByteSource {
public:
    StrictSource(const std::uint8_t* data, std::size_t size) : memory_({data, size}) {}
    std::uint64_t size() const override { return memory_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (!memory_.read(offset, buffer)) __builtin_trap();
        return true;
    }

private:
    qm::MemoryByteSource memory_;
};

void visit(qm::FatImage& image, const std::vector<qm::FatDirectoryEntry>& entries, int depth) {
    int visited = 0;
    for (const qm::FatDirectoryEntry& e : entries) {
        if (++visited > 32) break;
        try {
            if ((e.attributes & qm::dos_attr::directory) && e.name[0] != '.') {
                if (depth < 3) visit(image, image.subdirectory(e.firstCluster), depth + 1);
            } else {
                (void)image.fileContent(e);
            }
        } catch (const qm::DosError&) {
        }
        (void)qm::fcbDisplayName(e.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)qm::parseDirectoryEntries({data, size});
    StrictSource source(data, size);
    try {
        qm::FatImage image(source);
        const std::uint32_t free = image.freeClusters();
        if (free > image.geometry().clusterCount) __builtin_trap();
        visit(image, image.rootDirectory(), 0);
    } catch (const qm::DosError& e) {
        if (e.number != qm::dos_error::diskNotReady && e.number != qm::dos_error::diskMediaError)
            __builtin_trap();
    }
    return 0;
}
