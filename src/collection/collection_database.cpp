#include "collection/collection_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/fingerprint.h"
#include "base/unique_fd.h"
#include "collection/dos_wildcard.h"

namespace qm {

namespace {

// "QMK4" in the database header: tells this program's catalogs from other SQLite files.
constexpr std::int64_t kApplicationId = 0x514D4B34;
// A writer waits this long for another one to finish before giving up on its change.
constexpr int kBusyTimeout_ms = 10000;
// A search shared among threads waits this long for the write lock, else searches alone.
constexpr int kShareLockWait_ms = 100;
// The most helper threads of a search: beyond them each adds less than its connection costs.
constexpr unsigned kSearchHelpers = 8;

// Every statement is a fixed text: values go in through bound parameters only.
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

const char* const kBegin = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kRollback = "ROLLBACK";

const char* const kDiskBySerial =
    "SELECT id FROM disk WHERE volume_serial = ?1 AND volume_label = ?2 "
    "ORDER BY read_order DESC LIMIT 1";
const char* const kDiskByContents =
    "SELECT id FROM disk WHERE volume_serial IS NULL AND volume_label = ?1 AND contents_key = ?2 "
    "ORDER BY read_order DESC LIMIT 1";
const char* const kInsertDisk =
    "INSERT INTO disk (source, volume_label, volume_serial, contents_key, total_bytes, "
    "free_bytes, read_date, read_at, first_read_at, read_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    "?7, ?8, ?8, (SELECT coalesce(max(read_order), 0) + 1 FROM disk))";
const char* const kUpdateDisk =
    "UPDATE disk SET source = ?1, volume_label = ?2, contents_key = ?3, total_bytes = ?4, "
    "free_bytes = ?5, read_date = ?6, read_at = ?7, times_read = times_read + 1, "
    "read_order = (SELECT max(read_order) + 1 FROM disk) WHERE id = ?8";
const char* const kDeleteEntries = "DELETE FROM entry WHERE disk_id = ?1";
const char* const kInsertEntry =
    "INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, attributes, "
    "comment, excluded, past_rows) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
const char* const kSelectDisk =
    "SELECT id, source, volume_label, volume_serial, total_bytes, free_bytes, read_date, read_at, "
    "first_read_at, times_read, print_date, printed_at, comment_1, comment_2, comment_3, "
    "comment_4, comment_5, label_format, label_size, copies, "
    "(SELECT count(*) FROM entry WHERE entry.disk_id = disk.id) FROM disk WHERE id = ?1";
const char* const kDisksFirstRead = "SELECT id FROM disk ORDER BY id";
const char* const kDisksNewestFirst = "SELECT id FROM disk ORDER BY read_order DESC";
const char* const kSelectEntries =
    "SELECT name, size_text, size_bytes, date, time, attributes, comment, excluded, past_rows "
    "FROM entry WHERE disk_id = ?1 ORDER BY position";
const char* const kEntryPositions =
    "SELECT position, name FROM entry WHERE disk_id = ?1 AND NOT past_rows";
const char* const kUpdatePrint =
    "UPDATE disk SET print_date = ?1, printed_at = ?2, comment_1 = ?3, comment_2 = ?4, "
    "comment_3 = ?5, comment_4 = ?6, comment_5 = ?7, label_format = ?8, label_size = ?9, "
    "copies = ?10 WHERE id = ?11";
// Every row is left off the labels unless it was printed; the entries past the rows are on none.
const char* const kExcludeEntries =
    "UPDATE entry SET comment = '', excluded = NOT past_rows WHERE disk_id = ?1";
const char* const kPrintedEntry =
    "UPDATE entry SET comment = ?1, excluded = 0 WHERE disk_id = ?2 AND position = ?3";
const char* const kReplaceLabelSet =
    "INSERT OR REPLACE INTO label_set (disk_id, bytes) VALUES (?1, ?2)";
const char* const kDeleteLabelSet = "DELETE FROM label_set WHERE disk_id = ?1";
const char* const kSelectLabelSet = "SELECT bytes FROM label_set WHERE disk_id = ?1";

// A search reads one state of the file from its first statement to its last; the state is the
// one of the transaction's first read.
const char* const kBeginRead = "BEGIN DEFERRED";
const char* const kFirstRead = "SELECT 1 FROM disk LIMIT 1";
// A helper of a search reads each page of its stretch once: a small page cache does, and the
// helpers do not all wait for SQLite's allocator to fill one of 2 MB each.
const char* const kHelperCache = "PRAGMA cache_size = -256";

// The searches for entries: their columns, then the filters, a name pattern (?1; "*" for any)
// and a comment text (?2, empty for any). Matches are listed newest disk first (read_order
// DESC; it is unique, and id DESC makes the order whole for the planner), each disk's entries
// in catalog order.
#define QM_ENTRY_COLUMNS "SELECT e.disk_id, e.name, e.size_text, e.size_bytes, e.date, e.comment"
#define QM_ENTRY_FILTERS "dos_match(?1, e.name) AND (?2 = '' OR instr(lower(e.comment), lower(?2)))"
// Every entry, in reverse order of the key: one pass over the table with nothing compared but
// the pattern. A disk's matches come last one first; the disks come by id, which is the order
// of their reads except for the disks read again since (kFindEntriesOfDisk finds those).
const char* const kFindEntriesByKey = QM_ENTRY_COLUMNS " FROM entry AS e WHERE " QM_ENTRY_FILTERS
                                                       " ORDER BY e.disk_id DESC, e.position DESC";
// A stretch of that pass: the entries of the disks from ?3 up to ?4.
const char* const kFindEntriesByKeyBetween =
    QM_ENTRY_COLUMNS " FROM entry AS e WHERE e.disk_id BETWEEN ?3 AND ?4 AND " QM_ENTRY_FILTERS
                     " ORDER BY e.disk_id DESC, e.position DESC";
const char* const kFindEntriesOfDisk = QM_ENTRY_COLUMNS
    " FROM entry AS e WHERE e.disk_id = ?3 AND " QM_ENTRY_FILTERS " ORDER BY e.position";
// Where many disks were read again out of order: the disks newest first through their index,
// each disk's entries through the key (a comparison with the disk's id for every entry).
const char* const kFindEntriesByDisk = QM_ENTRY_COLUMNS
    " FROM disk AS d CROSS JOIN entry AS e ON e.disk_id = d.id WHERE " QM_ENTRY_FILTERS
    " ORDER BY d.read_order DESC, d.id DESC, e.position";
// Where the pattern starts with letters: the name index finds the few names in their range
// (?3, ?4), sorted then, with their disks' columns from the seventh on.
const char* const kFindEntriesInRange = QM_ENTRY_COLUMNS
    ", d.id, d.volume_label, d.volume_serial, d.source, d.read_date "
    "FROM entry AS e JOIN disk AS d ON d.id = e.disk_id "
    "WHERE e.name >= ?3 AND e.name < ?4 AND " QM_ENTRY_FILTERS
    " ORDER BY d.read_order DESC, d.id DESC, e.position";
#undef QM_ENTRY_COLUMNS
#undef QM_ENTRY_FILTERS
// The disks of a search as the table has them, with their order of reads (sorted in the program:
// quicker than through the index, a row at a time).
const char* const kDisksOfSearch =
    "SELECT id, volume_label, volume_serial, source, read_date, read_order FROM disk";
const char* const kFindDiskComments =
    "SELECT id, volume_label, volume_serial, source, print_date, comment_1, comment_2, comment_3, "
    "comment_4, comment_5 FROM disk WHERE print_date IS NOT NULL AND ("
    "instr(lower(comment_1), lower(?1)) OR instr(lower(comment_2), lower(?1)) OR "
    "instr(lower(comment_3), lower(?1)) OR instr(lower(comment_4), lower(?1)) OR "
    "instr(lower(comment_5), lower(?1))) ORDER BY read_order DESC";

const char* const kUserVersionQuery = "PRAGMA user_version";
// One statement, so that the three come from one moment of a file another program may be
// making at the same time.
const char* const kFileState =
    "SELECT (SELECT application_id FROM pragma_application_id), "
    "(SELECT user_version FROM pragma_user_version), "
    "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
    "ESCAPE '!')";
const char* const kJournalMode = "PRAGMA journal_mode";
const char* const kWriteAheadLog = "PRAGMA journal_mode = WAL";
const char* const kForeignKeys = "PRAGMA foreign_keys = ON";
const char* const kDurableCommits = "PRAGMA synchronous = FULL";

std::string describe(sqlite3* db, int code) {
    switch (code & 0xFF) {
    case SQLITE_BUSY:
        return "busy: another program has been writing to it for " +
               std::to_string(kBusyTimeout_ms / 1000) + " seconds";
    case SQLITE_NOTADB: return "not an SQLite database";
    case SQLITE_CORRUPT:
        return "the database is damaged (" + std::string(sqlite3_errstr(code)) + ")";
    case SQLITE_READONLY: return "the database is read-only";
    case SQLITE_FULL: return "the disk is full";
    default: return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
}

// dos_match(pattern, name). The pattern is compiled at the first row and kept by SQLite for the
// rest of the statement (a bound value stays the same from row to row).
void dosMatchFunction(sqlite3_context* context, int, sqlite3_value** values) {
    auto* compiled = static_cast<const DosPattern*>(sqlite3_get_auxdata(context, 0));
    if (compiled == nullptr) {
        const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
        if (pattern == nullptr) {
            sqlite3_result_int(context, 0);
            return;
        }
        try {
            sqlite3_set_auxdata(
                context, 0,
                new DosPattern(std::string_view(
                    pattern, static_cast<std::size_t>(sqlite3_value_bytes(values[0])))),
                [](void* kept) { delete static_cast<DosPattern*>(kept); });
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
            return;
        }
        // SQLite may have had no room to keep it, and has then deleted it already.
        compiled = static_cast<const DosPattern*>(sqlite3_get_auxdata(context, 0));
        if (compiled == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
    if (name == nullptr) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view n(name, static_cast<std::size_t>(sqlite3_value_bytes(values[1])));
    sqlite3_result_int(context, compiled->matches(n) ? 1 : 0);
}

// The least text above every text that starts with prefix, compared as the name column does
// (letters folded): prefix with its last byte raised by one. UTF-8 never holds byte FFh.
std::string pastPrefix(std::string_view prefix) {
    std::string bound;
    for (char c : prefix) bound += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
    return bound;
}

std::size_t firstUpperByte(std::string_view text) {
    const auto upper = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(upper - text.begin());
}

bool containsWithoutCase(const std::string& text, const std::string& part) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// A fingerprint of the catalog's rows: tells two disks without a serial number and with the same
// label apart. The entries past the rows are left out, as they were when the catalog kept the rows
// alone: a disk recorded then is known again.
std::string contentsKeyOf(const CollectionDisk& disk) {
    Fingerprint hash;
    auto add = [&](const std::string& text) {
        hash.add(text);
        hash.addByte(0x1F);
    };
    for (const CollectionEntry& e : disk.entries) {
        if (e.pastRows) break;
        add(e.name);
        add(std::to_string(e.sizeBytes));
        add(e.date);
        add(e.time);
        add(e.attributes);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

}  // namespace

std::string volumeSerialText(std::uint32_t serial) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

const std::vector<SchemaStep>& catalogSchema() {
    static const std::vector<SchemaStep> steps{
        {1, kSchemaVersion1}, {2, kSchemaVersion2}, {3, kSchemaVersion3}};
    return steps;
}

namespace {

// A prepared statement, kept for the life of the connection.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, const char** tail = nullptr) : db_(db) {
        const int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, tail);
        if (code != SQLITE_OK) throw CatalogError(describe(db, code));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool empty() const { return stmt_ == nullptr; }
    void bind(int i, std::int64_t value) { check(sqlite3_bind_int64(stmt_, i, value)); }
    void bind(int i, const std::string& text) {
        check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bind(int i, std::optional<std::uint32_t> value) {
        check(value ? sqlite3_bind_int64(stmt_, i, *value) : sqlite3_bind_null(stmt_, i));
    }
    void bindNull(int i) { check(sqlite3_bind_null(stmt_, i)); }
    void bindBlob(int i, const std::string& bytes) {
        check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    // True while there is a row.
    bool step() {
        const int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        throw CatalogError(describe(db_, code));
    }
    void run() {
        while (step()) {}
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bool isNull(int c) { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    std::int64_t integer(int c) { return sqlite3_column_int64(stmt_, c); }
    std::string text(int c) {
        std::string value;
        text(c, value);
        return value;
    }
    // Into a string kept from row to row, which keeps its room.
    void text(int c, std::string& value) { value.assign(view(c)); }
    // The text as SQLite holds it, until the next step.
    std::string_view view(int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string_view();
    }
    std::string blob(int c) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string();
    }
    std::optional<std::uint32_t> serial(int c) {
        if (isNull(c)) return std::nullopt;
        return static_cast<std::uint32_t>(integer(c));
    }

private:
    void check(int code) {
        if (code != SQLITE_OK) throw CatalogError(describe(db_, code));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// The connection's statements by their text, prepared at first use.
struct CatalogStatements {
    explicit CatalogStatements(sqlite3* db_) : db(db_) {}
    sqlite3* db;
    std::map<const char*, std::unique_ptr<Statement>> prepared;

    // The statement ready for new bindings; reset again when the use ends, so that no read
    // transaction stays open behind a half-read result.
    class Use {
    public:
        explicit Use(Statement& statement) : s(statement) { s.reset(); }
        ~Use() { s.reset(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Statement* operator->() { return &s; }
        Statement& operator*() { return s; }

    private:
        Statement& s;
    };
    Use operator()(const char* sql) {
        std::unique_ptr<Statement>& statement = prepared[sql];
        if (!statement) statement = std::make_unique<Statement>(db, sql);
        return Use(*statement);
    }
};

namespace {

// SQLite takes a file of one byte for an empty database and would make a catalog over it: only a
// missing or empty file may become a new catalog, and a file of other bytes, however short, is no
// database.
void refuseWhatIsNoDatabase(const std::string& path) {
    constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero, 16 bytes
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;  // missing, or for SQLite to say why it cannot be opened
    struct stat info {};
    char start[sizeof kHeader] = {};
    const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t n = regular && info.st_size > 0 ? ::read(fd.get(), start, sizeof start) : 0;
    if (regular && info.st_size > 0 &&
        (n != static_cast<ssize_t>(sizeof start) || std::memcmp(start, kHeader, sizeof start) != 0))
        throw CatalogError(describe(nullptr, SQLITE_NOTADB));
}

// How a connection opens the file: made when missing; only when it exists (for writing where the
// user may, else for reading); or as a file that nobody can change while it is read.
enum class Opening { create, existing, unchanging };

// The URI of the file read as unchanging (immutable=1): SQLite then reads a catalog in the
// write-ahead log's mode without the log's shared memory, which a read-only folder or file system
// has no room for; nobody can write the file there either.
std::string unchangingFileUri(const std::string& path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

// The result of the connection's first read of the file: SQLITE_OK when it can be read.
int firstRead(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int code =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &statement, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

// A connection to the catalog with the program's settings and its dos_match. A connection is
// used by one thread (a CollectionDatabase is neither copied nor shared; a search's helper has
// its own), so SQLite need not lock it around every call.
sqlite3* openConnection(const std::string& path, Opening opening) {
    refuseWhatIsNoDatabase(path);
    const bool create = opening == Opening::create;
    const int flags = SQLITE_OPEN_NOMUTEX |
                      (opening == Opening::unchanging ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                      : SQLITE_OPEN_READWRITE) |
                      (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const std::string name = opening == Opening::unchanging ? unchangingFileUri(path) : path;
    const int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close(db);
        throw CatalogError((code & 0xFF) == SQLITE_CANTOPEN && !create
                               ? "no catalog database there (" + reason + ")"
                               : reason);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeout_ms);
    const int registered = sqlite3_create_function_v2(
        db, "dos_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        dosMatchFunction, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) {
        const std::string reason = describe(db, registered);
        sqlite3_close(db);
        throw CatalogError(reason);
    }
    return db;
}

// A transaction, rolled back unless committed. BEGIN IMMEDIATE takes the write lock at once, so
// that a second writer waits in the busy handler instead of failing when it would turn its read
// into a write.
class Transaction {
public:
    Transaction(CatalogStatements& run, const char* begin) : run_(run) { run_(begin)->run(); }
    ~Transaction() {
        if (!open_) return;
        try {
            run_(kRollback)->run();
        } catch (const CatalogError&) {
            // SQLite has already rolled back a transaction it could not keep.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        run_(kCommit)->run();
        open_ = false;
    }

private:
    CatalogStatements& run_;
    bool open_ = true;
};

// A known disk read again: its row brought up to date, its old entries gone.
void updateDiskRow(CatalogStatements& run, std::int64_t diskId, const CollectionDisk& disk,
                   const std::string& contentsKey, const std::string& readAt) {
    auto update = run(kUpdateDisk);
    update->bind(1, disk.source);
    update->bind(2, disk.volumeName);
    update->bind(3, contentsKey);
    update->bind(4, std::int64_t{disk.totalBytes});
    update->bind(5, std::int64_t{disk.freeBytes});
    update->bind(6, disk.readDate);
    update->bind(7, readAt);
    update->bind(8, diskId);
    update->run();
    auto clear = run(kDeleteEntries);
    clear->bind(1, diskId);
    clear->run();
}

// A disk seen for the first time; its new row's id.
std::int64_t insertDiskRow(CatalogStatements& run, sqlite3* db, const CollectionDisk& disk,
                           const std::string& contentsKey, const std::string& readAt) {
    auto insert = run(kInsertDisk);
    insert->bind(1, disk.source);
    insert->bind(2, disk.volumeName);
    insert->bind(3, disk.volumeSerial);
    insert->bind(4, contentsKey);
    insert->bind(5, std::int64_t{disk.totalBytes});
    insert->bind(6, std::int64_t{disk.freeBytes});
    insert->bind(7, disk.readDate);
    insert->bind(8, readAt);
    insert->run();
    return sqlite3_last_insert_rowid(db);
}

// The disk's entries in their order, each with the comment and exclusion it had before.
void insertEntryRows(CatalogStatements& run, std::int64_t diskId, const CollectionDisk& disk,
                     const std::map<std::string, const CollectionEntry*>& remembered) {
    auto insert = run(kInsertEntry);
    std::int64_t position = 0;
    for (const CollectionEntry& e : disk.entries) {
        insert->reset();
        const auto known = remembered.find(e.name);
        insert->bind(1, diskId);
        insert->bind(2, ++position);
        insert->bind(3, e.name);
        insert->bind(4, e.sizeText);
        insert->bind(5, e.sizeBytes);
        insert->bind(6, e.date);
        insert->bind(7, e.time);
        insert->bind(8, e.attributes);
        insert->bind(9, known == remembered.end() ? std::string() : known->second->comment);
        insert->bind(10, std::int64_t{known != remembered.end() && known->second->excluded});
        insert->bind(11, std::int64_t{e.pastRows});
        insert->run();
    }
}

class WriteTransaction : public Transaction {
public:
    explicit WriteTransaction(CatalogStatements& run) : Transaction(run, kBegin) {}
};

// The disks, newest first, that the pass in reverse order of the key finds in their turn: the
// longest run of them with falling ids. The others were read again after disks of higher ids.
std::vector<bool> inKeyOrder(const std::vector<std::int64_t>& ids) {
    // Patience sorting: ends[k] is the disk that ends the falling run of k + 1 disks with the
    // highest last id, before[i] the disk before disk i in its run.
    std::vector<std::size_t> ends;
    std::vector<std::size_t> before(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto place = std::partition_point(ends.begin(), ends.end(),
                                                [&](std::size_t e) { return ids[e] > ids[i]; });
        before[i] = place == ends.begin() ? ids.size() : *(place - 1);
        if (place == ends.end()) {
            ends.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> found(ids.size(), false);
    for (std::size_t i = ends.empty() ? ids.size() : ends.back(); i != ids.size(); i = before[i])
        found[i] = true;
    return found;
}

}  // namespace

CollectionDatabase::CollectionDatabase(const std::string& path, bool create,
                                       const std::vector<SchemaStep>& schema)
    : path_(path) {
    search_.helpers = std::min(kSearchHelpers, std::thread::hardware_concurrency());
    try {
        open(create);
        useWriteAheadLog(bringSchemaUpToDate(schema));
    } catch (const CatalogError& error) {
        statements_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw CatalogError(path_ + ": " + error.what());
    }
}

CollectionDatabase::~CollectionDatabase() {
    statements_.reset();
    sqlite3_close(db_);
}

void CollectionDatabase::open(bool create) {
    db_ = openConnection(path_, create ? Opening::create : Opening::existing);
    // A catalog only read, in a folder or on a file system that is read-only: where the first
    // read needs what cannot be written there (the write-ahead log's shared memory), it is read
    // as a file that nobody changes meanwhile.
    const int code = create ? SQLITE_OK : firstRead(db_);
    if ((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN) {
        sqlite3_close(db_);
        db_ = nullptr;
        db_ = openConnection(path_, Opening::unchanging);
    }
    statements_ = std::make_unique<CatalogStatements>(db_);
    CatalogStatements& run = *statements_;
    run(kForeignKeys)->run();
    run(kDurableCommits)->run();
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
    if (sqlite3_db_readonly(db_, "main") == 1)
        throw CatalogError(version == 0 ? "an empty database, read-only here"
                                        : "catalog schema " + std::to_string(version) +
                                              " of an older Quillmark, read-only here: it "
                                              "cannot be brought up to date");

    WriteTransaction transaction(run);
    version = checkedVersion();  // another program may have done it meanwhile
    const bool created = version == 0;
    for (const SchemaStep& step : schema) {
        if (step.version <= version) continue;
        const char* next = step.statements;
        while (next != nullptr && *next != '\0') {
            const char* tail = nullptr;
            Statement statement(db_, next, &tail);
            if (!statement.empty()) statement.run();
            next = tail;
        }
        if (schemaVersion() != step.version)
            throw CatalogError("schema step " + std::to_string(step.version) +
                               " does not set its version");
    }
    transaction.commit();
    return created;
}

void CollectionDatabase::useWriteAheadLog(bool created) {
    // Readers go on while one program writes, and a commit is one write. The switch needs the
    // file to itself: a new file, which other programs making it at the same moment may hold, is
    // tried again for a while; a catalog left in the rollback journal's mode (as safe, only slower
    // with several programs: a program killed while it made the file, say) is tried once at every
    // later opening, without waiting for a program in the middle of reading it.
    if (sqlite3_db_readonly(db_, "main") != 0) return;
    {
        auto mode = (*statements_)(kJournalMode);
        if (mode->step() && mode->view(0) == "wal") return;
    }
    const int attempts = created ? 200 : 1;
    constexpr int kPause_ms = 10;
    if (!created) sqlite3_busy_timeout(db_, 0);
    for (int attempt = 1;; ++attempt) {
        try {
            (*statements_)(kWriteAheadLog)->run();
            break;
        } catch (const CatalogError&) {
            if (attempt >= attempts) break;
            sqlite3_sleep(kPause_ms);
        }
    }
    sqlite3_busy_timeout(db_, kBusyTimeout_ms);
}

std::int64_t CollectionDatabase::knownDisk(const CollectionDisk& disk,
                                           const std::string& contentsKey) {
    CatalogStatements& run = *statements_;
    if (disk.volumeSerial) {
        auto found = run(kDiskBySerial);
        found->bind(1, disk.volumeSerial);
        found->bind(2, disk.volumeName);
        return found->step() ? found->integer(0) : 0;
    }
    auto found = run(kDiskByContents);
    found->bind(1, disk.volumeName);
    found->bind(2, contentsKey);
    return found->step() ? found->integer(0) : 0;
}

StoredDisk CollectionDatabase::storedDisk(std::int64_t id, bool withEntries) {
    CatalogStatements& run = *statements_;
    StoredDisk stored;
    {
        auto row = run(kSelectDisk);
        row->bind(1, id);
        if (!row->step()) throw CatalogError("no disk " + std::to_string(id));
        stored.id = row->integer(0);
        stored.disk.source = row->text(1);
        stored.disk.volumeName = row->text(2);
        stored.disk.volumeSerial = row->serial(3);
        stored.disk.totalBytes = static_cast<std::int32_t>(row->integer(4));
        stored.disk.freeBytes = static_cast<std::int32_t>(row->integer(5));
        stored.disk.readDate = row->text(6);
        stored.readAt = row->text(7);
        stored.firstReadAt = row->text(8);
        stored.timesRead = static_cast<int>(row->integer(9));
        if (!row->isNull(10)) {
            DiskPrint print;
            print.printDate = row->text(10);
            print.printedAt = row->text(11);
            for (int line = 0; line < 5; ++line) print.diskComments[line] = row->text(12 + line);
            print.labelFormat = static_cast<int>(row->integer(17));
            print.labelSize = static_cast<int>(row->integer(18));
            print.copies = static_cast<int>(row->integer(19));
            stored.lastPrint = print;
        }
        stored.entryCount = static_cast<int>(row->integer(20));
    }
    if (!withEntries) return stored;
    auto rows = run(kSelectEntries);
    rows->bind(1, id);
    while (rows->step()) {
        CollectionEntry e;
        e.name = rows->text(0);
        e.sizeText = rows->text(1);
        e.sizeBytes = rows->integer(2);
        e.date = rows->text(3);
        e.time = rows->text(4);
        e.attributes = rows->text(5);
        e.comment = rows->text(6);
        e.excluded = rows->integer(7) != 0;
        e.pastRows = rows->integer(8) != 0;
        stored.disk.entries.push_back(std::move(e));
    }
    return stored;
}

CollectionDatabase::ReadOutcome CollectionDatabase::recordRead(const CollectionDisk& disk,
                                                               const std::string& readAt,
                                                               const PrintRecord* print) {
    CatalogStatements& run = *statements_;
    try {
        WriteTransaction transaction(run);
        const std::string contentsKey = contentsKeyOf(disk);
        ReadOutcome outcome;
        outcome.diskId = knownDisk(disk, contentsKey);
        std::map<std::string, const CollectionEntry*> remembered;
        if (outcome.diskId != 0) {
            outcome.previous = storedDisk(outcome.diskId, true);
            for (const CollectionEntry& e : outcome.previous->disk.entries)
                remembered.emplace(e.name, &e);
            updateDiskRow(run, outcome.diskId, disk, contentsKey, readAt);
        } else {
            outcome.diskId = insertDiskRow(run, db_, disk, contentsKey, readAt);
        }
        insertEntryRows(run, outcome.diskId, disk, remembered);
        if (print) writePrint(outcome.diskId, *print);
        transaction.commit();
        return outcome;
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the disk was not recorded: " + error.what());
    }
}

void CollectionDatabase::recordPrint(std::int64_t diskId, const PrintRecord& print) {
    CatalogStatements& run = *statements_;
    try {
        WriteTransaction transaction(run);
        writePrint(diskId, print);
        transaction.commit();
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the print was not recorded: " + error.what());
    }
}

std::optional<StoredDisk> CollectionDatabase::lookUp(const CollectionDisk& disk) {
    CatalogStatements& run = *statements_;
    try {
        Transaction snapshot(run, kBeginRead);
        const std::int64_t id = knownDisk(disk, contentsKeyOf(disk));
        if (id == 0) return std::nullopt;
        return storedDisk(id, true);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the disk's last print cannot be read: " + error.what());
    }
}

void CollectionDatabase::writePrint(std::int64_t diskId, const PrintRecord& record) {
    CatalogStatements& run = *statements_;
    const DiskPrint& print = record.print;
    {
        auto update = run(kUpdatePrint);
        update->bind(1, print.printDate);
        update->bind(2, print.printedAt);
        for (int line = 0; line < 5; ++line) update->bind(3 + line, print.diskComments[line]);
        update->bind(8, std::int64_t{print.labelFormat});
        update->bind(9, std::int64_t{print.labelSize});
        update->bind(10, std::int64_t{print.copies});
        update->bind(11, diskId);
        update->run();
    }
    std::multimap<std::string, std::int64_t> positions;
    {
        auto rows = run(kEntryPositions);
        rows->bind(1, diskId);
        while (rows->step()) positions.emplace(rows->text(1), rows->integer(0));
    }
    {
        auto exclude = run(kExcludeEntries);
        exclude->bind(1, diskId);
        exclude->run();
    }
    auto printed = run(kPrintedEntry);
    for (const auto& [name, comment] : record.printedEntries) {
        auto [first, last] = positions.equal_range(name);
        for (auto at = first; at != last; ++at) {
            printed->reset();
            printed->bind(1, comment);
            printed->bind(2, diskId);
            printed->bind(3, at->second);
            printed->run();
        }
    }
    if (record.labelSet.empty()) {
        auto remove = run(kDeleteLabelSet);
        remove->bind(1, diskId);
        remove->run();
    } else {
        auto replace = run(kReplaceLabelSet);
        replace->bind(1, diskId);
        replace->bindBlob(2, record.labelSet);
        replace->run();
    }
}

namespace {

// A found entry's own columns, as the searches for entries list them first.
MatchView entryColumns(Statement& row, const MatchDisk& disk) {
    return {&disk, row.view(1), row.view(2), row.integer(3), row.view(4), row.view(5)};
}

void readDiskColumns(Statement& row, int first, MatchDisk& disk) {
    disk.id = row.integer(first);
    row.text(first + 1, disk.volumeName);
    disk.volumeSerial = row.serial(first + 2);
    row.text(first + 3, disk.source);
    row.text(first + 4, disk.readDate);
}

using Found = std::function<void(const MatchView&)>;

// The matches of the range query, sorted by it.
std::size_t listInRange(Statement& rows, const Found& found) {
    std::size_t count = 0;
    MatchDisk disk;
    while (rows.step()) {
        if (count == 0 || rows.integer(0) != disk.id) readDiskColumns(rows, 6, disk);
        found(entryColumns(rows, disk));
        ++count;
    }
    return count;
}

// Matches kept past the statement that found them: their texts one after another in one string.
class KeptMatches {
public:
    void keep(const MatchView& m) {
        Kept& k = kept_.emplace_back();
        k.disk = m.disk;
        k.at = texts_.size();
        k.sizeBytes = m.sizeBytes;
        const std::string_view texts[] = {m.name, m.sizeText, m.date, m.comment};
        for (int t = 0; t < 4; ++t) {
            texts_.append(texts[t]);
            k.lengths[t] = texts[t].size();
        }
    }
    bool empty() const { return kept_.empty(); }
    // Hands them over in the order they were kept, or the other way round, and forgets them.
    std::size_t handOver(const Found& found, bool reversed = false) {
        const std::size_t count = kept_.size();
        for (std::size_t n = 0; n < count; ++n) found(view(kept_[reversed ? count - 1 - n : n]));
        kept_.clear();
        texts_.clear();
        return count;
    }

private:
    struct Kept {
        const MatchDisk* disk;
        std::size_t at;  // in texts_: name, size, date and comment
        std::size_t lengths[4];
        std::int64_t sizeBytes;
    };
    MatchView view(const Kept& k) const {
        std::string_view texts[4];
        std::size_t at = k.at;
        for (int t = 0; t < 4; ++t) {
            texts[t] = std::string_view(texts_).substr(at, k.lengths[t]);
            at += k.lengths[t];
        }
        return {k.disk, texts[0], texts[1], k.sizeBytes, texts[2], texts[3]};
    }
    std::vector<Kept> kept_;
    std::string texts_;
};

// What a search asks of the entries: the name pattern and the comment text, ?1 and ?2.
struct EntryFilters {
    const std::string& pattern;
    const std::string& commentText;
    void bindTo(Statement& rows) const {
        rows.bind(1, pattern);
        rows.bind(2, commentText);
    }
};

// A search over all entries: the disks newest first, and which of them the pass in reverse
// order of the key finds in their turn.
struct SearchPlan {
    std::vector<MatchDisk> disks;
    std::vector<bool> inOrder;
    std::size_t readAgain = 0;  // the disks not in their turn
};

SearchPlan planSearch(CatalogStatements& run) {
    SearchPlan plan;
    std::vector<std::pair<std::int64_t, std::size_t>> newestFirst;  // read_order, in the table
    std::vector<MatchDisk> disks;
    {
        auto rows = run(kDisksOfSearch);
        while (rows->step()) {
            readDiskColumns(*rows, 0, disks.emplace_back());
            newestFirst.emplace_back(rows->integer(5), newestFirst.size());
        }
    }
    // The table holds the disks by id: of two disks with the same read_order, the higher id first.
    std::sort(newestFirst.begin(), newestFirst.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : disks[a.second].id > disks[b.second].id;
    });
    plan.disks.reserve(disks.size());
    for (const auto& [readOrder, k] : newestFirst) plan.disks.push_back(std::move(disks[k]));
    std::vector<std::int64_t> ids;
    ids.reserve(plan.disks.size());
    for (const MatchDisk& d : plan.disks) ids.push_back(d.id);
    plan.inOrder = inKeyOrder(ids);
    plan.readAgain =
        static_cast<std::size_t>(std::count(plan.inOrder.begin(), plan.inOrder.end(), false));
    return plan;
}

// With many disks read again out of order, a query for each of them would cost more than
// comparing every entry with its disk.
bool manyReadAgain(const SearchPlan& plan) {
    constexpr std::size_t kFewReadAgain = 64;
    return plan.readAgain > kFewReadAgain && plan.readAgain > plan.disks.size() / 8;
}

// The disks newest first, each disk's entries compared with it on the way.
std::size_t listDiskByDisk(CatalogStatements& run, const SearchPlan& plan,
                           const EntryFilters& filters, const Found& found) {
    std::unordered_map<std::int64_t, const MatchDisk*> byId;
    for (const MatchDisk& d : plan.disks) byId.emplace(d.id, &d);
    auto rows = run(kFindEntriesByDisk);
    filters.bindTo(*rows);
    std::size_t count = 0;
    const MatchDisk* disk = nullptr;
    for (; rows->step(); ++count) {
        if (disk == nullptr || rows->integer(0) != disk->id) disk = byId.at(rows->integer(0));
        found(entryColumns(*rows, *disk));
    }
    return count;
}

// The disks first to last of the plan (a stretch of it) in one pass over the table in reverse
// order of the key, each disk's matches turned round; a disk not in its turn there has a query
// of its own. The pass goes over the whole table, or, for a stretch, from the highest to the
// lowest id of the stretch's disks in their turn (a comparison for every entry).
std::size_t listInOnePass(CatalogStatements& run, const SearchPlan& plan, std::size_t first,
                          std::size_t last, bool stretch, const EntryFilters& filters,
                          const Found& found) {
    std::optional<std::int64_t> highest, lowest;
    for (std::size_t k = first; k < last; ++k) {
        if (!plan.inOrder[k]) continue;
        if (!highest) highest = plan.disks[k].id;
        lowest = plan.disks[k].id;
    }
    auto pass = run(stretch ? kFindEntriesByKeyBetween : kFindEntriesByKey);
    filters.bindTo(*pass);
    if (stretch) {
        pass->bind(3, lowest.value_or(0));
        pass->bind(4, highest.value_or(-1));
    }
    // The disk of the match the pass stands on, not yet listed; none past the last one.
    std::optional<std::int64_t> pending;
    auto advance = [&] { pending = pass->step() ? std::optional(pass->integer(0)) : std::nullopt; };
    if (highest) advance();
    KeptMatches ofDisk;
    std::size_t count = 0;
    for (std::size_t k = first; k < last; ++k) {
        const MatchDisk& disk = plan.disks[k];
        if (!plan.inOrder[k]) {
            auto rows = run(kFindEntriesOfDisk);
            filters.bindTo(*rows);
            rows->bind(3, disk.id);
            for (; rows->step(); ++count) found(entryColumns(*rows, disk));
            continue;
        }
        // Matches of higher ids are of disks read again, listed in their own turn.
        while (pending && *pending > disk.id) advance();
        for (; pending == disk.id; advance()) ofDisk.keep(entryColumns(*pass, disk));
        count += ofDisk.handOver(found, true);
    }
    return count;
}

// A helper's connection to the catalog, in a read transaction of its own from its start.
class HelperConnection {
public:
    explicit HelperConnection(const std::string& path)
        : db_(openConnection(path, Opening::existing)) {
        statements_ = std::make_unique<CatalogStatements>(db_);
        (*statements_)(kHelperCache)->run();
        (*statements_)(kBeginRead)->run();
        (*statements_)(kFirstRead)->run();
    }
    ~HelperConnection() {
        statements_.reset();
        sqlite3_close(db_);  // ends the read transaction
    }
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;
    CatalogStatements& statements() { return *statements_; }

private:
    sqlite3* db_;
    std::unique_ptr<CatalogStatements> statements_;
};

// The pass shared out among helper threads, each with a connection of its own: the plan's disks
// in stretches, each listed by one helper and kept until the listing gets to it; helpers run
// ahead by two stretches each at most, so that a search of many matches keeps a part of them.
class SharedPass {
public:
    SharedPass(const SearchPlan& plan, const EntryFilters& filters, unsigned helpers)
        : plan_(plan), filters_(filters) {
        const std::size_t stretches = std::min(std::size_t{helpers} * 8, plan.disks.size());
        for (std::size_t s = 0; s < stretches; ++s)
            stretches_.push_back({plan.disks.size() * s / stretches,
                                  plan.disks.size() * (s + 1) / stretches,
                                  {},
                                  nullptr,
                                  false});
        lookAhead_ = std::size_t{helpers} * 2;
    }
    ~SharedPass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    SharedPass(const SharedPass&) = delete;
    SharedPass& operator=(const SharedPass&) = delete;

    // Starts the helpers (the object is whole by then, so that its end waits for them even
    // when a thread cannot be made) and waits until every one has its read transaction, or one
    // could not have one: true when all have (they read the state the file had then).
    bool start(const std::string& path, unsigned helpers) {
        for (unsigned h = 0; h < helpers; ++h) threads_.emplace_back([this, path] { help(path); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_ + failedToStart_ == threads_.size(); });
        return failedToStart_ == 0;
    }

    std::size_t list(const Found& found) {
        std::size_t count = 0;
        for (std::size_t s = 0; s < stretches_.size(); ++s) {
            Stretch& stretch = stretches_[s];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stretch.done; });
            }
            if (stretch.failure) std::rethrow_exception(stretch.failure);
            count += stretch.matches.handOver(found);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                listed_ = s + 1;
            }
            changed_.notify_all();
        }
        return count;
    }

private:
    struct Stretch {
        std::size_t first, last;  // in the plan's disks
        KeptMatches matches;
        std::exception_ptr failure;
        bool done;
    };

    void help(const std::string& path) {
        std::unique_ptr<HelperConnection> connection;
        try {
            connection = std::make_unique<HelperConnection>(path);
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++failedToStart_;
            changed_.notify_all();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] {
                return stop_ || next_ == stretches_.size() || next_ < listed_ + lookAhead_;
            });
            if (stop_ || next_ == stretches_.size()) return;
            Stretch& stretch = stretches_[next_++];
            lock.unlock();
            try {
                listInOnePass(connection->statements(), plan_, stretch.first, stretch.last, true,
                              filters_, [&](const MatchView& m) { stretch.matches.keep(m); });
            } catch (...) {
                stretch.failure = std::current_exception();
            }
            lock.lock();
            stretch.done = true;
            changed_.notify_all();
        }
    }

    const SearchPlan& plan_;
    const EntryFilters& filters_;
    std::vector<Stretch> stretches_;
    std::size_t lookAhead_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // the next stretch for a helper
    std::size_t listed_ = 0;  // the stretches handed over
    std::size_t started_ = 0, failedToStart_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The matches among all entries, newest disk first, in this thread.
std::size_t listNewestFirst(CatalogStatements& run, const EntryFilters& filters,
                            const Found& found) {
    Transaction snapshot(run, kBeginRead);
    const SearchPlan plan = planSearch(run);
    if (manyReadAgain(plan)) return listDiskByDisk(run, plan, filters, found);
    return listInOnePass(run, plan, 0, plan.disks.size(), false, filters, found);
}

}  // namespace

// The same with helper threads: this connection takes the write lock while the helpers begin
// their read transactions, so that no program commits between them and all read one state of
// the file; writers wait for those few milliseconds only, and a search does not wait long for
// a writer either. Nothing is listed (nullopt) where the lock, a thread or a helper's connection
// cannot be had, or where the catalog is too small to share out.
std::optional<std::size_t> CollectionDatabase::listShared(
    const std::string& pattern, const std::string& commentText,
    const std::function<void(const MatchView&)>& found) {
    CatalogStatements& run = *statements_;
    std::optional<Transaction> lock;
    sqlite3_busy_timeout(db_, kShareLockWait_ms);
    try {
        lock.emplace(run, kBegin);
    } catch (const CatalogError&) {
        // A catalog this user may only read, or a writer in the middle of a transaction.
    }
    sqlite3_busy_timeout(db_, kBusyTimeout_ms);
    if (!lock) return std::nullopt;
    const SearchPlan plan = planSearch(run);
    if (plan.disks.size() < search_.sharedFromDisks || manyReadAgain(plan)) return std::nullopt;
    const EntryFilters filters{pattern, commentText};
    SharedPass pass(plan, filters, search_.helpers);
    try {
        if (!pass.start(path_, search_.helpers)) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had
    }
    lock.reset();
    return pass.list(found);
}

std::size_t CollectionDatabase::findEntries(const std::string& pattern,
                                            const std::string& commentText,
                                            const std::function<void(const MatchView&)>& found) {
    CatalogStatements& run = *statements_;
    try {
        // The name index folds A to Z alone: its range ends before a letter above 127.
        std::string_view prefix = literalPrefix(pattern);
        prefix = prefix.substr(0, std::min(prefix.size(), firstUpperByte(prefix)));
        const std::string namePattern = pattern.empty() ? std::string("*") : pattern;
        const EntryFilters filters{namePattern, commentText};
        if (!prefix.empty()) {
            Transaction snapshot(run, kBeginRead);
            auto rows = run(kFindEntriesInRange);
            filters.bindTo(*rows);
            rows->bind(3, std::string(prefix));
            rows->bind(4, pastPrefix(prefix));
            return listInRange(*rows, found);
        }
        if (search_.helpers > 1) {
            if (const auto count = listShared(namePattern, commentText, found)) return *count;
        }
        return listNewestFirst(run, filters, found);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

std::vector<EntryMatch> CollectionDatabase::findEntries(const std::string& pattern,
                                                        const std::string& commentText) {
    std::vector<EntryMatch> matches;
    findEntries(pattern, commentText, [&](const MatchView& e) {
        const MatchDisk& d = *e.disk;
        matches.push_back({d.id, d.volumeName, d.volumeSerial, d.source, d.readDate,
                           std::string(e.name), std::string(e.sizeText), e.sizeBytes,
                           std::string(e.date), std::string(e.comment)});
    });
    return matches;
}

std::vector<DiskCommentMatch> CollectionDatabase::findDiskComments(const std::string& text) {
    CatalogStatements& run = *statements_;
    std::vector<DiskCommentMatch> matches;
    try {
        auto rows = run(kFindDiskComments);
        rows->bind(1, text);
        while (rows->step()) {
            for (int line = 1; line <= 5; ++line) {
                const std::string comment = rows->text(4 + line);
                if (!containsWithoutCase(comment, text)) continue;
                DiskCommentMatch m;
                m.diskId = rows->integer(0);
                m.volumeName = rows->text(1);
                m.volumeSerial = rows->serial(2);
                m.source = rows->text(3);
                m.printDate = rows->text(4);
                m.line = line;
                m.text = comment;
                matches.push_back(std::move(m));
            }
        }
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
    return matches;
}

StoredDisk CollectionDatabase::disk(std::int64_t id, bool withEntries) {
    try {
        return storedDisk(id, withEntries);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

std::vector<StoredDisk> CollectionDatabase::disks(DiskOrder order, bool withEntries) {
    CatalogStatements& run = *statements_;
    std::vector<StoredDisk> found;
    try {
        // One state of the file for the list and every disk's rows, whatever another program
        // commits meanwhile.
        Transaction snapshot(run, kBeginRead);
        std::vector<std::int64_t> ids;
        {
            auto rows = run(order == DiskOrder::firstRead ? kDisksFirstRead : kDisksNewestFirst);
            while (rows->step()) ids.push_back(rows->integer(0));
        }
        for (std::int64_t id : ids) found.push_back(storedDisk(id, withEntries));
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
    return found;
}

void CollectionDatabase::eachDisk(DiskOrder order, bool withEntries,
                                  const std::function<void(StoredDisk&)>& each) {
    CatalogStatements& run = *statements_;
    const auto named = [&](const CatalogError& error) {
        return CatalogError(path_ + ": " + error.what());
    };
    std::optional<Transaction> snapshot;
    std::vector<std::int64_t> ids;
    try {
        snapshot.emplace(run, kBeginRead);
        auto rows = run(order == DiskOrder::firstRead ? kDisksFirstRead : kDisksNewestFirst);
        while (rows->step()) ids.push_back(rows->integer(0));
    } catch (const CatalogError& error) {
        throw named(error);
    }
    for (std::int64_t id : ids) {
        StoredDisk disk;
        try {
            disk = storedDisk(id, withEntries);
        } catch (const CatalogError& error) {
            throw named(error);
        }
        each(disk);
    }
}

std::string CollectionDatabase::labelSet(std::int64_t diskId) {
    CatalogStatements& run = *statements_;
    try {
        auto row = run(kSelectLabelSet);
        row->bind(1, diskId);
        return row->step() ? row->blob(0) : std::string();
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

}  // namespace qm
