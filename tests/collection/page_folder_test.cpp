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

// The renderer's SVG pictures by their start and end, PNG pictures (of earlier versions) by
// theirs: one that is empty or cut short is no picture.
TEST(PageFolder, OnlyAWholePictureCountsAsDrawn) {
    test::TempDir dir;
    PageFolder folder(dir / "page");
    const std::string png = kSignature + std::string(40, 'x') + kEnd;
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<text>A</text>\n</svg>\n";
    struct Case {
        const char* what;
        const char* ending;
        std::string content;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"a whole PNG", ".png", png, true},
        {"an empty PNG", ".png", "", false},
        {"a PNG cut short", ".png", png.substr(0, png.size() - 1), false},
        {"a PNG cut in its first bytes", ".png", png.substr(0, 5), false},
        {"no PNG at all", ".png", std::string(60, 'x') + kEnd, false},
        {"an SVG under a PNG's name", ".png", svg, false},
        {"a whole SVG", ".svg", svg, true},
        {"an empty SVG", ".svg", "", false},
        {"an SVG cut short", ".svg", svg.substr(0, svg.size() - 3), false},
        {"an SVG without its last line's end", ".svg", svg.substr(0, svg.size() - 1), false},
        {"no SVG at all", ".svg", "<html>\n</svg>\n", false},
        {"a PNG under an SVG's name", ".svg", png, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("label-0123456789abcdef") + c.ending;
        test::writeFile(dir / ("page/labels/" + name), c.content);
        EXPECT_EQ(folder.hasPicture(name), c.drawn) << c.what;
    }
    EXPECT_FALSE(folder.hasPicture("label-0000000000000000.svg"));  // none
    std::filesystem::create_directory(dir / "page/labels/label-1111111111111111.svg");
    EXPECT_FALSE(folder.hasPicture("label-1111111111111111.svg"));  // a folder
}

TEST(PageFolder, TheNamesOfThePagesOwnFiles) {
    EXPECT_TRUE(isPictureName("label-0123456789abcdef.svg"));
    EXPECT_TRUE(isPictureName("label-0123456789abcdef.png"));
    EXPECT_FALSE(isPictureName("label-.svg"));
    EXPECT_FALSE(isPictureName("label-.png"));
    EXPECT_FALSE(isPictureName("photo.png"));
    EXPECT_TRUE(isTemporaryName(".label-0123456789abcdef.png.prn"));
    EXPECT_TRUE(isTemporaryName("label-0123456789abcdef.png.part"));
    EXPECT_TRUE(isTemporaryName("label-0123456789abcdef.png.part-4242"));
    EXPECT_TRUE(isTemporaryName("label-0123456789abcdef.svg.part-4242"));
    EXPECT_FALSE(isTemporaryName("label-0123456789abcdef.svg"));
    EXPECT_FALSE(isTemporaryName("label-0123456789abcdef.png"));
    EXPECT_FALSE(isTemporaryName("notes.prn"));
}

}  // namespace
}  // namespace qm
