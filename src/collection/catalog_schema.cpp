// The catalog's schema, step by step, and how a file is brought up to date: one transaction for
// all the steps a file lacks, refused for a file of another program or of a newer Quillmark.

#include <algorithm>
#include <string>
#include <vector>

#include "collection/collection_database.h"
#include "collection/entry_columns.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

// "QMK4" in the database header: tells this program's catalogs from other SQLite files.
constexpr std::int64_t kApplicationId = 0x514D4B34;

const char* const kSchemaVersion1 = R"sql(
CREATE TABLE disk (
    id            INTEGER PRIMARY KEY,
    source        TEXT    NOT NULL,
    volume_label  TEXT    NOT NULL,
    volume_serial INTEGER,
    contents_key  TEXT    NOT NULL,
    total_bytes   INTEGER NOT NULL,
    free_bytes    INTEGER NOT NULL,
    read_date     TEXT    NOT NULL,
    read_at       TEXT    NOT NULL,
    first_read_at TEXT    NOT NULL,
    times_read    INTEGER NOT NULL DEFAULT 1,
    print_date    TEXT,
    printed_at    TEXT,
    comment_1     TEXT,
    comment_2     TEXT,
    comment_3     TEXT,
    comment_4     TEXT,
    comment_5     TEXT,
    label_format  INTEGER,
    label_size    INTEGER,
    copies        INTEGER
);
CREATE INDEX disk_by_serial ON disk (volume_serial, volume_label);
CREATE INDEX disk_by_contents ON disk (volume_label, contents_key);
CREATE INDEX disk_by_read_at ON disk (read_at);
CREATE TABLE entry (
    disk_id    INTEGER NOT NULL REFERENCES disk (id) ON DELETE CASCADE,
    position   INTEGER NOT NULL,
    name       TEXT    NOT NULL COLLATE NOCASE,
    size_text  TEXT    NOT NULL,
    size_bytes INTEGER NOT NULL,
    date       TEXT    NOT NULL,
    time       TEXT    NOT NULL,
    attributes TEXT    NOT NULL,
    comment    TEXT    NOT NULL DEFAULT '',
    excluded   INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (disk_id, position)
) WITHOUT ROWID;
CREATE INDEX entry_by_name ON entry (name);
CREATE TABLE label_set (
    disk_id INTEGER PRIMARY KEY REFERENCES disk (id) ON DELETE CASCADE,
    bytes   BLOB    NOT NULL
);
PRAGMA application_id = 1364020020;
PRAGMA user_version = 1;
)sql";

// The disks in the order of their reads: the clock's seconds do not tell apart the reads of one
// second, and a clock set back would tell them wrongly.
const char* const kSchemaVersion2 = R"sql(
ALTER TABLE disk ADD COLUMN read_order INTEGER NOT NULL DEFAULT 0;
UPDATE disk SET read_order = ranked.number
    FROM (SELECT id, row_number() OVER (ORDER BY read_at, id) AS number FROM disk) AS ranked
    WHERE ranked.id = disk.id;
CREATE INDEX disk_by_read_order ON disk (read_order);
DROP INDEX disk_by_read_at;
PRAGMA user_version = 2;
)sql";

// Every entry of a root directory, those past the catalog's rows too; the entries kept before
// are all rows.
const char* const kSchemaVersion3 = R"sql(
ALTER TABLE entry ADD COLUMN past_rows INTEGER NOT NULL DEFAULT 0;
PRAGMA user_version = 3;
)sql";

// The whole tree of a disk: the entries of its folders after those of the root directory, each
// entry's path and long name, and each file's SHA-256 (32 bytes) where the Read took it. The
// disks recorded before keep their root directory (each entry's path is its name in the root)
// until their next Read records the rest.
const char* const kSchemaVersion4 = R"sql(
ALTER TABLE entry ADD COLUMN path TEXT NOT NULL DEFAULT '';
ALTER TABLE entry ADD COLUMN long_name TEXT NOT NULL DEFAULT '' COLLATE NOCASE;
ALTER TABLE entry ADD COLUMN long_path TEXT NOT NULL DEFAULT '';
ALTER TABLE entry ADD COLUMN folder INTEGER;
ALTER TABLE entry ADD COLUMN sha256 BLOB;
ALTER TABLE entry ADD COLUMN unreadable_from INTEGER;
UPDATE entry SET path = '\' || name;
CREATE INDEX entry_by_long_name ON entry (long_name) WHERE long_name <> '';
CREATE INDEX entry_by_sha256 ON entry (sha256) WHERE sha256 IS NOT NULL;
ALTER TABLE disk ADD COLUMN tree INTEGER NOT NULL DEFAULT 0;
ALTER TABLE disk ADD COLUMN unreadable_files INTEGER NOT NULL DEFAULT 0;
CREATE TABLE damage (
    disk_id  INTEGER NOT NULL REFERENCES disk (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    path     TEXT    NOT NULL,
    kind     TEXT    NOT NULL,
    what     TEXT    NOT NULL,
    PRIMARY KEY (disk_id, position)
) WITHOUT ROWID;
PRAGMA user_version = 4;
)sql";

// The names searched by their start through FTS5 instead of B-tree indexes, which a group of
// disks changes page by page all over: FTS5 writes new segments and merges them later. Each entry
// is a row of tokens, its short name and its long name, each the hexadecimal digits of its bytes
// with A to Z made small (SQLite's lower()), so that the token of a name holds no separator nor
// a word of FTS5's queries, and a prefix query of the digits of a name's start finds it in either
// case. The rowid is the entry's key, its disk's id above 32 bits of position (a FAT16 volume
// of 2 GB holds 2^26 entries of 32 bytes at most). Quillmark indexes the entries it adds; the
// triggers keep the index right when any client deletes or renames one. The partial index of the
// long names stays: a pattern that does not start with letters finds the long names it matches
// through it, and a disk of 8.3 names adds nothing to it.
const char* const kSchemaNameIndex = R"sql(
CREATE VIRTUAL TABLE entry_name USING fts5 (names, content = '', detail = 'none',
    columnsize = 0, tokenize = 'ascii');
INSERT INTO entry_name (rowid, names)
    SELECT disk_id * 4294967296 + position, hex(lower(name)) || ' ' || hex(lower(long_name))
    FROM entry;
INSERT INTO entry_name (entry_name) VALUES ('optimize');
CREATE TRIGGER entry_name_delete AFTER DELETE ON entry BEGIN
    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',
        old.disk_id * 4294967296 + old.position,
        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));
END;
CREATE TRIGGER entry_name_update AFTER UPDATE OF disk_id, position, name, long_name ON entry
BEGIN
    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',
        old.disk_id * 4294967296 + old.position,
        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));
    INSERT INTO entry_name (rowid, names) VALUES (new.disk_id * 4294967296 + new.position,
        hex(lower(new.name)) || ' ' || hex(lower(new.long_name)));
END;
DROP INDEX entry_by_name;
PRAGMA user_version = 5;
)sql";

// The entries compact in entry_stored: the date and the time as their DOS words, the attributes as
// bits, the size text and the path only where they are not what the rest gives (entry_columns.h);
// the view entry gives every reader the columns and texts of the table it replaces, and takes
// their changes. The texts are made compact by the program's own functions (openConnection);
// what another client writes through the view is kept as its text. The index of names keeps its
// rows (the keys and the names stay); its triggers, dropped with the table entry, are made again
// on entry_stored, and an entry inserted through the view gets its names too.
const char* const kSchemaVersion6Table = R"sql(
CREATE TABLE entry_stored (
    disk_id         INTEGER NOT NULL REFERENCES disk (id) ON DELETE CASCADE,
    position        INTEGER NOT NULL,
    name            TEXT    NOT NULL COLLATE NOCASE,
    size_bytes      INTEGER NOT NULL,
    date                    NOT NULL,
    time                    NOT NULL,
    attributes              NOT NULL,
    size_text       TEXT,
    path            TEXT,
    long_name       TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    long_path       TEXT    NOT NULL DEFAULT '',
    folder          INTEGER,
    comment         TEXT    NOT NULL DEFAULT '',
    excluded        INTEGER NOT NULL DEFAULT 0,
    past_rows       INTEGER NOT NULL DEFAULT 0,
    sha256          BLOB,
    unreadable_from INTEGER,
    PRIMARY KEY (disk_id, position)
) WITHOUT ROWID;
INSERT INTO entry_stored (disk_id, position, name, size_bytes, date, time, attributes, size_text,
    path, long_name, long_path, folder, comment, excluded, past_rows, sha256, unreadable_from)
    SELECT disk_id, position, name, size_bytes, entry_stored_date(date), entry_stored_time(time),
        entry_stored_attributes(attributes),
        entry_stored_size_text(size_text, size_bytes, attributes),
        nullif(path, '\' || name COLLATE BINARY), long_name, long_path, folder, comment, excluded,
        past_rows, sha256, unreadable_from
    FROM entry ORDER BY disk_id, position;
DROP TABLE entry;
CREATE INDEX entry_by_long_name ON entry_stored (long_name) WHERE long_name <> '';
CREATE INDEX entry_by_sha256 ON entry_stored (sha256) WHERE sha256 IS NOT NULL;
CREATE VIEW entry AS SELECT )sql";

// A date, time or attributes text written through the view is kept as a text, as the column of
// type TEXT kept it (a number becomes its digits).
#define QM_AS_TEXT(column)                                                          \
    "CASE WHEN typeof(NEW." column ") IN ('integer', 'real') THEN CAST(NEW." column \
    " AS TEXT) "                                                                    \
    "ELSE NEW." column " END"
#define QM_CHANGED_AS_TEXT(column) \
    "CASE WHEN NEW." column " IS OLD." column " THEN " column " ELSE " QM_AS_TEXT(column) " END"
const char* const kSchemaVersion6Triggers =
    " FROM entry_stored;\n"
    "CREATE TRIGGER entry_insert INSTEAD OF INSERT ON entry BEGIN\n"
    "    SELECT RAISE(ABORT, 'NOT NULL constraint failed: entry.size_text')\n"
    "        WHERE NEW.size_text IS NULL;\n"
    "    INSERT INTO entry_stored (disk_id, position, name, size_bytes, date, time, attributes,\n"
    "        size_text, path, long_name, long_path, folder, comment, excluded, past_rows, sha256,\n"
    "        unreadable_from)\n"
    "    VALUES (NEW.disk_id, NEW.position, NEW.name, NEW.size_bytes, " QM_AS_TEXT("date") ",\n"
    "        " QM_AS_TEXT("time") ", " QM_AS_TEXT("attributes") ",\n"
    "        NEW.size_text, coalesce(NEW.path, ''), coalesce(NEW.long_name, ''),\n"
    "        coalesce(NEW.long_path, ''), NEW.folder, coalesce(NEW.comment, ''),\n"
    "        coalesce(NEW.excluded, 0), coalesce(NEW.past_rows, 0), NEW.sha256,\n"
    "        NEW.unreadable_from);\n"
    "    INSERT INTO entry_name (rowid, names)\n"
    "        SELECT disk_id * 4294967296 + position, hex(lower(name)) || ' ' || hex(lower(long_name))\n"
    "        FROM entry_stored WHERE disk_id = NEW.disk_id AND position = NEW.position;\n"
    "END;\n"
    "CREATE TRIGGER entry_update INSTEAD OF UPDATE ON entry BEGIN\n"
    "    SELECT RAISE(ABORT, 'NOT NULL constraint failed: entry.size_text')\n"
    "        WHERE NEW.size_text IS NULL;\n"
    "    SELECT RAISE(ABORT, 'NOT NULL constraint failed: entry.path') WHERE NEW.path IS NULL;\n"
    "    UPDATE entry_stored SET disk_id = NEW.disk_id, position = NEW.position, name = NEW.name,\n"
    "        size_bytes = NEW.size_bytes, date = " QM_CHANGED_AS_TEXT("date") ",\n"
    "        time = " QM_CHANGED_AS_TEXT("time") ",\n"
    "        attributes = " QM_CHANGED_AS_TEXT("attributes") ",\n"
    "        size_text = CASE WHEN NEW.size_text IS OLD.size_text\n"
    "            AND NEW.size_bytes IS OLD.size_bytes AND NEW.attributes IS OLD.attributes\n"
    "            THEN size_text ELSE NEW.size_text END,\n"
    "        path = CASE WHEN NEW.path IS OLD.path AND NEW.name IS OLD.name COLLATE BINARY\n"
    "            THEN path ELSE NEW.path END,\n"
    "        long_name = NEW.long_name, long_path = NEW.long_path, folder = NEW.folder,\n"
    "        comment = NEW.comment, excluded = NEW.excluded, past_rows = NEW.past_rows,\n"
    "        sha256 = NEW.sha256, unreadable_from = NEW.unreadable_from\n"
    "    WHERE disk_id = OLD.disk_id AND position = OLD.position;\n"
    "END;\n"
    "CREATE TRIGGER entry_delete INSTEAD OF DELETE ON entry BEGIN\n"
    "    DELETE FROM entry_stored WHERE disk_id = OLD.disk_id AND position = OLD.position;\n"
    "END;\n"
    "CREATE TRIGGER entry_name_delete AFTER DELETE ON entry_stored BEGIN\n"
    "    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',\n"
    "        old.disk_id * 4294967296 + old.position,\n"
    "        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));\n"
    "END;\n"
    "CREATE TRIGGER entry_name_update AFTER UPDATE OF disk_id, position, name, long_name\n"
    "    ON entry_stored BEGIN\n"
    "    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',\n"
    "        old.disk_id * 4294967296 + old.position,\n"
    "        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));\n"
    "    INSERT INTO entry_name (rowid, names) VALUES (new.disk_id * 4294967296 + new.position,\n"
    "        hex(lower(new.name)) || ' ' || hex(lower(new.long_name)));\n"
    "END;\n"
    "PRAGMA user_version = 6;\n";
#undef QM_CHANGED_AS_TEXT
#undef QM_AS_TEXT

// A catalog before step 6 that this user may only read, read as it is: its table entry holds
// every text whole, which the program's readers of entry_stored take as they take a text kept
// whole.
const char* const kEntryTableAsStored =
    "CREATE TEMP VIEW entry_stored AS SELECT disk_id, position, name, size_bytes, date, time, "
    "attributes, size_text, path, long_name, long_path, folder, comment, excluded, past_rows, "
    "sha256, unreadable_from FROM main.entry";

const char* const kUserVersionQuery = "PRAGMA user_version";
// One statement, so that the three come from one moment of a file another program may be
// making at the same time.
const char* const kFileState =
    "SELECT (SELECT application_id FROM pragma_application_id), "
    "(SELECT user_version FROM pragma_user_version), "
    "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
    "ESCAPE '!')";
const char* const kVacuum = "VACUUM";
// The schema step that moves the entries into entry_stored.
constexpr int kCompactEntries = 6;
const char* const kJournalMode = "PRAGMA journal_mode";
const char* const kWriteAheadLog = "PRAGMA journal_mode = WAL";

}  // namespace

const std::vector<SchemaStep>& catalogSchema() {
    static const std::string version6 =
        std::string(kSchemaVersion6Table) + kEntryViewColumns + kSchemaVersion6Triggers;
    static const std::vector<SchemaStep> steps{
        {1, kSchemaVersion1},        {2, kSchemaVersion2},
        {3, kSchemaVersion3},        {4, kSchemaVersion4},
        {5, kSchemaNameIndex, true}, {6, version6.c_str(), true, kEntryTableAsStored}};
    return steps;
}

int CollectionDatabase::schemaVersion() {
    auto version = (*statements_)(kUserVersionQuery);
    return version->step() ? static_cast<int>(version->integer(0)) : 0;
}

bool CollectionDatabase::bringSchemaUpToDate(const std::vector<SchemaStep>& schema) {
    CatalogStatements& run = *statements_;
    const int latest = schema.back().version;
    // The schema version of a file that is this program's catalog, or an empty one.
    auto checkedVersion = [&] {
        auto state = run(kFileState);
        if (!state->step()) throw CatalogError("the file's header cannot be read");
        const std::int64_t id = state->integer(0);
        const int version = static_cast<int>(state->integer(1));
        if (id != kApplicationId && (id != 0 || version != 0 || state->integer(2) != 0))
            throw CatalogError("an SQLite database of another program; not changed");
        if (version > latest)
            throw CatalogError("made by a newer Quillmark (catalog schema " +
                               std::to_string(version) + ", this one knows up to " +
                               std::to_string(latest) + "); not changed");
        return version;
    };

    int version = checkedVersion();
    if (version == latest) return false;
    const bool readable = version > 0 && std::all_of(schema.begin(), schema.end(), [&](auto& s) {
                              return s.version <= version || s.readableWithout;
                          });
    if (sqlite3_db_readonly(db_.get(), "main") == 1) {
        if (readable) {
            for (const SchemaStep& step : schema) {
                if (step.version > version && step.readOnlySubstitute != nullptr)
                    (*statements_)(step.readOnlySubstitute)->run();
            }
            return false;
        }
        throw CatalogError(version == 0 ? "an empty database, read-only here"
                                        : "catalog schema " + std::to_string(version) +
                                              " of an older Quillmark, read-only here: it "
                                              "cannot be brought up to date");
    }

    WriteTransaction transaction(run);
    version = checkedVersion();  // another program may have done it meanwhile
    const bool created = version == 0;
    for (const SchemaStep& step : schema) {
        if (step.version <= version) continue;
        const char* next = step.statements;
        while (next != nullptr && *next != '\0') {
            const char* tail = nullptr;
            Statement statement(db_.get(), next, &tail);
            if (!statement.empty()) statement.run();
            next = tail;
        }
        if (schemaVersion() != step.version)
            throw CatalogError("schema step " + std::to_string(step.version) +
                               " does not set its version");
    }
    transaction.commit();
    if (!created && version < kCompactEntries && latest >= kCompactEntries) giveBackFreePages();
    return created;
}

// Step 6 leaves free the pages of the table it replaced, more than the compact one takes: the file
// gives them back at once (a catalog of 10,000 disks, 159 MB then, becomes 64 MB in a second).
// Where that cannot be done now (a program reading the file, no room for the copy), the catalog
// stays as it is, whole, and reuses those pages as it grows.
void CollectionDatabase::giveBackFreePages() {
    try {
        (*statements_)(kVacuum)->run();
    } catch (const CatalogError&) {}
}

void CollectionDatabase::useWriteAheadLog(bool created) {
    // Readers go on while one program writes, and a commit is one write. The switch needs the
    // file to itself: a new file, which other programs making it at the same moment may hold, is
    // tried again for a while; a catalog left in the rollback journal's mode (as safe, only slower
    // with several programs: a program killed while it made the file, say) is tried once at every
    // later opening, without waiting for a program in the middle of reading it.
    if (sqlite3_db_readonly(db_.get(), "main") != 0) return;
    {
        auto mode = (*statements_)(kJournalMode);
        if (mode->step() && mode->view(0) == "wal") return;
    }
    const int attempts = created ? 200 : 1;
    constexpr int kPause_ms = 10;
    if (!created) sqlite3_busy_timeout(db_.get(), 0);
    for (int attempt = 1;; ++attempt) {
        try {
            (*statements_)(kWriteAheadLog)->run();
            break;
        } catch (const CatalogError&) {
            if (attempt >= attempts) break;
            sqlite3_sleep(kPause_ms);
        }
    }
    sqlite3_busy_timeout(db_.get(), kBusyTimeout_ms);
}

}  // namespace qm
