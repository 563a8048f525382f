// The hand-over of an archival image's sectors from the decoding process: nothing it leaves in
// the shared memory is taken unchecked, since the process decodes files from anywhere.

#include "platform/archival_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

DecodeResult imageOf(std::uint32_t sectorBytes, std::uint64_t sectors, std::uint64_t first) {
    DecodeResult result;
    result.outcome = Decoded::image;
    result.sectorBytes = sectorBytes;
    result.imageBytes = sectors * sectorBytes;
    result.sectorsFirst = first;
    return result;
}

TEST(ArchivalSectors, AResultThatDoesNotFitTheSharedMemoryIsRefused) {
    struct Case {
        const char* what;
        DecodeResult result;
        bool plausible;
    };
    DecodeResult ragged = imageOf(512, 720, 7);
    ragged.imageBytes += 100;
    const std::vector<Case> cases = {
        {"a 720 KB diskette", imageOf(512, 1440, 14), true},
        {"128-byte sectors", imageOf(128, 2002, 30), true},
        {"8 KB sectors", imageOf(8192, 2048, 1), true},
        {"the largest image", imageOf(512, kMaxImageBytes / 512, 100), true},
        {"larger than the shared memory", imageOf(512, kMaxImageBytes / 512 + 1, 7), false},
        {"sectors of 64 bytes", imageOf(64, 1000, 7), false},
        {"sectors of 16 KB", imageOf(16384, 10, 1), false},
        {"sectors of 384 bytes", imageOf(384, 1000, 7), false},
        {"no sector size", imageOf(0, 1000, 7), false},
        {"no sectors", imageOf(512, 0, 0), false},
        {"more sectors in first than there are", imageOf(512, 720, 721), false},
        {"an image of part of a sector", ragged, false},
    };
    for (const Case& c : cases) EXPECT_EQ(plausibleImage(c.result), c.plausible) << c.what;
}

TEST(ArchivalSectors, OnlySectorsFlaggedReadAndTheRestIsAwaited) {
    std::vector<std::uint8_t> shared(kSharedBytes);
    const DecodeResult result = imageOf(128, 8, 2);
    std::memcpy(shared.data(), &result, sizeof result);
    for (std::size_t n = 0; n < 8; ++n) {
        shared[kFlagsAt + n] = n != 5;
        std::memset(shared.data() + kSectorsAt + n * 128, static_cast<int>('a' + n), 128);
    }
    // The memory may change after the result was taken: the reads follow what was taken.
    DecodeResult changed = result;
    changed.imageBytes = kSharedBytes * 2;
    std::memcpy(shared.data(), &changed, sizeof changed);
    int waits = 0;
    HandedOverSectors sectors(shared.data(), result, [&] { ++waits; });
    EXPECT_EQ(sectors.size(), 8u * 128);
    std::vector<std::uint8_t> two(2);
    EXPECT_TRUE(sectors.read(127, two));
    EXPECT_EQ(two, (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(waits, 0);  // both among the sectors in first
    EXPECT_TRUE(sectors.read(3 * 128, two));
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(sectors.read(5 * 128 + 10, two));  // not decoded
    EXPECT_FALSE(sectors.read(4 * 128 + 127, two));  // reaches into it
    EXPECT_FALSE(sectors.read(8 * 128 - 1, two));  // past the end
    EXPECT_FALSE(sectors.read(~std::uint64_t{0}, two));
}

// The first bytes of an image seen as the whole image, as the FAT reader would see them.
class Prefix : public ByteSource {
public:
    Prefix(const std::string& image, std::size_t decoded) : image_(image), decoded_(decoded) {}
    std::uint64_t size() const override { return image_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > decoded_ || buffer.size() > decoded_ - offset) return false;
        std::memcpy(buffer.data(), image_.data() + offset, buffer.size());
        return true;
    }

private:
    const std::string& image_;
    std::size_t decoded_;
};

// The sectors before the data area come from the bytes alone (the decoding process makes no
// virtual call): the same count as the FAT reader's geometry gives, whatever the image.
TEST(ArchivalSectors, TheSectorsBeforeTheDataAreaAreTheFatReadersOwn) {
    test::TempDir dir;
    const std::string corpus = std::string(QM_SOURCE_DIR) + "/fuzz/corpus/fat/";
    std::vector<std::string> images;
    for (const char* name : {"fat12-entries.img", "fat12-no-bpb-160k.img", "fat16-128byte-sectors.img"})
        images.push_back(test::readFile(corpus + name));
    for (int kilobytes : {160, 360, 720, 1440, 2880}) {
        test::FatTestImage made(dir, "d" + std::to_string(kilobytes) + ".img", kilobytes);
        images.push_back(test::readFile(made.path()));
    }
    std::string fat32 = images.back();
    fat32[0x11] = fat32[0x12] = fat32[0x16] = fat32[0x17] = 0;  // no root entries, no FAT16 size
    fat32[0x24] = 9;
    images.push_back(fat32);
    std::string noBpb = images[1];
    noBpb[513] = 0;  // the media byte no longer followed by FFh FFh
    images.push_back(noBpb);
    images.push_back(std::string(4096, '\xF6'));
    // The fuzzer's finds: crafted boot sectors and FATs.
    for (const auto& found : std::filesystem::directory_iterator(corpus))
        if (found.path().filename().string().starts_with("found-"))
            images.push_back(test::readFile(found.path().string()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string& image = images[i];
        for (std::size_t sectorBytes : {128u, 512u}) {
            const std::size_t sectors = image.size() / sectorBytes;
            for (std::size_t decoded : {0ul, 63ul, 64ul, 512ul, 514ul, 515ul, 1024ul, image.size()}) {
                decoded = std::min(decoded, image.size());
                std::size_t plain = sectors;
                try {
                    Prefix prefix(image, decoded);
                    const FatGeometry g = FatImage(prefix).geometry();
                    const std::uint64_t bytes = std::uint64_t{g.dataStartSector} * g.bytesPerSector;
                    plain = std::clamp<std::size_t>((bytes + sectorBytes - 1) / sectorBytes, 1,
                                                    sectors);
                } catch (const DosError&) {
                }
                EXPECT_EQ(sectorsBeforeData(reinterpret_cast<const std::uint8_t*>(image.data()),
                                            image.size(), decoded, sectorBytes, sectors),
                          plain)
                    << "image " << i << ", " << decoded << " bytes decoded, " << sectorBytes;
            }
        }
    }
}

TEST(ArchivalSectors, SignaturesTellTheFormats) {
    const auto formatOf = [](std::string_view head) -> std::string {
        for (const LibdskFormat& f : kArchivalFormats)
            if (carriesSignature(head, f)) return f.driver;
        return "";
    };
    EXPECT_EQ(formatOf("IMD 1.18: 25/12/2026"), "imd");
    EXPECT_EQ(formatOf(std::string_view("TD\0\x15", 4)), "tele");
    EXPECT_EQ(formatOf(std::string_view("td\0\x15", 4)), "tele");  // advanced compression
    EXPECT_EQ(formatOf("EXTENDED CPC DSK File"), "edsk");
    EXPECT_EQ(formatOf("MV - CPCEMU Disk-File"), "dsk");
    EXPECT_EQ(formatOf(std::string_view("LBS\x01", 4)), "ldbs");
    EXPECT_EQ(formatOf("IM"), "");
    EXPECT_EQ(formatOf(""), "");
}

}  // namespace
}  // namespace qm
