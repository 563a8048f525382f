/*
 * Opens a block device read-only and hands it to the FAT reader as a byte source. openBlockDevice
 * asks the kernel for the device's size and logical block size, and the source built from them
 * takes over the descriptor. Each read is widened to whole blocks, fetched into an aligned scratch
 * buffer and cut back to the part asked for; a failed read returns false instead of throwing.
 */
#include "platform/block_device_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "platform/fat_image_drive.h"

namespace qm {

namespace {

// A block device read around the page cache (O_DIRECT): on a diskette every sector costs a turn
// of the disk, so exactly the sectors asked for are read, and always from the medium.
class DeviceByteSource : public ByteSource {
public:
    DeviceByteSource(UniqueFd fd, std::uint64_t size, std::size_t blockSize)
        : fd_(std::move(fd)), size_(size), blockSize_(blockSize) {}

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // Compared by subtraction because offset + buffer.size() could wrap around.
        if (offset > size_ || buffer.size() > size_ - offset) return false;
        if (buffer.empty()) return true;
        // O_DIRECT transfers whole blocks: with 512-byte blocks, 100 bytes at offset 700 become
        // the range 512 to 1024, and the copy below starts 188 bytes into it.
        const std::uint64_t first = offset / blockSize_ * blockSize_;
        const std::uint64_t end =
            std::min(size_, (offset + buffer.size() + blockSize_ - 1) / blockSize_ * blockSize_);
        const std::size_t length = static_cast<std::size_t>(end - first);
        // O_DIRECT also needs an aligned buffer, and aligned_alloc a size that is a multiple of
        // the alignment, so 512 bytes take 4096.
        std::unique_ptr<void, decltype(&std::free)> aligned(
            std::aligned_alloc(kAlignment, (length + kAlignment - 1) / kAlignment * kAlignment),
            &std::free);
        if (!aligned) return false;
        auto* bytes = static_cast<std::uint8_t*>(aligned.get());
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n =
                pread(fd_.get(), bytes + done, length - done, static_cast<off_t>(first + done));
            if (n < 0 && errno == EINTR) continue;
            // End of file before the range is complete counts as a failure too.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        std::memcpy(buffer.data(), bytes + (offset - first), buffer.size());
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    static constexpr std::size_t kAlignment = 4096;
    UniqueFd fd_;
    std::uint64_t size_;
    std::size_t blockSize_;
    // Counts what pread delivered, whole blocks included, so it can exceed the bytes callers asked
    // for.
    std::uint64_t bytesRead_ = 0;
};

}  // namespace

std::unique_ptr<Drive> openBlockDevice(const std::string& source) {
    UniqueFd fd(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_DIRECT));
    // EINVAL is how open refuses O_DIRECT; without the flag, reads go through the page cache.
    if (!fd && errno == EINVAL) fd.reset(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) throwOpenFailure(source, errno);
    std::uint64_t size = 0;
    int blockSize = 512;
    if (ioctl(fd.get(), BLKGETSIZE64, &size) != 0 || ioctl(fd.get(), BLKSSZGET, &blockSize) != 0 ||
        blockSize <= 0)
        throwOpenFailure(source, errno);
    // An empty USB floppy drive or a detached loop device has no size.
    if (size == 0) throw DosError(dos_error::diskNotReady, 0, dos_reason::noDiskette);
    try {
        return openFatDrive(std::make_unique<DeviceByteSource>(
            std::move(fd), size, static_cast<std::size_t>(blockSize)));
    } catch (const DosError& e) {
        // Other errors pass through unchanged.
        if (!holdsNoFat(e)) throw;
        throw DosError(dos_error::diskNotReady, 0, "no FAT file system on the diskette");
    }
}

}  // namespace qm
