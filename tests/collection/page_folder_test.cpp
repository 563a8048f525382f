// The page's folder: which pictures count as drawn, and which names are the page's own.

#include "collection/page_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fat_test_image.h"

namespace qm {
namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

TEST(PageFolder, OnlyAWholePngCountsAsAPictureDrawn) {
    test::TempDir dir;
    PageFolder folder(dir / "page");
    const std::string whole = kSignature + std::string(40, 'x') + kEnd;
    struct Case {
        const char* what;
        std::string content;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"a whole picture", whole, true},
        {"empty", "", false},
        {"cut short", whole.substr(0, whole.size() - 1), false},
        {"cut in its first bytes", whole.substr(0, 5), false},
        {"no PNG at all", std::string(60, 'x') + kEnd, false},
    };
    for (const Case& c : cases) {
        test::writeFile(dir / "page/labels/label-0123456789abcdef.png", c.content);
        EXPECT_EQ(folder.hasPicture("label-0123456789abcdef.png"), c.drawn) << c.what;
    }
    EXPECT_FALSE(folder.hasPicture("label-0000000000000000.png"));  // none
    std::filesystem::create_directory(dir / "page/labels/label-1111111111111111.png");
    EXPECT_FALSE(folder.hasPicture("label-1111111111111111.png"));  // a folder
}

TEST(PageFolder, TheNamesOfThePagesOwnFiles) {
    EXPECT_TRUE(isPictureName("label-0123456789abcdef.png"));
    EXPECT_FALSE(isPictureName("label-.png"));
    EXPECT_FALSE(isPictureName("photo.png"));
    EXPECT_TRUE(isTemporaryName(".label-0123456789abcdef.png.prn"));
    EXPECT_TRUE(isTemporaryName("label-0123456789abcdef.png.part"));
    EXPECT_TRUE(isTemporaryName("label-0123456789abcdef.png.part-4242"));
    EXPECT_FALSE(isTemporaryName("label-0123456789abcdef.png"));
    EXPECT_FALSE(isTemporaryName("notes.prn"));
}

}  // namespace
}  // namespace qm
