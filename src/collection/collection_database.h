#pragma once
// The collection catalog: every disk read and what its last labels carried, in an SQLite
// database of the user's (the schema is in docs/catalog-database.md). Every write is one
// transaction; several programs may write the same file at once, each waiting its turn.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "collection/collection_disk.h"
#include "collection/sqlite_handle.h"

namespace qm {

struct CatalogStatements;

// The database cannot be opened, read or written; what() says why, with the file's name.
struct CatalogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the last Print put on a disk's labels, besides the entries.
struct DiskPrint {
    std::string printDate;  // MM/DD/YYYY
    std::string printedAt;  // YYYY-MM-DD HH:MM:SS, local time
    std::array<std::string, 5> diskComments{};
    int labelFormat = 0;
    int labelSize = 0;
    int copies = 0;
};

// One Print of a disk: the entries that went on its labels (name and file comment; the disk's
// other entries were excluded) and the printer bytes of one copy of the label set.
struct PrintRecord {
    DiskPrint print;
    std::vector<std::pair<std::string, std::string>> printedEntries;
    std::string labelSet;
};

// A Read of batch mode, recorded with others in one transaction.
struct DiskRead {
    CollectionDisk disk;
    std::string readAt;
    std::optional<PrintRecord> print;  // when its labels went out
};

// True when the catalog takes b for the disk a, by the rule of CollectionDatabase::recordRead.
bool sameCatalogDisk(const CollectionDisk& a, const CollectionDisk& b);

struct StoredDisk {
    std::int64_t id = 0;
    CollectionDisk disk;  // entries only where asked for
    int entryCount = 0;
    std::string readAt;  // YYYY-MM-DD HH:MM:SS of the last Read, local time
    std::string firstReadAt;
    int timesRead = 0;
    std::optional<DiskPrint> lastPrint;
};

// The disk of found entries, as a listing of matches shows it.
struct MatchDisk {
    std::int64_t id = 0;
    std::string volumeName;
    std::optional<std::uint32_t> volumeSerial;
    std::string source;
    std::string readDate;
};

// A found entry as a search hands it over: its texts are valid during that call only.
struct MatchView {
    const MatchDisk* disk = nullptr;
    std::string_view name;
    std::string_view sizeText;
    std::int64_t sizeBytes = 0;
    std::string_view date;
    std::string_view comment;
    std::string_view path;      // "\GAMES\DOOM.WAD"
    std::string_view longName;  // empty for none
};

// A found entry kept: what a listing of matches shows of it and of its disk.
struct EntryMatch {
    std::int64_t diskId = 0;
    std::string volumeName;
    std::optional<std::uint32_t> volumeSerial;
    std::string source;
    std::string readDate;
    std::string name;
    std::string sizeText;
    std::int64_t sizeBytes = 0;
    std::string date;
    std::string comment;
    std::string path;
    std::string longName;
};

struct DiskCommentMatch {
    std::int64_t diskId = 0;
    std::string volumeName;
    std::optional<std::uint32_t> volumeSerial;
    std::string source;
    std::string printDate;
    int line = 0;  // 1..5
    std::string text;
};

// A file's SHA-256 as 32 bytes, as the catalog keeps it, from its 64 hexadecimal digits; empty
// for anything else. And back, in small digits.
std::string sha256Bytes(std::string_view hex);
std::string sha256Hex(std::string_view bytes);

// One copy of a file that is on more than one disk.
struct DuplicateCopy {
    std::int64_t diskId = 0;
    std::string volumeName;
    std::optional<std::uint32_t> volumeSerial;
    std::string source;
    std::string path;
    std::string longPath;  // empty where it is the path
};

// The copies of one file: the same fingerprint, or without fingerprints the same name, size,
// date and time.
struct DuplicateFile {
    std::string sha256;  // empty when compared by name
    std::string name;
    std::int64_t sizeBytes = 0;
    std::string date;
    std::string time;
    std::vector<DuplicateCopy> copies;  // newest disk first, two disks or more
};

struct Duplicates {
    bool byFingerprint = false;
    int disksCompared = 0;             // by fingerprint: the disks recorded with fingerprints
    int disksLeftOut = 0;              // by fingerprint: those recorded without
    std::vector<DuplicateFile> files;  // largest first
};

// One step of the schema: the statements that take it from version - 1 to version. A file
// without a step that the program can do without when it only reads (readableWithout: a faster
// way to search, or a new form of a table that readOnlySubstitute, a statement on the
// connection's temp schema, makes of the old one) is read as it is where it cannot be written.
struct SchemaStep {
    int version;
    const char* statements;
    bool readableWithout = false;
    const char* readOnlySubstitute = nullptr;
};

// The steps of this program's schema, oldest first.
const std::vector<SchemaStep>& catalogSchema();

enum class DiskOrder { firstRead, newestFirst };

class CollectionDatabase {
public:
    // Opens the database, creating it when create is true and it does not exist, and brings an
    // older schema up to date in one transaction. Refuses a file that is no database, a database
    // of another program and one of a newer schema. Throws CatalogError.
    explicit CollectionDatabase(const std::string& path, bool create = true,
                                const std::vector<SchemaStep>& schema = catalogSchema());
    ~CollectionDatabase();
    CollectionDatabase(const CollectionDatabase&) = delete;
    CollectionDatabase& operator=(const CollectionDatabase&) = delete;

    const std::string& path() const { return path_; }
    int schemaVersion();

    struct ReadOutcome {
        std::int64_t diskId = 0;
        std::optional<StoredDisk> previous;  // the disk as the catalog knew it before, entries too
    };
    // Adds the disk, or updates it when the catalog knows it: the same volume serial number and
    // label, or for a disk without a serial number the same label and entries. Entries keep the
    // comment and exclusion of the last print by name. With print, the disk's Print is recorded
    // in the same transaction.
    ReadOutcome recordRead(const CollectionDisk& disk, const std::string& readAt,
                           const PrintRecord* print = nullptr);
    // The reads in their order, each recorded as recordRead records it, in one transaction: all
    // of them or none.
    void recordReads(const std::vector<DiskRead>& reads);
    // Records what a Print of the disk put on its labels.
    void recordPrint(std::int64_t diskId, const PrintRecord& print);
    // The disk as the catalog knows it (by the rule of recordRead), entries too; none when the
    // catalog does not know it.
    std::optional<StoredDisk> lookUp(const CollectionDisk& disk);

    // Entries whose name matches the DOS pattern (empty: every name) and whose file comment holds
    // commentText (empty: any), newest disk first, each disk's entries in catalog order.
    std::vector<EntryMatch> findEntries(const std::string& pattern, const std::string& commentText);
    // The same, each match handed to found in its turn, without keeping them; returns how many
    // there were.
    std::size_t findEntries(const std::string& pattern, const std::string& commentText,
                            const std::function<void(const MatchView&)>& found);
    // The files (not empty) on more than one disk: by fingerprint where disks were recorded with
    // fingerprints (the disks without are left out), else by name, size, date and time.
    Duplicates findDuplicates();
    // Disk comment lines of the last prints that hold text, newest disk first.
    std::vector<DiskCommentMatch> findDiskComments(const std::string& text);
    std::vector<StoredDisk> disks(DiskOrder order, bool withEntries);
    // The same, each disk handed to each in its turn and not kept, all of them from one state of
    // the file: the page of a large collection holds a few disks' entries at a time. The
    // callback may read the catalog (labelSet) meanwhile.
    void eachDisk(DiskOrder order, bool withEntries, const std::function<void(StoredDisk&)>& each);
    StoredDisk disk(std::int64_t id, bool withEntries);
    // The printer bytes of one copy of the disk's last label set; empty when never printed.
    std::string labelSet(std::int64_t diskId);

    // How a search over all names shares its pass over the entries out among helper threads,
    // each with a connection of its own: with helpers > 1 threads, in a catalog of at least
    // sharedFromDisks disks.
    struct SearchSharing {
        unsigned helpers = 0;
        std::size_t sharedFromDisks = 1000;
    };
    // By default as many helpers as there are processors, up to 12.
    void shareSearches(const SearchSharing& sharing) { search_ = sharing; }

private:
    void open(bool create);
    // True when the file was made now.
    bool bringSchemaUpToDate(const std::vector<SchemaStep>& schema);
    void giveBackFreePages();
    void useWriteAheadLog(bool created);
    std::int64_t knownDisk(const CollectionDisk& disk, const std::string& contentsKey);
    ReadOutcome writeRead(const CollectionDisk& disk, const std::string& readAt,
                          const PrintRecord* print);
    StoredDisk storedDisk(std::int64_t id, bool withEntries);
    void writePrint(std::int64_t diskId, const PrintRecord& print);

    std::string path_;
    SqliteHandle db_;
    bool nameIndex_ = false;  // entry_name serves the searches by a name's start
    std::unique_ptr<CatalogStatements> statements_;  // finalized before db_ closes
    SearchSharing search_;
};

}  // namespace qm
