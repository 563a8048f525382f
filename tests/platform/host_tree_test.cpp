// The whole tree of a host folder used as a drive: each folder's 8.3 names and aliases as the
// drive lists them, the host names as long names, links listed but not followed (a link to the
// folder itself ends nothing), the depth and count bounds, and SHA-256 as sha256sum gives it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive_source.h"
#include "platform/host_tree.h"
#include "support/fat_test_image.h"
#include "tree_test_support.h"

namespace qm {
namespace {

using test::damageOf;
using test::entryAt;
using test::mustRun;
using test::TempDir;
using test::writeFile;

namespace fs = std::filesystem;

// The DOS path's components of an entry of the tree ({"DOCS", "REPORT~1.TXT"}).
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

void makeFolder(const TempDir& dir) {
    fs::create_directories(dir.path / "Docs" / "deep folder");
    writeFile(dir / "readme.txt", "read me");
    writeFile(dir / "NOTES.TXT", "notes");
    writeFile(dir / "a+b.txt", "plus");
    writeFile(dir / "Docs/Report for 1996.txt", std::string(100000, 'r'));
    writeFile(dir / "Docs/deep folder/inner.txt", "inner");
    writeFile(dir / "caf\xc3\xa9.txt", "accent");
    writeFile(dir / "bad\xff name.txt", "not UTF-8");
    ASSERT_EQ(symlink(".", (dir / "loop").c_str()), 0);
    ASSERT_EQ(symlink("..", (dir / "Docs/up").c_str()), 0);
    ASSERT_EQ(symlink("readme.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
}

TEST(HostTree, ListsEveryFolderAsTheDriveDoesAndFollowsNoLink) {
    TempDir dir;
    makeFolder(dir);
    std::unique_ptr<Drive> drive = openDrive(dir.path.string());
    const DiskTree tree = drive->readTree({true});

    EXPECT_TRUE(tree.damage.empty()) << testing::PrintToString(damageOf(tree));
    // Every folder's entries are the drive's own listing of it, in its order.
    std::vector<std::string> folders{""};
    for (const DiskTreeEntry& e : tree.entries) {
        if ((e.attributes & 0x10) && !e.symbolicLink) folders.push_back(e.path);
    }
    EXPECT_EQ(folders.size(), 3u);
    for (const std::string& folder : folders) {
        std::vector<std::string> listed, walked;
        for (const DriveEntry& e :
             drive->listDirectory(folder.empty() ? std::vector<std::string>{} : componentsOf(folder)))
            listed.push_back(folder + "\\" + fcbDisplayName(e.dosName));
        for (const DiskTreeEntry& e : tree.entries) {
            const std::string parent = e.parent < 0 ? "" : tree.entries[e.parent].path;
            if (parent == folder) walked.push_back(e.path);
        }
        EXPECT_EQ(walked, listed) << folder;
    }
    EXPECT_EQ(tree.entries.size(), 12u);  // the dangling link is no entry of the drive's either

    EXPECT_EQ(entryAt(tree, "\\README.TXT").longName, "readme.txt");
    EXPECT_EQ(entryAt(tree, "\\NOTES.TXT").longName, "");
    EXPECT_EQ(entryAt(tree, "\\A_B.TXT").longName, "a+b.txt");
    EXPECT_EQ(entryAt(tree, "\\CAF_~1.TXT").longName, "caf\xc3\xa9.txt");
    EXPECT_EQ(entryAt(tree, "\\BAD_NA~1.TXT").longName, "bad\xef\xbf\xbd name.txt");
    const DiskTreeEntry& report = entryAt(tree, "\\DOCS\\REPORT~1.TXT");
    EXPECT_EQ(report.longPath, "\\Docs\\Report for 1996.txt");
    EXPECT_EQ(report.size, 100000u);
    EXPECT_EQ(entryAt(tree, "\\DOCS\\DEEPFO~1\\INNER.TXT").longPath, "\\Docs\\deep folder\\inner.txt");

    const DiskTreeEntry& loop = entryAt(tree, "\\LOOP");
    EXPECT_TRUE(loop.symbolicLink);
    EXPECT_EQ(loop.attributes & 0x10, 0x10);
    EXPECT_TRUE(entryAt(tree, "\\DOCS\\UP").symbolicLink);
    const DiskTreeEntry& link = entryAt(tree, "\\LINK.TXT");
    EXPECT_TRUE(link.symbolicLink);
    EXPECT_EQ(link.sha256, entryAt(tree, "\\README.TXT").sha256);
    EXPECT_FALSE(entryAt(tree, "\\README.TXT").symbolicLink);

    EXPECT_EQ(report.sha256, mustRun({"sha256sum", dir / "Docs/Report for 1996.txt"}).substr(0, 64));
    EXPECT_EQ(entryAt(tree, "\\CAF_~1.TXT").sha256,
              mustRun({"sha256sum", dir / "caf\xc3\xa9.txt"}).substr(0, 64));
    EXPECT_EQ(tree.unreadableFiles, 0u);
}

TEST(HostTree, AFolderDeeperThanDosGoesIsListedButNotEntered) {
    TempDir dir;
    fs::path deepest = dir.path;
    for (int level = 1; level <= 10; ++level) {
        deepest /= "level0" + std::to_string(level % 10) + (level == 10 ? "x" : "");
        fs::create_directory(deepest);
        writeFile((deepest / "file.txt").string(), std::to_string(level));
    }
    const DiskTree tree = readHostTree(dir.path.string(), {});
    // Eight levels of "\LEVEL0N" make 64 characters; the ninth is not entered.
    std::string eighth;
    for (int level = 1; level <= 8; ++level) eighth += "\\LEVEL0" + std::to_string(level);
    ASSERT_EQ(eighth.size(), 64u);
    EXPECT_EQ(entryAt(tree, eighth + "\\FILE.TXT").size, 1u);
    EXPECT_EQ(damageOf(tree), std::vector<std::string>{eighth + "\\LEVEL09: too deep"});
    EXPECT_EQ(tree.entries.size(), 8u * 2 + 1);
}

TEST(HostTree, StopsAtItsBoundOfEntriesAndSaysSo) {
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    for (int i = 0; i < 25; ++i) writeFile(dir / ("sub/file" + std::to_string(i) + ".txt"), "x");
    const DiskTree bounded = readHostTree(dir.path.string(), {}, 10);
    EXPECT_EQ(bounded.entries.size(), 10u);
    EXPECT_EQ(damageOf(bounded), std::vector<std::string>{"\\SUB: too many entries"});
    EXPECT_EQ(bounded.damage[0].what, "more than 10 entries: the rest of the tree is not recorded");
    // At the bound exactly, nothing is missing.
    EXPECT_TRUE(readHostTree(dir.path.string(), {}, 26).damage.empty());
    EXPECT_EQ(readHostTree(dir.path.string(), {}).entries.size(), 26u);
}

}  // namespace
}  // namespace qm
