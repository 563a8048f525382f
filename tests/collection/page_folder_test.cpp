// The page's folder: which pictures count as drawn, and which names are the page's own.

#include "collection/page_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fat_test_image.h"

namespace qm {
namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
// The length is passed because the bytes begin with NULs: read as a plain C string, the constant
// would come out empty and the PNGs below would have no end.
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
    // The ending of the name picks the check, so a whole picture of the other kind is refused.
    // Both ends must fit: 60 x's before a right PNG end fail at the start, and the SVG less its
    // last 3 bytes stops at "</sv".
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
    // The cases write over the same two files, so each answer must come from what the file holds
    // at the call: the PNG's name is true in the first case and must be false in the second, when
    // the file is empty.
    for (const Case& c : cases) {
        const std::string name = std::string("label-0123456789abcdef") + c.ending;
        test::writeFile(dir / ("page/labels/" + name), c.content);
        EXPECT_EQ(folder.hasPicture(name), c.drawn) << c.what;
    }
    EXPECT_FALSE(folder.hasPicture("label-0000000000000000.svg"));  // none
    // create_directory makes only the last part of a path, so this relies on the labels folder
    // that the cases above have written into.
    std::filesystem::create_directory(dir / "page/labels/label-1111111111111111.svg");
    EXPECT_FALSE(folder.hasPicture("label-1111111111111111.svg"));  // a folder
}

TEST(PageFolder, ThePicturesSizeIsWhatItsFirstLineSays) {
    test::TempDir dir;
    PageFolder folder(dir / "page");
    struct Case {
        std::string content;
        std::optional<std::pair<double, double>> size;
    };
    // Both lengths must stand in the first line, in pt. In the third case the only height is that
    // of a rect on the second line, which must not be taken; in the last the lengths are fine but
    // the picture is not whole.
    const std::vector<Case> cases = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"270pt\" height=\"93.5pt\" "
         "viewBox=\"0 0 270 93.5\">\n</svg>\n",
         std::pair{270.0, 93.5}},
        {"<svg width=\"270\" height=\"90\">\n</svg>\n", std::nullopt},        // no unit
        {"<svg width=\"270pt\">\n<rect height=\"9pt\"/></svg>\n", std::nullopt},  // not its own
        {"<svg width=\"-1pt\" height=\"2pt\">\n</svg>\n", std::nullopt},
        {"<svg width=\"270pt\" height=\"90pt\">\n</sv", std::nullopt},  // cut short
    };
    for (const Case& c : cases) {
        test::writeFile(dir / "page/labels/label-0123456789abcdef.svg", c.content);
        const auto size = folder.pictureSize("label-0123456789abcdef.svg");
        // ASSERT leaves the test when only one side has a size, so c.size can be read wherever a
        // size was found.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.content;
        if (size) {
            EXPECT_EQ(size->width, c.size->first);
            EXPECT_EQ(size->height, c.size->second);
        }
    }
}

// A data file is written only when it would hold other bytes: the same bytes leave the file as
// it is, others replace it whole.
TEST(PageFolder, ADataFileIsWrittenOnlyWhenItChanges) {
    test::TempDir dir;
    PageFolder folder(dir / "page");
    const std::string path = dir / "page/data/disks-0.js";
    // The inode number tells a file replaced by another from one left alone or written over in
    // place, which the content cannot show; 0 stands for no file.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    EXPECT_TRUE(folder.writeDataFile("disks-0.js", "one"));
    const ino_t first = inode();
    EXPECT_FALSE(folder.writeDataFile("disks-0.js", "one"));
    EXPECT_EQ(inode(), first);
    EXPECT_TRUE(folder.writeDataFile("disks-0.js", "one more"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(test::readFile(path), "one more");
    EXPECT_TRUE(folder.writeDataFile("disks-0.js", "one"));  // shorter: not a prefix kept
    EXPECT_EQ(test::readFile(path), "one");
    EXPECT_TRUE(folder.writeDataFile("disks-0.js", ""));
    EXPECT_EQ(test::readFile(path), "");
    // An empty file already there counts as equal to empty content, not as a file still to be
    // written.
    EXPECT_FALSE(folder.writeDataFile("disks-0.js", ""));
    for (const auto& e : std::filesystem::directory_iterator(dir / "page/data"))
        EXPECT_EQ(e.path().filename(), "disks-0.js");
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
    // The last name is that of chunk -3: the first hyphen belongs to the name, the second is the
    // minus sign.
    for (const char* name : {"disks-0.js", "names-12.js", "disks--3.js"})
        EXPECT_TRUE(isDataName(name)) << name;
    for (const char* name : {"disks-.js", "disks-1.json", "notes-1.js", "disks-1a.js", "disks-1"})
        EXPECT_FALSE(isDataName(name)) << name;
    EXPECT_TRUE(isDataTemporaryName(".disks-0.js.4242.part"));
    EXPECT_TRUE(isDataTemporaryName(".names-0.js.4242.part"));
    EXPECT_FALSE(isDataTemporaryName("disks-0.js"));
    // A leading dot and ".part" are not enough: the name of a data file must stand between them.
    EXPECT_FALSE(isDataTemporaryName(".notes.part"));
}

}  // namespace
}  // namespace qm
