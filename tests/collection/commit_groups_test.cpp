#include "collection/commit_groups.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/fat_test_image.h"
#include "support/sqlite_query.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using test::TempDir;

const SteadyTime kStart{std::chrono::hours(1)};

// The grouping's edges: each case adds disks at the times given (ms after the start) and asks
// whether the group is due at the time asked.
TEST(CommitGroups, IsDueWhenFullOrAsOldAsTheLimitWhicheverComesFirst) {
    struct Case {
        const char* what;
        GroupLimits limits;
        std::vector<int> added_ms;
        int asked_ms;
        bool due;
    } cases[] = {
        {"no disk, however late", {}, {}, 100000, false},
        {"one disk, just young enough", {}, {0}, 249, false},
        {"one disk, as old as the limit", {}, {0}, 250, true},
        {"the age counts from the first disk", {}, {0, 200, 240}, 250, true},
        {"a late disk does not make the group young", {}, {0, 249}, 250, true},
        {"99 disks at once", {}, std::vector<int>(99, 0), 0, false},
        {"the 100th disk at once", {}, std::vector<int>(100, 0), 0, true},
        {"groups of one", {1, milliseconds(250)}, {0}, 0, true},
        {"no grouping at all", {0, milliseconds(250)}, {0}, 0, true},
        {"an age limit of nothing", {100, milliseconds(0)}, {0}, 0, true},
        {"a clock that goes back does not make it due", {}, {100}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitGroups groups(c.limits);
        for (int at : c.added_ms) groups.add(kStart + milliseconds(at));
        EXPECT_EQ(groups.size(), c.added_ms.size());
        EXPECT_EQ(groups.due(kStart + milliseconds(c.asked_ms)), c.due);
        if (c.added_ms.empty()) {
            EXPECT_FALSE(groups.dueAt());
        } else {
            EXPECT_EQ(groups.dueAt(), kStart + milliseconds(c.added_ms.front()) + c.limits.age);
        }
    }
}

TEST(CommitGroups, ANewGroupStartsItsOwnTimeAfterACommit) {
    CommitGroups groups;
    groups.add(kStart);
    groups.committed();
    EXPECT_FALSE(groups.due(kStart + milliseconds(1000)));
    EXPECT_FALSE(groups.dueAt());
    groups.add(kStart + milliseconds(900));
    EXPECT_FALSE(groups.due(kStart + milliseconds(1000)));
    EXPECT_TRUE(groups.due(kStart + milliseconds(1150)));
    EXPECT_EQ(groups.dueAt(), kStart + milliseconds(1150));
}

CollectionDisk diskOf(const std::string& label, std::optional<std::uint32_t> serial,
                      std::vector<std::string> names, const std::string& source = "a.img") {
    CollectionDisk disk;
    disk.source = source;
    disk.volumeName = label;
    disk.volumeSerial = serial;
    disk.readDate = "12/21/2026";
    disk.totalBytes = 1457664;
    disk.freeBytes = 1024;
    for (std::string& name : names) {
        CollectionEntry e;
        e.name = std::move(name);
        e.sizeText = "100";
        e.sizeBytes = 100;
        e.date = "1-05-1990";
        e.time = "1:07:58pm";
        e.attributes = "_____A";
        disk.entries.push_back(std::move(e));
    }
    return disk;
}

DiskRead readOf(CollectionDisk disk) { return {std::move(disk), "2026-12-21 09:00:00", {}}; }

// A catalog and the clock its groups are timed by, set by the test.
class GroupedReadsTest : public testing::Test {
protected:
    std::string count(const char* sql = "SELECT count(*) FROM disk") {
        return test::sqliteQuery(path_, sql);
    }
    TempDir dir_;
    std::string path_ = dir_ / "disks.db";
    CollectionDatabase database_{path_};
    SteadyTime now_ = kStart;
    GroupedReads reads_{database_, GroupLimits{}, [this] { return now_; }};
};

// Another client sees nothing of a group until it is committed, and then all of it.
TEST_F(GroupedReadsTest, AGroupIsCommittedAtItsHundredthDiskOrWhenItsTimeIsUp) {
    for (std::uint32_t n = 1; n <= 250; ++n) {
        reads_.add(readOf(diskOf("DISK", n, {"A.TXT", "B.EXE"})), "disk" + std::to_string(n));
        const int committed = n < 100 ? 0 : n < 200 ? 100 : 200;
        ASSERT_EQ(count(), std::to_string(committed)) << "after disk " << n;
    }
    EXPECT_EQ(reads_.entriesCommitted(), 400U);
    now_ += milliseconds(249);
    reads_.commitIfDue();
    EXPECT_EQ(count(), "200");
    now_ += milliseconds(1);
    reads_.commitIfDue();
    EXPECT_EQ(count(), "250");
    EXPECT_EQ(count("SELECT count(*) FROM entry"), "500");
    EXPECT_EQ(reads_.entriesCommitted(), 500U);
    EXPECT_FALSE(reads_.dueAt());

    // A disk that comes when the group's time is up commits it, with itself.
    reads_.add(readOf(diskOf("DISK", 251, {"A.TXT"})), "disk251");
    EXPECT_EQ(reads_.dueAt(), now_ + milliseconds(250));
    now_ += milliseconds(300);
    reads_.add(readOf(diskOf("DISK", 252, {"A.TXT"})), "disk252");
    EXPECT_EQ(count(), "252");
}

// A disk read twice in one group is one disk of the catalog, read twice, as with a commit each;
// a look-up of a disk of the open group sees it (its print too), one of another disk commits
// nothing.
TEST_F(GroupedReadsTest, ADiskTwiceInAGroupIsOneDiskAndALookUpSeesTheOpenGroup) {
    DiskRead printed = readOf(diskOf("TWICE", std::nullopt, {"A.TXT", "B.EXE"}));
    printed.print = PrintRecord{};
    printed.print->print.printDate = "12/21/2026";
    printed.print->printedEntries = {{"A.TXT", "the first file"}};
    printed.print->labelSet = "label";
    reads_.add(printed, "first");
    reads_.add(readOf(diskOf("OTHER", 7, {"C.TXT"})), "second");

    EXPECT_FALSE(reads_.lookUp(diskOf("TWICE", std::nullopt, {"A.TXT", "C.EXE"})));
    EXPECT_FALSE(reads_.lookUp(diskOf("OTHER", 8, {"C.TXT"})));
    EXPECT_EQ(count(), "0");
    const std::optional<StoredDisk> known =
        reads_.lookUp(diskOf("TWICE", std::nullopt, {"A.TXT", "B.EXE"}, "again.img"));
    EXPECT_EQ(count(), "2");
    ASSERT_TRUE(known);
    ASSERT_TRUE(known->lastPrint);
    EXPECT_EQ(known->disk.entries.at(0).comment, "the first file");
    EXPECT_TRUE(known->disk.entries.at(1).excluded);

    reads_.add(readOf(diskOf("TWICE", std::nullopt, {"A.TXT", "B.EXE"}, "again.img")), "third");
    reads_.add(readOf(diskOf("TWICE", std::nullopt, {"A.TXT", "B.EXE"}, "last.img")), "fourth");
    reads_.commit();
    EXPECT_EQ(count("SELECT group_concat(volume_label || ':' || times_read || ':' || source) FROM "
                    "(SELECT * FROM disk ORDER BY id)"),
              "TWICE:3:last.img,OTHER:1:a.img");
    // The print's file comment and exclusion stay with the entries through the reads after it.
    EXPECT_EQ(count("SELECT group_concat(name || ':' || comment || ':' || excluded) FROM "
                    "(SELECT * FROM entry WHERE disk_id = 1 ORDER BY position)"),
              "A.TXT:the first file:0,B.EXE::1");
}

// A group that fails is not kept at all: the error names its first disk and how many it held.
TEST_F(GroupedReadsTest, AGroupThatFailsKeepsNoneOfItsDisks) {
    reads_.add(readOf(diskOf("KEPT", 1, {"A.TXT"})), "kept");
    reads_.commit();
    // Another client makes the catalog refuse one disk of the next group.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON disk WHEN new.volume_label = "
                           "'BAD' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    reads_.add(readOf(diskOf("GOOD", 2, {"A.TXT"})), "good.img");
    reads_.add(readOf(diskOf("BAD", 3, {"A.TXT"})), "bad.img");
    reads_.add(readOf(diskOf("LATE", 4, {"A.TXT"})), "late.img");
    try {
        reads_.commit();
        FAIL() << "the group was committed";
    } catch (const GroupNotKept& e) {
        EXPECT_EQ(e.firstSource, "good.img");
        EXPECT_EQ(std::string(e.what()), path_ + ": 3 disks were not recorded: refused by the test");
    }
    EXPECT_EQ(count("SELECT group_concat(volume_label) FROM disk"), "KEPT");
    EXPECT_EQ(reads_.entriesCommitted(), 1U);
    EXPECT_FALSE(reads_.dueAt());  // the group is gone, not tried again
    reads_.commit();
}

// sameCatalogDisk is the rule by which the catalog knows a disk again: a disk recorded is found
// by a look-up of the other disk exactly where sameCatalogDisk says they are the same.
TEST(SameCatalogDisk, AgreesWithTheCatalogsLookUp) {
    CollectionDisk pastRows = diskOf("LABEL", std::nullopt, {"A.TXT", "B.TXT"});
    pastRows.entries.back().pastRows = true;
    CollectionDisk otherPast = diskOf("LABEL", std::nullopt, {"A.TXT", "Z.TXT"});
    otherPast.entries.back().pastRows = true;
    CollectionDisk otherSize = diskOf("LABEL", std::nullopt, {"A.TXT"});
    otherSize.entries[0].sizeBytes = 101;
    struct Case {
        const char* what;
        CollectionDisk recorded, read;
        bool same;
    } cases[] = {
        {"serial and label", diskOf("L", 5, {"A"}), diskOf("L", 5, {"B"}, "b.img"), true},
        {"serial, another label", diskOf("L", 5, {"A"}), diskOf("M", 5, {"A"}), false},
        {"label, another serial", diskOf("L", 5, {"A"}), diskOf("L", 6, {"A"}), false},
        {"a label in other case", diskOf("L", 5, {"A"}), diskOf("l", 5, {"A"}), false},
        {"no label, one serial", diskOf("", 5, {"A"}), diskOf("", 5, {"B"}), true},
        {"a serial, then none", diskOf("L", 5, {"A"}), diskOf("L", std::nullopt, {"A"}), false},
        {"none, then a serial", diskOf("L", std::nullopt, {"A"}), diskOf("L", 5, {"A"}), false},
        {"no serial, the same rows", diskOf("L", std::nullopt, {"A", "B"}),
         diskOf("L", std::nullopt, {"A", "B"}, "b.img"), true},
        {"no serial, other rows", diskOf("L", std::nullopt, {"A", "B"}),
         diskOf("L", std::nullopt, {"A", "C"}), false},
        {"no serial, a size changed", diskOf("LABEL", std::nullopt, {"A.TXT"}), otherSize, false},
        {"no serial, the rows in another order", diskOf("L", std::nullopt, {"A", "B"}),
         diskOf("L", std::nullopt, {"B", "A"}), false},
        {"no serial, other entries past the rows", pastRows, otherPast, true},
        {"no serial, same rows, another label", diskOf("L", std::nullopt, {"A"}),
         diskOf("M", std::nullopt, {"A"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CollectionDatabase database(dir / "disks.db");
        database.recordRead(c.recorded, "2026-12-21 09:00:00");
        EXPECT_EQ(sameCatalogDisk(c.recorded, c.read), c.same);
        EXPECT_EQ(database.lookUp(c.read).has_value(), c.same);
    }
}

}  // namespace
}  // namespace qm
