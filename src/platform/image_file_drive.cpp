#include "platform/image_file_drive.h"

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

}  // namespace

std::unique_ptr<Drive> openImageFile(const std::string& source, UniqueFd fd,
                                     DecodedImageCache* cache) {
    const off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0) throwOpenFailure(source, errno);
    const auto size = static_cast<std::uint64_t>(end);
    std::array<std::uint8_t, 2> signature{};
    const bool signatureRead = pread(fd.get(), signature.data(), signature.size(), 0) == 2;
    try {
        return openFatDrive(std::make_unique<FileByteSource>(std::move(fd), size));
    } catch (const DosError& e) {
        if (!holdsNoFat(e)) throw;
    }
    return openDecodedImageFile(source, size, signatureRead && isGzip(signature), cache);
}

}  // namespace qm
