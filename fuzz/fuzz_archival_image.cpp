// Random bytes behind an ImageDisk, a Teledisk or a gzip header (or as they are), decompressed,
// decoded by libdsk in its own confined process (by Landlock and its filter, or by the filter
// alone as on a kernel without Landlock) and read by the FAT reader, the files' contents too. Never a crash or a hang of the program: the file is an image, or none, or refused with a
// reason; every read stays inside the decoded sectors. What libdsk does wrong in the decoding
// process ends that process alone, and is no finding of this target: a sanitizer's report there
// ends it without libFuzzer writing the input as an artifact.

#include <pthread.h>
#include <stdlib.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/archival_image.h"
#include "platform/dos.h"
#include "platform/fat_image.h"

namespace {

// The first byte chooses what comes before the rest of the input (its two low bits) and whether
// the filter alone confines the decoding process (bit 2).
constexpr std::string_view kImdHeader = "IMD 1.18: 25/12/2026 00:00:00\r\nfuzz\r\n\x1a";
constexpr std::string_view kTelediskHeader{"TD\0\x15\x15\x02\x04\x00\x00\x02", 10};
constexpr std::string_view kGzipHeader{"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10};
constexpr std::size_t kMaxImageBytes = 16u << 20;

// The file as the program would meet it; gzip data comes decompressed, as the program reads it.
std::vector<std::uint8_t> fileOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file;
    if (size == 0) return file;
    std::string_view header;
    switch (data[0] % 4) {
    case 0: header = kImdHeader; break;
    case 1: header = kTelediskHeader; break;
    case 3: header = kGzipHeader; break;
    default: break;
    }
    file.assign(header.begin(), header.end());
    file.insert(file.end(), data + 1, data + size);
    if (header == kGzipHeader) {
        file = qm::gunzip(file, kMaxImageBytes);
        if (file.size() > kMaxImageBytes) __builtin_trap();
    }
    return file;
}

void endTheDecodingProcess() { ::_exit(1); }

// In every child the program forks (the decoding process), a sanitizer's death ends the child.
void forgetTheFuzzerInChildren() { __sanitizer_set_death_callback(endTheDecodingProcess); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::pthread_atfork(nullptr, nullptr, forgetTheFuzzerInChildren);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && (data[0] & 4) != 0)
        ::setenv("QM4_NO_LANDLOCK", "1", 1);
    else
        ::unsetenv("QM4_NO_LANDLOCK");
    std::optional<qm::ArchivalImage> image;
    try {
        image = qm::openArchivalImage(fileOf(data, size));
    } catch (const qm::DosError& e) {
        // Refused: always as a disk that is not ready, and always saying why.
        if (e.number != qm::dos_error::diskNotReady || e.detail.empty()) __builtin_trap();
        return 0;
    }
    if (!image) return 0;
    if (image->formatName.empty() || image->sectors->size() > kMaxImageBytes) __builtin_trap();
    // A read past the end is refused, never served.
    std::uint8_t byte = 0;
    if (image->sectors->read(image->sectors->size(), {&byte, 1})) __builtin_trap();
    try {
        qm::FatImage fat(*image->sectors);
        (void)fat.freeClusters();
        // The files' clusters lie in the data area, which may still be decoding: they are waited
        // for, or refused where the decoding did not get to them.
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
    return 0;
}
