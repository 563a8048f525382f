/*
 * Builds small disk records in memory and checks which differences compareWithRecord reports
 * between an old record and a new reading. One recorded disk is copied and the copy altered step
 * by step; the later parts compare that same altered copy with poorer versions of the record, so
 * the order of the edits matters. The changes are turned into lines of text, which lets an
 * expectation state kind, path, detail and order together.
 */
#include "collection/disk_verify.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The name is what follows the last backslash: "\SUB\C.TXT" gives "C.TXT". A sum of one character
// is padded with 63 zeros to the 64 hex digits of a SHA-256. A folder of 0 or more is the index of
// the folder's own entry in the disk's list.
CollectionEntry file(const std::string& path, std::int64_t size, const std::string& sum,
                     std::int32_t folder = -1) {
    CollectionEntry e;
    e.name = path.substr(path.rfind('\\') + 1);
    e.path = path;
    e.sizeBytes = size;
    e.sizeText = std::to_string(size);
    e.date = "1-05-1990";
    e.time = "1:07:58pm";
    e.attributes = "_____A";
    e.sha256 = sum.empty() ? "" : std::string(63, '0') + sum;
    e.folder = folder;
    return e;
}

std::vector<std::string> linesOf(const DiskComparison& c) {
    std::vector<std::string> lines;
    for (const TreeChange& change : c.changes)
        lines.push_back(treeChangeText(change.kind) + " " + change.path +
                        (change.detail.empty() ? "" : " (" + change.detail + ")"));
    return lines;
}

// One disk recorded, then read again in the ways a disk changes: a byte of a file, a file that
// no longer reads, one deleted and one added, a date changed, a folder's file; a record without
// fingerprints and one of the root directory alone compare what they hold.
TEST(DiskVerify, ListsWhatChangedSinceTheRecordAsFarAsItCanCompare) {
    CollectionDisk recorded;
    recorded.tree = TreeRecorded::fingerprints;
    recorded.entries = {file("\\A.TXT", 10, "1"),    file("\\B.TXT", 10, "2"),
                        file("\\GONE.TXT", 10, "3"), file("\\DATED.TXT", 10, "4"),
                        file("\\SUB", 0, ""),        file("\\SUB\\C.TXT", 10, "5", 4)};
    recorded.entries[4].attributes = "____D_";

    // An unchanged copy must give no change, so the lines expected below come from the edits
    // alone.
    CollectionDisk now = recorded;
    EXPECT_TRUE(compareWithRecord(recorded, now).changes.empty());

    now.entries[0].sha256 = std::string(63, '0') + "9";  // one byte changed
    now.entries[1].sha256.clear();
    now.entries[1].unreadableFrom = 512;
    now.entries.erase(now.entries.begin() + 2);  // GONE.TXT deleted
    now.entries[2].date = "2-05-1990";
    now.entries[4].sha256 = std::string(63, '0') + "8";
    now.entries.push_back(file("\\NEW.TXT", 3, "7"));
    const DiskComparison all = compareWithRecord(recorded, now);
    EXPECT_TRUE(all.folders);
    EXPECT_TRUE(all.fingerprints);
    // Entries of the new reading come first, in their own order; those found only in the record
    // follow.
    EXPECT_EQ(linesOf(all), (std::vector<std::string>{
                                "contents differ \\A.TXT",
                                "no longer reads \\B.TXT (unreadable from byte 512)",
                                "changed \\DATED.TXT (date 2-05-1990, was 1-05-1990)",
                                "contents differ \\SUB\\C.TXT",
                                "added \\NEW.TXT",
                                "gone \\GONE.TXT",
                            }));

    CollectionDisk withoutSums = recorded;
    withoutSums.tree = TreeRecorded::folders;
    for (CollectionEntry& e : withoutSums.entries) e.sha256.clear();
    // A.TXT and \SUB\C.TXT drop out, since the record has no sums to compare. B.TXT stays, because
    // the new reading alone shows that it fails.
    const DiskComparison names = compareWithRecord(withoutSums, now);
    EXPECT_FALSE(names.fingerprints);
    EXPECT_EQ(linesOf(names), (std::vector<std::string>{
                                  "no longer reads \\B.TXT (unreadable from byte 512)",
                                  "changed \\DATED.TXT (date 2-05-1990, was 1-05-1990)",
                                  "added \\NEW.TXT",
                                  "gone \\GONE.TXT",
                              }));

    CollectionDisk rootOnly = withoutSums;
    rootOnly.tree = TreeRecorded::rootOnly;
    // Removes \SUB\C.TXT, which the new reading still has. It must not be listed as added, since
    // this record says nothing about what folders held.
    rootOnly.entries.pop_back();  // the old record has no folders
    const DiskComparison root = compareWithRecord(rootOnly, now);
    EXPECT_FALSE(root.folders);
    EXPECT_EQ(linesOf(root), linesOf(names));
}

}  // namespace
}  // namespace qm
