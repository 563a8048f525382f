// The program's own part of reading an archival image, in this process and fast: the formats'
// signatures, gzip, and the hand-over of the sectors that the decoding process leaves in shared
// memory, read by the FAT reader. The decoding process reads files from anywhere, so everything
// it leaves is the fuzzer's to choose: the result (sector size, image size, the sectors in
// first), a flag per sector and the sectors. Never a crash: a result that does not fit is
// refused, a read stays inside the image, and a sector whose flag is 0 never reads.
//
// Input: byte 0 the sector size (128 << n, n above 6 not one), bytes 1-3 the image's sectors,
// bytes 4-5 the sectors in first, byte 6 which sectors fail (0 none), byte 7 bit 0 the rest is
// gzip data, then the sectors in order (those past the input do not read).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/archival_image.h"
#include "platform/archival_sectors.h"
#include "platform/dos.h"
#include "platform/fat_image.h"

namespace {

constexpr std::size_t kHeaderBytes = 8;
// gzip with a limit of its own: a limit of 16 MB would have most inputs inflate garbage until
// it is reached, at the cost of the pages that takes; the code is the same with this one.
constexpr std::size_t kGzipLimitBytes = 1u << 20;

std::uint8_t* sharedMemory() {
    static std::vector<std::uint8_t> memory(qm::kSharedBytes);
    return memory.data();
}

void readTheDisk(qm::ByteSource& sectors) {
    try {
        qm::FatImage fat(sectors);
        (void)fat.freeClusters();
        for (const qm::FatDirectoryEntry& e : fat.rootDirectory()) {
            (void)qm::fcbDisplayName(e.name);
            try {
                if ((e.attributes & (qm::dos_attr::directory | qm::dos_attr::volume)) == 0)
                    (void)fat.fileContent(e);
            } catch (const qm::DosError&) {
            }
        }
    } catch (const qm::DosError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    for (const qm::LibdskFormat& format : qm::kArchivalFormats) (void)qm::carriesSignature(head, format);

    std::vector<std::uint8_t> unpacked;
    std::span<const std::uint8_t> image(data + kHeaderBytes, size - kHeaderBytes);
    if ((data[7] & 1) != 0) {
        try {
            unpacked = qm::gunzip(image, kGzipLimitBytes);
        } catch (const qm::DosError& e) {
            if (e.number != qm::dos_error::diskNotReady || e.detail.empty()) __builtin_trap();
            return 0;
        }
        if (unpacked.size() > kGzipLimitBytes) __builtin_trap();
        image = unpacked;
    }

    qm::DecodeResult result;
    result.outcome = qm::Decoded::image;
    result.sectorBytes = data[0] <= 6 ? 128u << data[0] : data[0];
    const std::uint64_t sectors = data[1] | data[2] << 8 | std::uint64_t{data[3]} << 16;
    result.imageBytes = sectors * result.sectorBytes;
    result.sectorsFirst = data[4] | data[5] << 8;
    if (!qm::plausibleImage(result)) return 0;
    if (result.imageBytes > qm::kMaxImageBytes || result.sectorsFirst > sectors) __builtin_trap();

    std::uint8_t* shared = sharedMemory();
    std::memcpy(shared, &result, sizeof result);
    const std::size_t given = std::min<std::size_t>(image.size(), result.imageBytes);
    const std::size_t whole = given / result.sectorBytes;
    for (std::size_t n = 0; n < whole; ++n)
        shared[qm::kFlagsAt + n] = data[6] == 0 || (n * 37 + data[6]) % 7 != 0;
    std::memset(shared + qm::kFlagsAt + whole, 0, sectors - whole);
    std::memcpy(shared + qm::kSectorsAt, image.data(), whole * result.sectorBytes);

    (void)qm::sectorsBeforeData(shared + qm::kSectorsAt, result.imageBytes,
                                whole * result.sectorBytes, result.sectorBytes, sectors);
    std::size_t waits = 0;
    qm::HandedOverSectors handedOver(shared, result, [&] { ++waits; });
    std::uint8_t byte = 0;
    if (handedOver.read(handedOver.size(), {&byte, 1})) __builtin_trap();
    if (whole < sectors && handedOver.read(whole * result.sectorBytes, {&byte, 1}))
        __builtin_trap();
    readTheDisk(handedOver);
    return 0;
}
