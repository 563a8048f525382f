#include "collection/collection_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "support/defined_wildcard.h"
#include "support/fat_test_image.h"
#include "support/sqlite_query.h"

namespace qm {
namespace {

using test::TempDir;

// The schema version this program makes.
const int kLatest = catalogSchema().back().version;

// What the step of the compact entries did, undone: the table entry with the view's rows, the
// index of names' triggers on it, as the schema before the step made it (version 5).
constexpr const char* kWithoutCompactEntries =
    "CREATE TABLE entry_v4 (disk_id INTEGER NOT NULL REFERENCES disk (id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, size_text TEXT NOT NULL, "
    "size_bytes INTEGER NOT NULL, date TEXT NOT NULL, time TEXT NOT NULL, attributes TEXT NOT "
    "NULL, comment TEXT NOT NULL DEFAULT '', excluded INTEGER NOT NULL DEFAULT 0, past_rows "
    "INTEGER NOT NULL DEFAULT 0, path TEXT NOT NULL DEFAULT '', long_name TEXT NOT NULL DEFAULT "
    "'' COLLATE NOCASE, long_path TEXT NOT NULL DEFAULT '', folder INTEGER, sha256 BLOB, "
    "unreadable_from INTEGER, PRIMARY KEY (disk_id, position)) WITHOUT ROWID; "
    "INSERT INTO entry_v4 SELECT disk_id, position, name, size_text, size_bytes, date, time, "
    "attributes, comment, excluded, past_rows, path, long_name, long_path, folder, sha256, "
    "unreadable_from FROM entry; "
    "DROP VIEW entry; DROP TABLE entry_stored; ALTER TABLE entry_v4 RENAME TO entry; "
    "CREATE INDEX entry_by_long_name ON entry (long_name) WHERE long_name <> ''; "
    "CREATE INDEX entry_by_sha256 ON entry (sha256) WHERE sha256 IS NOT NULL; "
    "CREATE TRIGGER entry_name_delete AFTER DELETE ON entry BEGIN "
    "INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete', "
    "old.disk_id * 4294967296 + old.position, "
    "hex(lower(old.name)) || ' ' || hex(lower(old.long_name))); END; "
    "CREATE TRIGGER entry_name_update AFTER UPDATE OF disk_id, position, name, long_name ON entry "
    "BEGIN INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete', "
    "old.disk_id * 4294967296 + old.position, "
    "hex(lower(old.name)) || ' ' || hex(lower(old.long_name))); "
    "INSERT INTO entry_name (rowid, names) VALUES (new.disk_id * 4294967296 + new.position, "
    "hex(lower(new.name)) || ' ' || hex(lower(new.long_name))); END; "
    "PRAGMA user_version = 5; ";

// What the step of the index of names does, taken away again: a catalog as the schema before it
// made it.
constexpr const char* kWithoutTheNameIndex =
    "DROP TABLE entry_name; DROP TRIGGER entry_name_delete; DROP TRIGGER entry_name_update; "
    "CREATE INDEX entry_by_name ON entry (name); ";

// What step 4 of the schema adds, taken away again: a catalog as the schema of version 3 made it.
constexpr const char* kWithoutSchemaFour =
    "DROP INDEX entry_by_long_name; DROP INDEX entry_by_sha256; DROP TABLE damage; "
    "ALTER TABLE entry DROP COLUMN path; ALTER TABLE entry DROP COLUMN long_name; "
    "ALTER TABLE entry DROP COLUMN long_path; ALTER TABLE entry DROP COLUMN folder; "
    "ALTER TABLE entry DROP COLUMN sha256; ALTER TABLE entry DROP COLUMN unreadable_from; "
    "ALTER TABLE disk DROP COLUMN tree; ALTER TABLE disk DROP COLUMN unreadable_files; ";

// Keeps the size as text and as a number in step. Comment, exclusion and pastRows stay at their
// defaults, so marks found later must come from a recorded print.
CollectionEntry fileEntry(const std::string& name, std::int64_t size = 100) {
    CollectionEntry e;
    e.name = name;
    e.sizeText = std::to_string(size);
    e.sizeBytes = size;
    e.date = "1-05-1990";
    e.time = "1:07:58pm";
    e.attributes = "_____A";
    return e;
}

// An empty serial stands for a disk without one, which is then recognised by its label and entries
// instead. The source takes no part in that: the same disk may be read from another place.
CollectionDisk diskOf(const std::string& label, std::optional<std::uint32_t> serial,
                      const std::vector<std::string>& names, const std::string& source = "a.img") {
    CollectionDisk disk;
    disk.source = source;
    disk.volumeName = label;
    disk.volumeSerial = serial;
    disk.readDate = "12/21/2026";
    disk.totalBytes = 1457664;
    disk.freeBytes = 1024;
    for (const std::string& name : names) disk.entries.push_back(fileEntry(name));
    return disk;
}

// The printed pairs are entry name and comment. Rows of the disk that are not among them become
// excluded when the print is recorded, so a test excludes a file by leaving it out here.
PrintRecord printOf(const std::string& date, const std::string& comment,
                    std::vector<std::pair<std::string, std::string>> printed) {
    PrintRecord record;
    record.print.printDate = date;
    record.print.printedAt = "2026-12-21 10:00:00";
    // An empty line and a line of one blank are both included, since they must come back as
    // different texts.
    record.print.diskComments = {comment, "", " ", "", "last"};
    record.print.labelFormat = 4;
    record.print.labelSize = 1;
    record.print.copies = 2;
    record.printedEntries = std::move(printed);
    // The literal is split because a 3 directly after \x1b would be taken as part of the hex
    // escape. The length is given so that the bytes are counted outright: three, then the five of
    // "label", then CR and LF, 10 in all.
    record.labelSet = std::string("\x1b" "3\x12label\r\n", 10);
    return record;
}

TEST(CollectionDatabase, NewFileGetsTheSchemaInWriteAheadLogModeAndKeepsItOnReopening) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        CollectionDatabase db(path);
        EXPECT_EQ(db.schemaVersion(), kLatest);
        db.recordRead(diskOf("WORK", 0x1A2B3C4D, {"A.TXT"}), "2026-12-21 09:00:00");
    }
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA application_id"), "1364020020");
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA user_version"), std::to_string(kLatest));
    CollectionDatabase again(path);
    EXPECT_EQ(again.disks(DiskOrder::firstRead, false).size(), 1u);
}

TEST(CollectionDatabase, AnEmptyFileBecomesANewCatalog) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    test::writeFile(path, "");
    CollectionDatabase(path).recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT volume_label || ',' || (SELECT user_version FROM "
                                      "pragma_user_version) FROM disk"),
              "WORK," + std::to_string(kLatest));
}

// A program killed while it made the file leaves it in the rollback journal's mode: the next
// opening that can have the file to itself switches it, one that cannot goes on without waiting.
TEST(CollectionDatabase, ACatalogInTheRollbackJournalsModeGetsTheLogAtALaterOpening) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase(path).recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "delete");

    // Another program in the middle of reading it: the opening leaves the mode as it is.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM disk", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(CollectionDatabase(path).disks(DiskOrder::firstRead, false).size(), 1u);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "delete");

    // Both kinds of opening switch it once it is free, the other program's connection still open.
    CollectionDatabase(path, false).schemaVersion();
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "wal");
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    CollectionDatabase(path).recordRead(diskOf("MORE", 8, {"B.TXT"}), "2026-12-21 09:01:00");
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM disk"), "2");
    sqlite3_close(other);
}

TEST(CollectionDatabase, ReadingWithoutCreateRefusesAMissingFile) {
    TempDir dir;
    try {
        CollectionDatabase db(dir / "missing.db", false);
        FAIL() << "opened a missing catalog";
    } catch (const CatalogError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.db: no catalog database there"),
                  std::string::npos)
            << error.what();
    }
    // SQLite's plain open creates a missing file, so the refusal has to come without leaving an
    // empty database behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "missing.db"));
}

TEST(CollectionDatabase, StoresEveryFieldOfTheDiskAndItsEntries) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    // The serial has its top bit set, so it must be stored as 3735928559 and not as a negative
    // number. The names are out of alphabetical order to show that positions follow the disk.
    CollectionDisk disk = diskOf("BACKUP 0.1", 0xDEADBEEF, {"B.TXT", "A.TXT"}, "disks/b.img");
    // A directory has a text in place of its size, with 0 as the number, and may lack a date.
    disk.entries.push_back({"SUBDIR", "<DIR>", 0, "", "12:00:00pm", "____D_", "", false});
    const auto outcome = db.recordRead(disk, "2026-12-21 09:30:00");
    EXPECT_FALSE(outcome.previous);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT source || ',' || volume_label || ',' || volume_serial || ',' "
                              "|| total_bytes || ',' || free_bytes || ',' || read_date || ',' || "
                              "read_at || ',' || times_read FROM disk"),
              "disks/b.img,BACKUP 0.1,3735928559,1457664,1024,12/21/2026,2026-12-21 09:30:00,1");
    // Positions count from 1 in the order given, and the query helper joins rows with a bar.
    EXPECT_EQ(test::sqliteQuery(path, "SELECT position || ':' || name || ',' || size_text || ',' || "
                              "size_bytes || ',' || date || ',' || time || ',' || attributes "
                              "FROM entry ORDER BY position"),
              "1:B.TXT,100,100,1-05-1990,1:07:58pm,_____A|2:A.TXT,100,100,1-05-1990,1:07:58pm,"
              "_____A|3:SUBDIR,<DIR>,0,,12:00:00pm,____D_");
    const StoredDisk stored = db.disk(outcome.diskId, true);
    EXPECT_EQ(stored.disk.volumeSerial, 0xDEADBEEFu);
    ASSERT_EQ(stored.disk.entries.size(), 3u);
    EXPECT_EQ(stored.disk.entries[2].attributes, "____D_");
    EXPECT_EQ(volumeSerialText(0xDEADBEEF), "DEAD-BEEF");
}

TEST(CollectionDatabase, TheSameDiskIsKnownBySerialAndLabelOrWithoutSerialByLabelAndEntries) {
    TempDir dir;
    CollectionDatabase db(dir / "disks.db");
    // These two ids are also valid in the scratch databases of the loop, because each is filled
    // with the same two reads in the same order.
    const auto first = db.recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00").diskId;
    const auto plain = db.recordRead(diskOf("OLD", {}, {"X.TXT"}), "2026-12-21 09:01:00").diskId;

    struct Case {
        const char* what;
        CollectionDisk disk;
        std::int64_t expectedId;  // 0: a new disk
    };
    const Case cases[] = {
        {"same serial and label, files changed", diskOf("WORK", 7, {"A.TXT", "B.TXT"}), first},
        {"same label, another serial", diskOf("WORK", 8, {"A.TXT"}), 0},
        {"same serial, another label", diskOf("PLAY", 7, {"A.TXT"}), 0},
        {"no serial, same label and entries", diskOf("OLD", {}, {"X.TXT"}, "elsewhere"), plain},
        {"no serial, same label, other entries", diskOf("OLD", {}, {"Y.TXT"}), 0},
        {"no serial, other label, same entries", diskOf("NEW", {}, {"X.TXT"}), 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh file, since a case that adds a disk would change the ids
        // and counts of those after it.
        TempDir fresh;
        CollectionDatabase scratch(fresh / "disks.db");
        scratch.recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00");
        scratch.recordRead(diskOf("OLD", {}, {"X.TXT"}), "2026-12-21 09:01:00");
        const auto outcome = scratch.recordRead(c.disk, "2026-12-21 10:00:00");
        if (c.expectedId) {
            EXPECT_EQ(outcome.diskId, c.expectedId) << c.what;
            EXPECT_TRUE(outcome.previous) << c.what;
            // A disk read again is updated in place, so there are still two of them.
            EXPECT_EQ(scratch.disks(DiskOrder::firstRead, false).size(), 2u) << c.what;
        } else {
            // The two disks stored before have ids 1 and 2, so a disk taken as new gets 3.
            EXPECT_EQ(outcome.diskId, 3) << c.what;
            EXPECT_FALSE(outcome.previous) << c.what;
        }
    }
    // A repeated read replaces the source, the time and the whole list of entries and raises the
    // count, but keeps the time of the first read. A.TXT is gone because the new read did not
    // bring it.
    const auto again = db.recordRead(diskOf("WORK", 7, {"C.TXT"}, "b.img"), "2026-12-22 08:00:00");
    const StoredDisk stored = db.disk(again.diskId, true);
    EXPECT_EQ(stored.timesRead, 2);
    EXPECT_EQ(stored.disk.source, "b.img");
    EXPECT_EQ(stored.readAt, "2026-12-22 08:00:00");
    EXPECT_EQ(stored.firstReadAt, "2026-12-21 09:00:00");
    ASSERT_EQ(stored.disk.entries.size(), 1u);
    EXPECT_EQ(stored.disk.entries[0].name, "C.TXT");
}

TEST(CollectionDatabase, APrintIsRememberedAndAReadOfTheSameDiskGetsItBack) {
    TempDir dir;
    CollectionDatabase db(dir / "disks.db");
    const auto id =
        db.recordRead(diskOf("WORK", 7, {"A.TXT", "B.TXT", "C.TXT"}), "2026-12-21 09:00:00")
            .diskId;
    // B.TXT is not among the printed names and so becomes excluded. C.TXT was printed with an
    // empty comment, which is not the same as being left out.
    db.recordPrint(id, printOf("12/21/2026", "Letters", {{"A.TXT", "the letters"}, {"C.TXT", ""}}));

    // The disk comes back with one file more than at the print, which the serial and label allow.
    const auto outcome =
        db.recordRead(diskOf("WORK", 7, {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}), "2026-12-22 09:00:00");
    ASSERT_TRUE(outcome.previous);
    ASSERT_TRUE(outcome.previous->lastPrint);
    const DiskPrint& print = *outcome.previous->lastPrint;
    EXPECT_EQ(print.printDate, "12/21/2026");
    EXPECT_EQ(print.diskComments[0], "Letters");
    EXPECT_EQ(print.diskComments[2], " ");
    EXPECT_EQ(print.labelFormat, 4);
    EXPECT_EQ(print.copies, 2);
    // The previous state is the disk as it stood before this read, so it has three entries and the
    // marks of the print, although the catalog now holds four.
    const auto& before = outcome.previous->disk.entries;
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].comment, "the letters");
    EXPECT_TRUE(before[1].excluded);
    EXPECT_FALSE(before[2].excluded);

    // The new read's entries carry the marks by name; the new file has none.
    const StoredDisk now = db.disk(outcome.diskId, true);
    ASSERT_EQ(now.disk.entries.size(), 4u);
    EXPECT_EQ(now.disk.entries[0].comment, "the letters");
    EXPECT_TRUE(now.disk.entries[1].excluded);
    EXPECT_FALSE(now.disk.entries[3].excluded);
    // The bytes of the label belong to the disk's last print and must survive a read that replaces
    // its entries.
    EXPECT_EQ(db.labelSet(outcome.diskId), std::string("\x1b" "3\x12label\r\n", 10));

    // A read of another disk with the same label knows nothing of it.
    EXPECT_FALSE(db.recordRead(diskOf("WORK", 9, {"A.TXT"}), "2026-12-22 09:05:00").previous);
}

// A root directory of more entries than the catalog's rows: rows A.TXT and B.TXT, then Y.TXT
// and Z.TXT past them.
CollectionDisk diskWithEntriesPastTheRows(std::optional<std::uint32_t> serial) {
    CollectionDisk disk = diskOf("BIG", serial, {"A.TXT", "B.TXT", "Y.TXT", "Z.TXT"});
    // Y.TXT and Z.TXT are flagged as lying past the rows, so a print could not have listed them.
    disk.entries[2].pastRows = disk.entries[3].pastRows = true;
    return disk;
}

TEST(CollectionDatabase, EntriesPastTheRowsAreKeptAndFoundAndNoPrintExcludesThem) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    const auto id = db.recordRead(diskWithEntriesPastTheRows(7), "2026-12-21 09:00:00").diskId;
    // Three entries are missing from this print, but only B.TXT becomes excluded: it is a row that
    // was left out, while Y.TXT and Z.TXT never had the chance to be printed.
    db.recordPrint(id, printOf("12/21/2026", "", {{"A.TXT", "on the label"}}));
    EXPECT_EQ(test::sqliteQuery(path, "SELECT position || ':' || name || ':' || comment || ':' || "
                                      "excluded || ':' || past_rows FROM entry ORDER BY position"),
              "1:A.TXT:on the label:0:0|2:B.TXT::1:0|3:Y.TXT::0:1|4:Z.TXT::0:1");
    const StoredDisk stored = db.disk(id, true);
    EXPECT_EQ(stored.entryCount, 4);
    ASSERT_EQ(stored.disk.entries.size(), 4u);
    EXPECT_FALSE(stored.disk.entries[1].pastRows);
    EXPECT_TRUE(stored.disk.entries[3].pastRows);
    // Entries past the rows have to be found like the others, though they have no place on a
    // label.
    const std::vector<EntryMatch> found = db.findEntries("Z.*", "");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Z.TXT");
}

// A catalog of the schema that kept the rows alone: its entries are all rows, and its disks
// without a serial number are known again when a Read brings the entries past the rows too.
TEST(CollectionDatabase, AVersionTwoCatalogsDisksAreKnownAgainWithTheEntriesPastTheRows) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    std::int64_t id = 0;
    {
        CollectionDatabase db(path);
        CollectionDisk rows = diskWithEntriesPastTheRows({});
        rows.entries.resize(2);
        id = db.recordRead(rows, "2026-12-21 09:00:00").diskId;
        db.recordPrint(id, printOf("12/21/2026", "Old disk", {{"A.TXT", "kept"}}));
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, (std::string(kWithoutCompactEntries) + kWithoutTheNameIndex +
                                    kWithoutSchemaFour +
                                    "ALTER TABLE entry DROP COLUMN past_rows; PRAGMA user_version = 2")
                                       .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    CollectionDatabase db(path);
    EXPECT_EQ(db.schemaVersion(), kLatest);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT name || ':' || comment || ':' || excluded || ':' || "
                                      "past_rows FROM entry ORDER BY position"),
              "A.TXT:kept:0:0|B.TXT::1:0");
    const auto outcome = db.recordRead(diskWithEntriesPastTheRows({}), "2026-12-22 09:00:00");
    EXPECT_EQ(outcome.diskId, id);
    ASSERT_TRUE(outcome.previous && outcome.previous->lastPrint);
    EXPECT_EQ(outcome.previous->lastPrint->diskComments[0], "Old disk");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT name || ':' || comment || ':' || excluded || ':' || "
                                      "past_rows FROM entry ORDER BY position"),
              "A.TXT:kept:0:0|B.TXT::1:0|Y.TXT::0:1|Z.TXT::0:1");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM disk"), "1");
}

TEST(CollectionDatabase, FindsNamesByDosPatternNewestDiskFirst) {
    TempDir dir;
    CollectionDatabase db(dir / "disks.db");
    db.recordRead(diskOf("GAMES", 1, {"GAME.EXE", "README.TXT", "SAVE.DAT"}, "games.img"),
                  "2026-12-20 10:00:00");
    db.recordRead(diskOf("TOOLS", 2, {"PKZIP.EXE", "README", "READ1E.DOC"}, "tools.img"),
                  "2026-12-21 10:00:00");
    // Read last, with a clock set back: still the newest.
    db.recordRead(diskOf("LETTERS", {}, {"LETTER.DOC", "readme.txt"}, "letters"),
                  "2026-12-19 10:00:00");
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;  // LABEL:NAME in the order listed
    };
    // A ? stands for one character, so READ?E covers README and READ1E. The extension .* also
    // takes a name without one, as TOOLS:README shows, whereas readme.txt does not. A pattern must
    // fit the whole name: R finds nothing although several names begin with it. Letter case does
    // not count.
    const Case cases[] = {
        {"*.EXE", {"TOOLS:PKZIP.EXE", "GAMES:GAME.EXE"}},
        {"READ?E.*", {"LETTERS:readme.txt", "TOOLS:README", "TOOLS:READ1E.DOC", "GAMES:README.TXT"}},
        {"readme.txt", {"LETTERS:readme.txt", "GAMES:README.TXT"}},
        {"*.DOC", {"LETTERS:LETTER.DOC", "TOOLS:READ1E.DOC"}},
        {"NOSUCH.*", {}},
        {"R", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const EntryMatch& m : db.findEntries(c.pattern, ""))
            found.push_back(m.volumeName + ":" + m.name);
        EXPECT_EQ(found, c.expected) << c.pattern;
    }
    const auto matches = db.findEntries("GAME.EXE", "");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].source, "games.img");
    EXPECT_EQ(matches[0].volumeSerial, 1u);
    EXPECT_EQ(matches[0].sizeBytes, 100);
}

// Disk d of the search tests: three of the matches of *.exe, in this order; every fourth disk
// none.
std::vector<std::string> searchNamesOf(std::uint32_t d) {
    // Disk 5 gives A5.EXE, C5.EXE and E.EXE. B.TXT breaks up the run of matches, F.EX nearly
    // matches, and a bare EXE on every fourth disk has no extension to match.
    const std::string n = std::to_string(d);
    if (d % 4 == 0) return {"NONE.TXT", "EXE"};
    return {"A" + n + ".EXE", "B.TXT", "C" + n + ".EXE", "E.EXE", "F.EX"};
}

std::vector<std::string> foundLabelsAndNames(CollectionDatabase& db, const std::string& pattern) {
    std::vector<std::string> found;
    for (const EntryMatch& m : db.findEntries(pattern, "")) found.push_back(m.volumeName + ":" + m.name);
    return found;
}

// Every shortcut of the search (the name index's range for a pattern's literal start, the
// compare of two words around one star, the pass shared out among threads) against the plain
// match of every row, over names chosen to break each: a name without the extension a ".*"
// drops, a name that is the extension alone, names one letter short or long, letters above 127
// (two and three bytes of UTF-8) before, inside and after the wildcards.
// An entry of a disk's tree: its path in 8.3 names from the root, its long path, and its folder
// (the index of the folder's entry; -1 in the root).
CollectionEntry treeEntry(const std::string& path, const std::string& longPath,
                          std::int32_t folder) {
    CollectionEntry e = fileEntry(path.substr(path.rfind('\\') + 1));
    e.path = path;
    e.folder = folder;
    if (!longPath.empty()) {
        e.longPath = longPath;
        e.longName = longPath.substr(longPath.rfind('\\') + 1);
    }
    return e;
}

// A disk of three folder levels, long names of many kinds beside their 8.3 names.
CollectionDisk treeDisk(const std::string& label, std::uint32_t serial) {
    CollectionDisk disk = diskOf(label, serial, {});
    disk.tree = TreeRecorded::folders;
    auto add = [&](const std::string& path, const std::string& longPath, std::int32_t folder) {
        disk.entries.push_back(treeEntry(path, longPath, folder));
    };
    add("\\GAMES", "", -1);                                               // 0
    add("\\QUARTE~1.DOC", "\\Quarterly report 1996.doc", -1);           // 1
    add("\\README.TXT", "\\ReadMe.txt", -1);                            // 2
    add("\\É", "\\é", -1);                                              // 3
    add("\\GAMES\\DOOM", "\\GAMES\\Doom", 0);                           // 4
    add("\\GAMES\\SETUP.EXE", "", 0);                                     // 5
    add("\\GAMES\\README", "\\GAMES\\read me first", 0);                // 6
    add("\\GAMES\\DOOM\\DOOM.WAD", "\\GAMES\\Doom\\doom.wad", 4);       // 7
    add("\\GAMES\\DOOM\\ABCDEF~1.EXE", "\\GAMES\\Doom\\abcdefghijklm.exe", 4);  // 8
    add("\\GAMES\\DOOM\\CAFÉ.TXT", "\\GAMES\\Doom\\Café au lait.txt", 4);   // 9
    add("\\GAMES\\DOOM\\EXE", "", 4);                                    // 10
    return disk;
}

// A disk whose root directory goes on past the catalog's rows, long names among the entries
// past them, and a folder of long names.
CollectionDisk pastRowsDisk(const std::string& label, std::uint32_t serial) {
    CollectionDisk disk = diskOf(label, serial, {});
    disk.tree = TreeRecorded::folders;
    disk.entries = {treeEntry("\\README.TXT", "", -1), treeEntry("\\ZZ.EXE", "", -1),
                    treeEntry("\\QUARTE~2.DOC", "\\Quarterly figures.doc", -1),
                    treeEntry("\\OLD", "\\Old reports", -1),
                    treeEntry("\\OLD\\REPORT~1.TXT", "\\Old reports\\report of 1995.txt", 3)};
    for (std::size_t k = 2; k < 4; ++k) disk.entries[k].pastRows = true;
    return disk;
}

// Every pattern's matches as the search lists them, alone and shared among threads, against the
// plain match of every entry of every disk, newest disk first.
void expectEverySearchAsThePlainMatch(CollectionDatabase& db,
                                      const std::vector<std::string>& patterns,
                                      const std::string& when) {
    const std::vector<StoredDisk> disks = db.disks(DiskOrder::newestFirst, true);
    for (const std::string& pattern : patterns) {
        const std::string p = pattern.empty() ? "*" : pattern;
        const bool ofPaths = p.find_first_of("\\/") != std::string::npos;
        std::vector<std::string> plain;
        for (const StoredDisk& d : disks)
            for (const CollectionEntry& e : d.disk.entries) {
                const bool found =
                    ofPaths ? test::definedPathMatch(p, e.path) ||
                                  (!e.longPath.empty() && test::definedPathMatch(p, e.longPath))
                            : test::definedDosMatch(p, e.name) ||
                                  (!e.longName.empty() && test::definedDosMatch(p, e.longName));
                if (found) plain.push_back(d.disk.volumeName + ":" + e.name);
            }
        db.shareSearches({1, 0});
        EXPECT_EQ(foundLabelsAndNames(db, pattern), plain) << pattern << ", alone, " << when;
        db.shareSearches({3, 1});
        EXPECT_EQ(foundLabelsAndNames(db, pattern), plain) << pattern << ", shared, " << when;
    }
}

// The index of names as another client reads it (fts5vocab): "digits:rowid" for each token.
std::vector<std::string> tokensOfTheIndex(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.tokens USING fts5vocab(main, entry_name, instance)",
                 nullptr, nullptr, nullptr);
    std::vector<std::string> tokens;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT term, doc FROM temp.tokens", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tokens.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) +
                             std::string(":") + std::to_string(sqlite3_column_int64(stmt, 1)));
    } else {
        tokens.push_back(std::string("(error) ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

// What the index must hold for the entries the table has now: each entry's short and long name,
// A to Z made small, as small hexadecimal digits, with the entry's disk and position as its row.
std::vector<std::string> tokensOfTheEntries(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> tokens;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT disk_id, position, name, long_name FROM entry", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::int64_t row = sqlite3_column_int64(stmt, 0) * 4294967296 +
                                 sqlite3_column_int64(stmt, 1);
        std::vector<std::string> ofEntry;
        for (int column : {2, 3}) {
            std::string digits;
            for (const unsigned char* c = sqlite3_column_text(stmt, column); *c != 0; ++c) {
                char two[3];
                std::snprintf(two, sizeof two, "%02x", *c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
                digits += two;
            }
            if (!digits.empty()) ofEntry.push_back(digits + ":" + std::to_string(row));
        }
        std::sort(ofEntry.begin(), ofEntry.end());
        ofEntry.erase(std::unique(ofEntry.begin(), ofEntry.end()), ofEntry.end());
        tokens.insert(tokens.end(), ofEntry.begin(), ofEntry.end());
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

// Names chosen to break the prefix query of the index of names: FTS5's own words and characters,
// punctuation and digits at the start, names shorter than a pattern's literal start, letters above
// 127 in either case after letters below, and long names of the same kinds.
CollectionDisk queryWordsDisk(const std::string& label, std::uint32_t serial) {
    CollectionDisk disk =
        diskOf(label, serial,
               {"AND", "OR", "NOT.TXT", "NEAR", "NEAR(A)", "\"Q\".TXT", "*STAR", "^UP.TXT",
                "A-B.TXT", "$DOLLAR", "_UNDER.X", "1234.DAT", "12", ".", "..", "R", "RE",
                "READM", "aÉ.TXT", "Aé.DOC", "A", "OR-ELSE"});
    auto withLong = [&](const std::string& name, const std::string& longName) {
        CollectionEntry e = fileEntry(name);
        e.longName = longName;
        disk.entries.push_back(e);
    };
    withLong("ANDOR~1.TXT", "and or not.txt");
    withLong("QUOTED~1", "\"quoted\" NEAR name");
    withLong("STARCA~1", "*star^caret-1.txt");
    withLong("DIGITS~1", "2024 $report_final.doc");
    withLong("SHORT~1", "r");
    withLong("CAFE~1.TXT", "Caféau.txt");
    disk.entries.push_back(fileEntry("PAST.TXT"));
    disk.entries.back().pastRows = true;
    disk.entries.push_back(fileEntry("ORPAST.TXT"));
    disk.entries.back().pastRows = true;
    return disk;
}

// The disks of the shortcut tests, 12: two of each set of names, and the first read again after
// the others, so that the plan of the pass has a disk out of the key's order; disks of trees and
// of the words of queries among them, each read again out of order too.
void recordShortcutDisks(CollectionDatabase& db) {
    const std::vector<std::vector<std::string>> diskNames = {
        {"README", "README.TXT", "README.", "READMEX", "READ.ME", "GAME.EXE", "GAMEEXE"},
        {"readme.txt", "AB", "AB.C", "A.C", "A", "X.EXE.BAK", ".EXE", "EXE", "a.exe"},
        {"QZ", "XQZY.DAT", "xqzy", "Q", "É", "ü", "AÉ.TXT", "ÉA.TXT"},
        {"CAFÉ.TXT", "üBER.DAT", "ÜBER.DAT", "─.TXT",
         "NOEXT", "ABCDEFGH.EXE", "README.EXE", "A─", "ΣIGMA.TXT", "çA"},
    };
    for (int n : {0, 1, 2, 3, 10, 11, 12, 13, 0, 20, 30, 2, 21, 20, 31, 30}) {
        const std::string label = (n >= 30 ? "W" : n >= 20 ? "T" : "D") + std::to_string(n);
        const auto serial = static_cast<std::uint32_t>(n);
        if (n >= 30) {
            db.recordRead(queryWordsDisk(label, serial), "2026-12-21 09:00:00");
        } else if (n >= 20) {
            db.recordRead(treeDisk(label, serial), "2026-12-21 09:00:00");
        } else {
            db.recordRead(diskOf(label, serial, diskNames[static_cast<std::size_t>(n % 10)]),
                          "2026-12-21 09:00:00");
        }
    }
}

// Patterns for every shortcut of the search, over the names of the disks of the tests below.
const std::vector<std::string>& shortcutPatterns() {
    static const std::vector<std::string> patterns = {
            "README.*", "*.", "A?.*", "*.EXE", "README", "*QZ*", "?", "*", "*.*", "", "R*",
            "READ?E.*", "README.", "READM?", "??", "A*", "a?.c", "*.TXT", "*E", "X*.*", ".*",
            "É*", "*É*", "A?.TXT", "üBER.*", "*─*", "Q?", "café.txt", "ÜBER.*", "é*", "*é*",
            "σ*", "Ç?", "*ÇA", "?ber.dat",
            // Long names, and patterns of paths.
            "quarterly*", "Q*", "*report*", "read me*", "*.WAD", "abc*", "CAFÉ*", "café*", "r*",
            "\\GAMES\\*.EXE", "GAMES\\*", "\\*", "*\\*.EXE", "\\GAMES\\", "doom\\*.wad",
            "/games/*", "\\GAMES\\DOOM\\*.*", "\\G*\\D*\\*", "\\", "\\*\\*", "Doom\\café*",
            "\\games\\doom", "*\\EXE", "\\README.*", "\\?",
            // The prefix query of the index of names.
            "AND", "and*", "OR", "or*", "OR-*", "NOT.*", "NOT", "NEAR", "NEAR(*", "near(a)",
            "\"*", "\"Q\".TXT", "\"quoted\"*", "*STAR", "^*", "^UP.TXT", "A-*", "A-B.TXT", "$*",
            "$DOLLAR", "_*", "_UNDER.?", "1*", "12", "12?4.*", "1234.DAT", "2024 $*", ".", "..",
            "..*", "READMEX*", "READM", "READM*", "REA?", "RE", "aÉ*", "Aé*", "AÉ.TXT", "aé.doc",
            "A?.DOC", "and or*", "*star^*", "Caf*", "CAFÉAU.*", "PAST.*", "ORPAST.TXT", "O*",
            // Long names alone, past the rows and in folders; "?" and stars before them.
            "*figures*", "*1995*", "?uarterly*", "*of*", "?ld*", "*\\*1995*", "?EPORT*",
    };
    return patterns;
}

TEST(CollectionDatabase, EveryShortcutOfTheSearchFindsWhatThePlainMatchFinds) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    recordShortcutDisks(db);
    db.recordRead(pastRowsDisk("P40", 40), "2026-12-21 09:00:00");
    ASSERT_EQ(db.disks(DiskOrder::newestFirst, false).size(), 13u);
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    expectEverySearchAsThePlainMatch(db, shortcutPatterns(), "as the program wrote the catalog");
    // Most disks read again in a shuffled order: the search goes disk by disk.
    auto read = [&](int n) {
        const auto serial = static_cast<std::uint32_t>(n);
        if (n == 40) {
            db.recordRead(pastRowsDisk("P40", serial), "2026-12-22 09:00:00");
        } else if (n % 3 == 0) {
            db.recordRead(treeDisk("T" + std::to_string(n), serial), "2026-12-22 09:00:00");
        } else {
            db.recordRead(queryWordsDisk("W" + std::to_string(n), serial), "2026-12-22 09:00:00");
        }
    };
    std::vector<int> again;
    for (int n = 100; n < 180; ++n) {
        read(n);
        again.push_back(n);
    }
    again.push_back(40);
    std::shuffle(again.begin(), again.end(), std::mt19937(25));
    for (int n : again) read(n);
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    expectEverySearchAsThePlainMatch(db, shortcutPatterns(), "most disks read again");
}

// Another client deletes a disk (its entries go with it), deletes and renames entries, gives
// entries long names and takes them off, and moves entries: the triggers keep the index of names
// the entries' own, and every search finds what the plain match finds; so too after the program
// reads a disk again.
TEST(CollectionDatabase, TheIndexOfNamesStaysTheEntriesOwnWhateverAnotherClientDeletesOrRenames) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    recordShortcutDisks(db);
    test::writeFile(dir / "change.py", R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA foreign_keys = ON")
db.execute("DELETE FROM disk WHERE volume_label = 'W30'")
db.execute("DELETE FROM entry WHERE name LIKE 'AB%' OR name = 'OR'")
db.execute("UPDATE entry SET name = 'RENAMED.TXT' WHERE name = 'README.TXT'")
db.execute("UPDATE entry SET name = 'AND.NEW', long_name = 'Or else.txt' WHERE name = 'AND'")
db.execute("UPDATE entry SET long_name = 'Read Me Again' WHERE long_name = 'ReadMe.txt'")
db.execute("UPDATE entry SET long_name = '' WHERE name = 'QUARTE~1.DOC'")
db.execute("UPDATE entry SET position = position + 1000 WHERE disk_id = "
           "(SELECT id FROM disk WHERE volume_label = 'D1')")
db.commit()
db.execute("INSERT INTO entry_name (entry_name) VALUES ('integrity-check')")
)py");
    ASSERT_EQ(std::system(("python3 '" + (dir / "change.py") + "' '" + path + "'").c_str()), 0);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM disk WHERE volume_label = 'W30'"),
              "0");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM entry WHERE name = 'RENAMED.TXT'"),
              "6");
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    expectEverySearchAsThePlainMatch(db, shortcutPatterns(), "after python's changes");

    db.recordRead(queryWordsDisk("W31", 31), "2026-12-22 09:00:00");
    db.recordRead(treeDisk("T20", 20), "2026-12-22 09:00:00");
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    expectEverySearchAsThePlainMatch(db, shortcutPatterns(), "read again after them");
}

// Another client inserts entries through the view entry, as the catalog's document shows: the
// view's trigger adds their names, and the search by a name's start finds them, by the short
// name and by the long one.
TEST(CollectionDatabase, AnEntryAnotherClientInsertsThroughTheViewIsInTheIndexOfNames) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    recordShortcutDisks(db);
    test::writeFile(dir / "insert.py", R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
disk = db.execute("SELECT id FROM disk WHERE volume_label = 'D1'").fetchone()[0]
db.execute("INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
           "attributes, path) VALUES (?, 900, 'VIEWNEW.TXT', '12', 12, '1-05-1990', "
           "'1:07:58pm', '_____A', '\\VIEWNEW.TXT')", (disk,))
db.execute("INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
           "attributes, path, long_name, long_path) VALUES (?, 901, 'PLAIN~1.DOC', '3', 3, "
           "'', 'noon', 'odd', '\\PLAIN~1.DOC', 'Viewed long.doc', '\\Viewed long.doc')",
           (disk,))
db.commit()
db.execute("INSERT INTO entry_name (entry_name) VALUES ('integrity-check')")
)py");
    ASSERT_EQ(std::system(("python3 '" + (dir / "insert.py") + "' '" + path + "'").c_str()), 0);
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    std::vector<std::string> found;
    for (const EntryMatch& m : db.findEntries("VIEW*", ""))
        found.push_back(m.name + "," + m.sizeText + "," + m.date + "," + m.path);
    EXPECT_EQ(found, (std::vector<std::string>{"VIEWNEW.TXT,12,1-05-1990,\\VIEWNEW.TXT",
                                               "PLAIN~1.DOC,3,,\\PLAIN~1.DOC"}));
    expectEverySearchAsThePlainMatch(db, {"VIEW*", "viewn*", "PLAIN*", "*.DOC", "*.*"},
                                     "after python's insertions");
}

// The step of the index of names, and the version before it.
const SchemaStep& nameIndexStep() {
    const auto& steps = catalogSchema();
    return *std::find_if(steps.begin(), steps.end(), [](const SchemaStep& s) {
        return std::string_view(s.statements).find("USING fts5") != std::string_view::npos;
    });
}

void copyCatalog(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// A catalog of the schema before the index of names, its disks written by this program.
void takeTheIndexOfNamesAway(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string undo = std::string(kWithoutCompactEntries) + kWithoutTheNameIndex +
                             "PRAGMA user_version = " +
                             std::to_string(nameIndexStep().version - 1);
    EXPECT_EQ(sqlite3_exec(db, undo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The step builds the index of every entry in the transaction of the opening, and the range of
// the B-tree indexes it drops searched as before; a program killed at any moment of the step
// leaves the catalog of the version before whole, which the next opening brings up to date.
TEST(CollectionDatabase, TheIndexOfNamesIsMadeOfEveryEntryInOneTransactionThatAKillLeavesUndone) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        CollectionDatabase db(path);
        recordShortcutDisks(db);
        std::vector<DiskRead> reads;
        for (std::uint32_t d = 1; d <= 1500; ++d) {
            std::vector<std::string> names;
            for (int k = 0; k < 60; ++k)
                names.push_back("F" + std::to_string(d) + "X" + std::to_string(k) + ".DAT");
            reads.push_back({diskOf("BULK", 100000 + d, names), "2026-12-21 09:00:00", {}});
        }
        db.recordReads(reads);
    }
    takeTheIndexOfNamesAway(path);
    const std::string before = std::to_string(nameIndexStep().version - 1);
    ASSERT_EQ(test::sqliteQuery(path, "PRAGMA user_version"), before);
    const std::string entries = test::sqliteQuery(path, "SELECT count(*) FROM entry");
    copyCatalog(path, dir / "older.db");

    // Killed at moments across the step, timed by a whole step on a copy.
    const auto started = std::chrono::steady_clock::now();
    CollectionDatabase(dir / "older.db").schemaVersion();
    const auto whole = std::chrono::steady_clock::now() - started;
    bool killedInTheStep = false;
    for (int tenth : {1, 3, 5, 7, 9}) {
        const std::string copy = dir / ("killed" + std::to_string(tenth) + ".db");
        copyCatalog(path, copy);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                CollectionDatabase(copy).schemaVersion();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(whole * tenth / 10);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string version = test::sqliteQuery(copy, "PRAGMA user_version");
        EXPECT_EQ(test::sqliteQuery(copy, "PRAGMA integrity_check"), "ok") << tenth;
        EXPECT_EQ(test::sqliteQuery(copy, "SELECT count(*) FROM entry"), entries) << tenth;
        if (version == before) {
            killedInTheStep = true;
            EXPECT_EQ(test::sqliteQuery(copy, "SELECT group_concat(name) FROM (SELECT name FROM "
                                              "sqlite_master WHERE name LIKE 'entry%' ORDER BY "
                                              "name)"),
                      "entry,entry_by_long_name,entry_by_name,entry_by_sha256")
                << tenth;
        } else {
            EXPECT_EQ(version, std::to_string(kLatest)) << tenth;
        }
        CollectionDatabase again(copy);
        EXPECT_EQ(again.schemaVersion(), kLatest);
        EXPECT_EQ(tokensOfTheIndex(copy), tokensOfTheEntries(copy)) << tenth;
    }
    EXPECT_TRUE(killedInTheStep) << "no kill came before the step's commit";

    CollectionDatabase db(path);
    EXPECT_EQ(db.schemaVersion(), kLatest);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT group_concat(name) FROM (SELECT name FROM "
                                      "sqlite_master WHERE name LIKE 'entry_by%' ORDER BY name)"),
              "entry_by_long_name,entry_by_sha256");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM entry"), entries);
    EXPECT_EQ(tokensOfTheIndex(path), tokensOfTheEntries(path));
    EXPECT_EQ(db.findEntries("F1500X5*", "").size(), 11u);
    expectEverySearchAsThePlainMatch(db, {"README.*", "AND", "\"*", "a?.c", "CAF*", "F77X1.*"},
                                     "after the step");
}

// The tree as a Read records it and hands it back: each folder's entries after the root's with
// their folders, paths, long names, fingerprints as 32 bytes and first unreadable bytes, and the
// disk's damage; the root's comments and exclusions stay with the root's entries by name.
TEST(CollectionDatabase, KeepsTheWholeTreeWithFingerprintsAndDamage) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    CollectionDisk disk = treeDisk("TREE", 9);
    disk.tree = TreeRecorded::fingerprints;
    disk.entries[7].sha256 = std::string(62, 'a') + "0f";
    disk.entries[8].unreadableFrom = 4096;
    disk.unreadableFiles = 1;
    disk.damage.push_back({"\\GAMES\\DOOM", "chain loop", "its cluster chain loops"});
    const auto id = db.recordRead(disk, "2026-12-21 09:00:00").diskId;
    db.recordPrint(id, printOf("12/21/2026", "", {{"README.TXT", "read it"}}));
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) || ',' || sum(past_rows) || ',' || "
                                      "sum(folder IS NOT NULL) || ',' || sum(excluded) FROM entry"),
              "11,7,7,3");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT hex(sha256) || ':' || length(sha256) FROM entry "
                                      "WHERE sha256 IS NOT NULL"),
              std::string(62, 'A') + "0F:32");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT path || ':' || folder || ':' || unreadable_from "
                                      "FROM entry WHERE unreadable_from IS NOT NULL"),
              "\\GAMES\\DOOM\\ABCDEF~1.EXE:5:4096");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT tree || ',' || unreadable_files FROM disk"), "2,1");

    const StoredDisk stored = db.disk(id, true);
    ASSERT_EQ(stored.disk.entries.size(), disk.entries.size());
    EXPECT_EQ(stored.disk.tree, TreeRecorded::fingerprints);
    EXPECT_EQ(stored.disk.unreadableFiles, 1u);
    ASSERT_EQ(stored.disk.damage.size(), 1u);
    EXPECT_EQ(stored.disk.damage[0].kind, "chain loop");
    for (std::size_t k = 0; k < disk.entries.size(); ++k) {
        const CollectionEntry& a = disk.entries[k];
        const CollectionEntry& b = stored.disk.entries[k];
        EXPECT_EQ(b.path, a.path);
        EXPECT_EQ(b.longName, a.longName);
        EXPECT_EQ(b.longPath, a.longPath);
        EXPECT_EQ(b.folder, a.folder);
        EXPECT_EQ(b.sha256, a.sha256);
        EXPECT_EQ(b.unreadableFrom, a.unreadableFrom);
    }
    EXPECT_EQ(stored.disk.entries[2].comment, "read it");
    // The folder's README of the same short name as the root's is on no label.
    EXPECT_FALSE(stored.disk.entries[6].excluded);
    EXPECT_EQ(stored.disk.entries[6].comment, "");

    // Read again: the root's comment stays, the folders are taken as they are now.
    CollectionDisk again = treeDisk("TREE", 9);
    again.entries.pop_back();
    const auto outcome = db.recordRead(again, "2026-12-22 09:00:00");
    EXPECT_EQ(outcome.diskId, id);
    const StoredDisk now = db.disk(id, true);
    EXPECT_EQ(now.disk.entries.size(), again.entries.size());
    EXPECT_EQ(now.disk.entries[2].comment, "read it");
    EXPECT_TRUE(now.disk.damage.empty());
}

// A catalog of schema 3 (the steps before this one's, and rows as that program wrote them):
// every disk, comment, exclusion and print kept, each entry's path its name in the root; the
// disk's tree comes with its next Read, its comments still with it.
TEST(CollectionDatabase, ACatalogOfSchemaThreeKeepsEverythingAndGetsItsTreesAtTheNextRead) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        const std::vector<SchemaStep> three(catalogSchema().begin(), catalogSchema().begin() + 3);
        CollectionDatabase(path, true, three).schemaVersion();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        ASSERT_EQ(
            sqlite3_exec(
                db,
                "INSERT INTO disk (id, source, volume_label, volume_serial, contents_key, "
                "total_bytes, free_bytes, read_date, read_at, first_read_at, read_order, "
                "print_date, printed_at, comment_1, label_format, label_size, copies) VALUES "
                "(1, 'a.img', 'TREE', 9, 'k', 1, 1, '12/21/2026', '2026-12-21 08:00:00', "
                "'2026-12-21 08:00:00', 1, '12/21/2026', '2026-12-21 08:10:00', 'Old disk', 4, 1, 1),"
                "(2, 'b.img', 'OTHER', NULL, 'k2', 1, 1, '12/21/2026', '2026-12-21 08:01:00', "
                "'2026-12-21 08:01:00', 2, NULL, NULL, NULL, NULL, NULL, NULL);"
                "INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
                "attributes, comment, excluded, past_rows) VALUES "
                "(1, 1, 'GAMES', '<DIR>', 0, '', '12:00:00pm', '____D_', '', 1, 0),"
                "(1, 2, 'README.TXT', '100', 100, '1-05-1990', '1:07:58pm', '_____A', 'read it', 0, 0),"
                "(2, 1, 'ONLY.TXT', '100', 100, '1-05-1990', '1:07:58pm', '_____A', '', 0, 0);"
                "INSERT INTO label_set (disk_id, bytes) VALUES (1, x'1b33');",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    CollectionDatabase db(path);
    EXPECT_EQ(db.schemaVersion(), kLatest);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT disk_id || ':' || path || ':' || comment || ':' || "
                                      "excluded FROM entry ORDER BY disk_id, position"),
              "1:\\GAMES::1|1:\\README.TXT:read it:0|2:\\ONLY.TXT::0");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT group_concat(tree) FROM disk"), "0,0");
    EXPECT_EQ(db.labelSet(1), "\x1b" "3");
    EXPECT_EQ(db.findEntries("\\README.*", "").size(), 1u);

    CollectionDisk disk = treeDisk("TREE", 9);
    const auto outcome = db.recordRead(disk, "2026-12-22 09:00:00");
    EXPECT_EQ(outcome.diskId, 1);
    ASSERT_TRUE(outcome.previous && outcome.previous->lastPrint);
    EXPECT_EQ(outcome.previous->lastPrint->diskComments[0], "Old disk");
    EXPECT_EQ(outcome.previous->disk.tree, TreeRecorded::rootOnly);
    const StoredDisk now = db.disk(1, true);
    EXPECT_EQ(now.disk.tree, TreeRecorded::folders);
    EXPECT_EQ(now.disk.entries.size(), disk.entries.size());
    EXPECT_EQ(now.disk.entries[2].comment, "read it");
    EXPECT_TRUE(now.disk.entries[0].excluded);
    EXPECT_EQ(db.disk(2, true).disk.entries.size(), 1u);
}

// The files on more than one disk: by fingerprint where two disks or more have them (empty files
// and disks without fingerprints left out), largest first, each file's copies newest disk first;
// by name, size, date and time where fewer do.
TEST(CollectionDatabase, FindsDuplicatesByFingerprintElseByNameSizeDateAndTime) {
    TempDir dir;
    CollectionDatabase db(dir / "disks.db");
    auto withSums = [](CollectionDisk disk, const std::vector<std::string>& sums) {
        disk.tree = TreeRecorded::fingerprints;
        for (std::size_t k = 0; k < sums.size(); ++k) {
            disk.entries[k].sha256 = sums[k].empty() ? "" : std::string(63, '0') + sums[k];
            disk.entries[k].path = "\\" + disk.entries[k].name;
        }
        return disk;
    };
    CollectionDisk a = diskOf("A", 1, {"BIG.DAT", "SMALL.TXT", "EMPTY"});
    a.entries[0].sizeBytes = 5000;
    a.entries[2].sizeBytes = 0;
    CollectionDisk b = diskOf("B", 2, {"COPY.DAT", "OTHER.TXT", "NULL"});
    b.entries[0].sizeBytes = 5000;
    b.entries[2].sizeBytes = 0;
    CollectionDisk c = diskOf("C", 3, {"SMALL.TXT", "BIG.DAT"});
    CollectionDisk d = diskOf("D", 4, {"BIG.DAT", "SMALL.TXT"});
    d.entries[0].sizeBytes = 5000;
    d.entries[1].time = "1:08:00pm";  // another file of the name and size
    db.recordRead(d, "2026-12-21 09:00:00");
    EXPECT_FALSE(db.findDuplicates().byFingerprint);
    db.recordRead(withSums(a, {"1", "2", "e"}), "2026-12-21 09:00:00");
    {
        const Duplicates found = db.findDuplicates();
        EXPECT_FALSE(found.byFingerprint);
        EXPECT_EQ(found.disksCompared, 2);
        ASSERT_EQ(found.files.size(), 1u);
        EXPECT_EQ(found.files[0].name, "BIG.DAT");
        EXPECT_EQ(found.files[0].copies.size(), 2u);
    }
    db.recordRead(withSums(b, {"1", "3", "e"}), "2026-12-21 09:00:00");
    db.recordRead(withSums(c, {"2", "9"}), "2026-12-21 09:00:00");
    const Duplicates found = db.findDuplicates();
    EXPECT_TRUE(found.byFingerprint);
    EXPECT_EQ(found.disksCompared, 3);
    EXPECT_EQ(found.disksLeftOut, 1);
    std::vector<std::string> listed;
    for (const DuplicateFile& f : found.files) {
        std::string line = f.sha256.substr(63) + ":" + std::to_string(f.sizeBytes);
        for (const DuplicateCopy& copy : f.copies) line += " " + copy.volumeName + copy.path;
        listed.push_back(line);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1:5000 B\\COPY.DAT A\\BIG.DAT",
                                                 "2:100 C\\SMALL.TXT A\\SMALL.TXT"}));
}

// The order of a search whatever the order of the reads: disks read once, a few read again
// (each then listed in its turn of its own), most read again in a shuffled order; searched alone
// and shared out among helper threads, a stretch of the disks each.
TEST(CollectionDatabase, ListsMatchesNewestDiskFirstHoweverTheDisksWereReadAgain) {
    struct Case {
        const char* what;
        std::uint32_t disks;
        std::vector<std::uint32_t> readAgain;
    };
    std::vector<std::uint32_t> shuffled;
    // Disks 1 to 90 are read a second time, leaving 91 to 100 read once. The fixed seed repeats
    // the order from run to run; another standard library may shuffle otherwise, which does no
    // harm because the expected list is worked out from the reads themselves.
    for (std::uint32_t d = 1; d <= 90; ++d) shuffled.push_back(d);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1991));
    const Case cases[] = {
        {"each read once", 6, {}},
        {"a few read again", 9, {2, 7, 2, 1}},
        {"a few of many read again", 50, {3, 41, 17, 49, 3, 24, 25}},
        {"most read again, shuffled", 100, shuffled},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CollectionDatabase db(dir / "disks.db");
        std::vector<std::uint32_t> reads;
        for (std::uint32_t d = 1; d <= c.disks; ++d) reads.push_back(d);
        reads.insert(reads.end(), c.readAgain.begin(), c.readAgain.end());
        for (std::uint32_t d : reads)
            db.recordRead(diskOf("D" + std::to_string(d), d, searchNamesOf(d)),
                          "2026-12-21 09:00:00");

        std::vector<std::string> expected;  // the last reads first
        std::vector<std::uint32_t> listed;
        // Walking backwards meets the latest read of a disk first, and earlier reads of it are
        // skipped. For nine disks and then 2, 7, 2, 1 the order is 1, 2, 7, 9, 8, 6, 5, 4, 3, of
        // which 8 and 4 have no matches.
        for (auto d = reads.rbegin(); d != reads.rend(); ++d) {
            if (std::find(listed.begin(), listed.end(), *d) != listed.end()) continue;
            listed.push_back(*d);
            // The length is tested before the ending is cut out, because for the name EXE the
            // start position would wrap below zero and substr would throw.
            for (const std::string& name : searchNamesOf(*d))
                if (name.size() > 4 && name.substr(name.size() - 4) == ".EXE")
                    expected.push_back("D" + std::to_string(*d) + ":" + name);
        }
        // The same catalog is searched alone and then shared out, so a difference can only come
        // from how the work is divided and put together again.
        db.shareSearches({1, 0});
        EXPECT_EQ(foundLabelsAndNames(db, "*.exe"), expected) << c.what << ", alone";
        db.shareSearches({3, 1});
        EXPECT_EQ(foundLabelsAndNames(db, "*.exe"), expected) << c.what << ", shared";
    }
}

// A search shared out among threads while another program keeps reading disks into the catalog
// lists every disk once and whole; and while that program holds the write lock it searches
// alone.
TEST(CollectionDatabase, ASharedSearchListsEveryDiskOnceWhileAnotherProgramWrites) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        CollectionDatabase db(path);
        for (std::uint32_t d = 1; d <= 60; ++d)
            db.recordRead(diskOf("D" + std::to_string(d), d, searchNamesOf(d)),
                          "2026-12-21 09:00:00");
    }
    // Atomic because the writer thread reads it while this thread changes it.
    std::atomic<bool> searching{true};
    // The writer opens the file itself, so the two sides meet through SQLite's locks as separate
    // programs would, not through a shared object.
    std::thread writer([&] {
        CollectionDatabase db(path);
        std::mt19937 random(7);
        for (std::uint32_t fresh = 61; searching; ++fresh) {
            // About half of the reads repeat one of the first 60 disks, which moves it to the
            // front of the order during a search. The rest add disks, and the serial advances in
            // either case, so some numbers are passed over.
            const std::uint32_t d = random() % 2 ? fresh : 1 + random() % 60;  // new, or again
            db.recordRead(diskOf("D" + std::to_string(d), d, searchNamesOf(d)),
                          "2026-12-21 09:00:00");
        }
    });
    CollectionDatabase db(path);
    db.shareSearches({3, 1});
    for (int search = 0; search < 30; ++search) {
        const std::vector<std::string> found = foundLabelsAndNames(db, "*.exe");
        std::vector<std::string> labels;
        // A disk that matches at all gives exactly three matches in a row, such as D5:A5.EXE,
        // D5:C5.EXE and D5:E.EXE. Steps of three therefore stay in line only while disks are
        // whole, and the list of labels shows up one that was found twice by different threads.
        for (std::size_t k = 0; k < found.size(); k += 3) {
            const std::string label = found[k].substr(0, found[k].find(':'));
            const std::string n = label.substr(1);
            // Has to come before the next two lines, which read k + 1 and k + 2.
            ASSERT_LE(k + 3, found.size());
            EXPECT_EQ(found[k + 1], label + ":C" + n + ".EXE");
            EXPECT_EQ(found[k + 2], label + ":E.EXE");
            EXPECT_EQ(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
            labels.push_back(label);
        }
    }
    searching = false;
    // The writer must be done before the next part, which compares two searches that need an
    // unchanged catalog and takes the write lock itself.
    writer.join();

    // A lock held in the middle of a write: the search goes on alone, with all of its matches.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // This takes the write lock at once, without waiting for a first change. In write-ahead log
    // mode others can still read, so the searches below can go on.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    db.shareSearches({1, 0});
    // The search set to run alone gives the list that the shared setting must equal under the same
    // lock.
    const std::vector<std::string> alone = foundLabelsAndNames(db, "*.exe");
    db.shareSearches({3, 1});
    EXPECT_EQ(foundLabelsAndNames(db, "*.exe"), alone);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// The disks one at a time, as the list has them, from one state of the file: a disk another
// program adds or reads again meanwhile is not among them, and the callback may read the catalog.
TEST(CollectionDatabase, EachDiskHandsTheListsDisksFromOneStateOfTheFile) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    CollectionDatabase db(path);
    for (int k = 0; k < 5; ++k)
        db.recordRead(diskOf("DISK" + std::to_string(k), 100 + k, {"A.TXT", "B" + std::to_string(k)}),
                      "2026-12-21 09:00:0" + std::to_string(5 - k));
    db.recordRead(diskOf("DISK1", 101, {"A.TXT", "B1", "C.TXT"}), "2026-12-21 09:30:00",
                  [] {
                      static const PrintRecord print = printOf("12/21/2026", "", {{"A.TXT", ""}});
                      return &print;
                  }());
    int added = 0;
    for (const DiskOrder order : {DiskOrder::firstRead, DiskOrder::newestFirst}) {
        const std::vector<StoredDisk> listed = db.disks(order, true);
        std::vector<StoredDisk> handed;
        CollectionDatabase other(path);
        db.eachDisk(order, true, [&](StoredDisk& disk) {
            if (handed.empty()) {
                other.recordRead(diskOf("NEW" + std::to_string(added), 900 + added, {"N.TXT"}),
                                 "2026-12-22 09:00:00");
                other.recordRead(diskOf("DISK3", 103, {"A.TXT"}), "2026-12-22 09:00:01");
            }
            EXPECT_EQ(db.labelSet(disk.id), disk.disk.volumeName == "DISK1"
                                                ? std::string("\x1b" "3\x12label\r\n", 10)
                                                : "");
            handed.push_back(std::move(disk));
        });
        ++added;
        ASSERT_EQ(handed.size(), listed.size());
        for (std::size_t k = 0; k < listed.size(); ++k) {
            EXPECT_EQ(handed[k].id, listed[k].id);
            EXPECT_EQ(handed[k].disk.volumeName, listed[k].disk.volumeName);
            EXPECT_EQ(handed[k].disk.entries.size(), listed[k].disk.entries.size());
            EXPECT_EQ(handed[k].readAt, listed[k].readAt);
        }
        // The other program's writes are there for the next list.
        EXPECT_EQ(db.disks(order, false).size(), listed.size() + 1);
    }
}

TEST(CollectionDatabase, FindsFileAndDiskCommentsWithoutCase) {
    TempDir dir;
    CollectionDatabase db(dir / "disks.db");
    const auto id = db.recordRead(diskOf("WORK", 7, {"A.TXT", "B.TXT"}), "2026-12-21 09:00:00").diskId;
    // The word stands in a disk comment and in one file comment, with different capitals, so the
    // two searches below can be told apart by what they find.
    db.recordPrint(id, printOf("12/21/2026", "Budget 1990", {{"A.TXT", "Tax budget"}, {"B.TXT", "x"}}));
    db.recordRead(diskOf("OTHER", 8, {"C.TXT"}), "2026-12-21 09:10:00");

    // An empty name pattern leaves the names open. The disk's own comment also holds the word but
    // adds no entry here.
    const auto files = db.findEntries("", "BUDGET");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "A.TXT");
    EXPECT_EQ(files[0].comment, "Tax budget");
    // Name and comment must both fit: B.TXT fits the pattern, but its comment is x.
    EXPECT_TRUE(db.findEntries("B*", "budget").empty());
    EXPECT_EQ(db.findEntries("A*", "budget").size(), 1u);
    EXPECT_TRUE(db.findEntries("", "100%").empty());  // no LIKE wildcards

    const auto lines = db.findDiskComments("budget");
    ASSERT_EQ(lines.size(), 1u);
    // Lines count from 1, so this is diskComments[0].
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[0].text, "Budget 1990");
    EXPECT_EQ(lines[0].printDate, "12/21/2026");
    EXPECT_TRUE(db.findDiskComments("nothing").empty());
}

TEST(CollectionDatabase, RefusesFilesThatAreNotItsOwnAndLeavesThemAsTheyWere) {
    TempDir dir;
    const std::string text = dir / "notes.txt";
    test::writeFile(text, std::string(4096, 'x'));
    const std::string other = dir / "other.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open(other.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('soup')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string newer = dir / "newer.db";
    {
        CollectionDatabase db(newer);
        db.recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00");
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(newer.c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Files too short to be a database, which SQLite itself would take as empty (one byte) or
    // refuse: each is refused and keeps its bytes.
    const std::vector<std::string> shortFiles = {"x", "\n", "ab", std::string("SQLite format 3\0", 16),
                                                 std::string("SQLite format 3\0", 16) + "rest"};
    std::vector<std::string> shortPaths;
    for (std::size_t i = 0; i < shortFiles.size(); ++i) {
        shortPaths.push_back(dir / ("short" + std::to_string(i) + ".db"));
        test::writeFile(shortPaths.back(), shortFiles[i]);
    }
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {text, "not an SQLite database"},
        {other, "an SQLite database of another program"},
        {newer, "made by a newer Quillmark (catalog schema 99, this one knows up to " +
                    std::to_string(kLatest) + ")"},
    };
    for (const std::string& path : shortPaths) cases.push_back({path, "not an SQLite database"});
    for (const Case& c : cases) {
        for (bool create : {true, false}) {
            try {
                CollectionDatabase db(c.path, create);
                ADD_FAILURE() << c.path << " was opened";
            } catch (const CatalogError& error) {
                EXPECT_NE(std::string(error.what()).find(c.path + ": " + c.reason),
                          std::string::npos)
                    << error.what();
            }
        }
    }
    for (std::size_t i = 0; i < shortFiles.size(); ++i)
        EXPECT_EQ(test::readFile(shortPaths[i]), shortFiles[i]) << shortPaths[i];
    EXPECT_EQ(test::readFile(text), std::string(4096, 'x'));
    EXPECT_EQ(test::sqliteQuery(other, "SELECT name FROM sqlite_master"), "recipes");
    EXPECT_EQ(test::sqliteQuery(newer, "SELECT volume_label FROM disk"), "WORK");
}

TEST(CollectionDatabase, AnOlderSchemaIsBroughtUpToDateWithItsDataAndAFailedStepChangesNothing) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        CollectionDatabase db(path);
        db.recordRead(diskOf("WORK", 7, {"A.TXT"}), "2026-12-21 09:00:00");
    }
    const std::string next = std::to_string(kLatest + 1);
    const std::string brokenStep = "ALTER TABLE disk ADD COLUMN shelf TEXT NOT NULL DEFAULT "
                                   "'unsorted'; UPDATE disk SET no_such_column = 1; "
                                   "PRAGMA user_version = " + next + ";";
    std::vector<SchemaStep> broken = catalogSchema();
    broken.push_back({kLatest + 1, brokenStep.c_str()});
    EXPECT_THROW(CollectionDatabase(path, true, broken), CatalogError);
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA user_version"), std::to_string(kLatest));
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM pragma_table_info('disk') WHERE name = 'shelf'"),
              "0");

    const std::string laterStep = "ALTER TABLE disk ADD COLUMN shelf TEXT NOT NULL DEFAULT "
                                  "'unsorted'; PRAGMA user_version = " + next + ";";
    std::vector<SchemaStep> later = catalogSchema();
    later.push_back({kLatest + 1, laterStep.c_str()});
    {
        CollectionDatabase db(path, true, later);
        EXPECT_EQ(db.schemaVersion(), kLatest + 1);
        ASSERT_EQ(db.disks(DiskOrder::firstRead, true).size(), 1u);
    }
    EXPECT_EQ(test::sqliteQuery(path, "SELECT volume_label || ',' || shelf FROM disk"), "WORK,unsorted");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT name FROM entry"), "A.TXT");
}

TEST(CollectionDatabase, AVersionOneCatalogGetsTheOrderOfItsReadsFromTheirTimes) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    {
        const std::vector<SchemaStep> first(catalogSchema().begin(), catalogSchema().begin() + 1);
        CollectionDatabase(path, true, first).schemaVersion();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "INSERT INTO disk (id, source, volume_label, contents_key, total_bytes, "
                     "free_bytes, read_date, read_at, first_read_at) VALUES "
                     "(1, 'b.img', 'B', 'k', 1, 1, '12/22/2026', '2026-12-22 08:00:00', ''), "
                     "(2, 'a.img', 'A', 'k', 1, 1, '12/21/2026', '2026-12-21 08:00:00', ''), "
                     "(3, 'c.img', 'C', 'k', 1, 1, '12/22/2026', '2026-12-22 08:00:00', '');"
                     "INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, "
                     "time, attributes) VALUES (2, 1, 'KEEP.ME', '1', 1, '', '', '_____A');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    CollectionDatabase db(path);
    EXPECT_EQ(db.schemaVersion(), kLatest);
    std::vector<std::string> newestFirst;
    for (const StoredDisk& d : db.disks(DiskOrder::newestFirst, true))
        newestFirst.push_back(d.disk.volumeName + std::to_string(d.disk.entries.size()));
    EXPECT_EQ(newestFirst, (std::vector<std::string>{"C0", "B0", "A1"}));
    // A read now is the newest, whatever the clock says.
    db.recordRead(diskOf("A", {}, {}), "2000-01-01 00:00:00");
    EXPECT_EQ(db.disks(DiskOrder::newestFirst, false).front().disk.volumeName, "A");
}

TEST(CollectionDatabase, ProgramsThatMakeANewCatalogAtOnceAllKeepTheirDisk) {
    // Whether the programs collide while making the file is a matter of timing, so the test is
    // repeated on a new file each time.
    for (int round = 0; round < 10; ++round) {
        TempDir dir;
        const std::string path = dir / "disks.db";
        std::vector<pid_t> programs;
        // The label is the same for all four, so it is the serial that makes them four disks.
        for (std::uint32_t serial = 1; serial <= 4; ++serial) {
            // Separate processes, not threads, since locks between programs are what is tested.
            // The child leaves through _exit, which skips the exit handlers and buffers it
            // inherited and keeps it from running on into the remaining tests.
            const pid_t pid = ::fork();
            if (pid == 0) {
                try {
                    CollectionDatabase(path).recordRead(diskOf("D", serial, {"A.TXT"}), "2026");
                } catch (const CatalogError& error) {
                    std::fprintf(stderr, "program %u: %s\n", serial, error.what());
                    ::_exit(1);
                }
                ::_exit(0);
            }
            programs.push_back(pid);
        }
        for (pid_t pid : programs) {
            int status = -1;
            ::waitpid(pid, &status, 0);
            // The exit status has a meaning only if the child ended by itself, so that is asked
            // first; a child killed by a signal fails here too.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        // Four disks mean that no program replaced a catalog another had just made.
        EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM disk"), "4") << "round " << round;
        EXPECT_EQ(test::sqliteQuery(path, "PRAGMA journal_mode"), "wal") << "round " << round;
    }
}

TEST(CollectionDatabase, TwoWritersAtOnceBothKeepEveryDisk) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    // Makes the schema beforehand, so that the two threads compete over their writes and not over
    // creating the file.
    CollectionDatabase(path).schemaVersion();
    auto writer = [&](std::uint32_t firstSerial) {
        CollectionDatabase db(path);
        // The ranges 1000 to 1039 and 2000 to 2039 do not meet, so no read can be taken for a
        // repeat of the other thread's disk.
        for (std::uint32_t serial = firstSerial; serial < firstSerial + 40; ++serial) {
            std::vector<std::string> names;
            for (int i = 0; i < 50; ++i) names.push_back("F" + std::to_string(i) + ".TXT");
            // Both threads want the write lock again and again, so one must wait for the other. An
            // error thrown here would leave the thread function and end the whole test program.
            db.recordRead(diskOf("D" + std::to_string(serial), serial, names), "2026-12-21 09:00:00");
        }
    };
    std::thread a(writer, 1000);
    std::thread b(writer, 2000);
    a.join();
    b.join();
    // Two writers with 40 disks each make 80, and 50 entries on each disk make 4000. A smaller
    // second number would mean that a disk was stored without part of its entries.
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM disk"), "80");
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM entry"), "4000");
}

}  // namespace
}  // namespace qm
