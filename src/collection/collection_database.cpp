#include "collection/collection_database.h"

#include <algorithm>
#include <thread>

#include "collection/catalog_connection.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

// The most helper threads of a search: at 100,000 disks 12 take a quarter off the wall time of 8
// for 3 % more CPU time; beyond them each adds less than its connection costs.
constexpr unsigned kSearchHelpers = 12;

const char* const kForeignKeys = "PRAGMA foreign_keys = ON";
const char* const kDurableCommits = "PRAGMA synchronous = FULL";
// Up to 64 MB of the file's pages in memory, where SQLite keeps 2 MB: a batch's group of 100
// disks changes pages all over the name index, which stay there for the next group.
const char* const kPageCache = "PRAGMA cache_size = -65536";
// A checkpoint after 10,000 pages of the log (40 MB) rather than 1,000: the index pages that
// every group changes go into the file once for several groups.
const char* const kCheckpointPages = "PRAGMA wal_autocheckpoint = 10000";
// A catalog of an older schema, only read here, lacks it.
const char* const kHasNameIndex =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entry_name'";

}  // namespace

CollectionDatabase::CollectionDatabase(const std::string& path, bool create,
                                       const std::vector<SchemaStep>& schema)
    : path_(path) {
    search_.helpers = std::min(kSearchHelpers, std::thread::hardware_concurrency());
    try {
        open(create);
        useWriteAheadLog(bringSchemaUpToDate(schema));
        auto found = (*statements_)(kHasNameIndex);
        nameIndex_ = found->step() && found->integer(0) == 1;
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

// The statements are finalized before the connection closes (the members' order).
CollectionDatabase::~CollectionDatabase() = default;

void CollectionDatabase::open(bool create) {
    db_ = openConnection(path_, create ? Opening::create : Opening::existing);
    // A catalog only read, in a folder or on a file system that is read-only: where the first
    // read needs what cannot be written there (the write-ahead log's shared memory), it is read
    // as a file that nobody changes meanwhile.
    const int code = create ? SQLITE_OK : firstRead(db_.get());
    if ((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN) {
        db_.reset();
        db_ = openConnection(path_, Opening::unchanging);
    }
    statements_ = std::make_unique<CatalogStatements>(db_.get());
    CatalogStatements& run = *statements_;
    run(kForeignKeys)->run();
    run(kDurableCommits)->run();
    run(kPageCache)->run();
    run(kCheckpointPages)->run();
}

}  // namespace qm
