#include "platform/image_file_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/archival_drive.h"
#include "platform/archival_image.h"
#include "platform/fat_image_drive.h"

namespace qm {

namespace {

// An image file read with pread, counting what it reads.
class FileByteSource : public ByteSource {
public:
    FileByteSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > size_ || buffer.size() > size_ - offset) return false;
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::uint64_t bytesRead() const override { return bytesRead_; }

private:
    UniqueFd fd_;
    std::uint64_t size_;
    std::uint64_t bytesRead_ = 0;
};

// Whether the file named source starts as a gzip stream does.
bool hasGzipSignature(const std::string& source) {
    const UniqueFd fd(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return false;
    std::array<std::uint8_t, 2> signature{};
    return pread(fd.get(), signature.data(), signature.size(), 0) == 2 && isGzip(signature);
}

}  // namespace

std::unique_ptr<Drive> openImageFile(const std::string& source, UniqueFd fd,
                                     DecodedImageCache* cache) {
    const off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0) throwOpenFailure(source, errno);
    const auto size = static_cast<std::uint64_t>(end);
    try {
        // The boot sector is read once, here: a raw image needs no look at its first bytes.
        return openFatDrive(std::make_unique<FileByteSource>(std::move(fd), size));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
    }
    return openDecodedImageFile(source, size, hasGzipSignature(source), cache);
}

}  // namespace qm
