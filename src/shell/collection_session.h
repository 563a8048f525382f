#pragma once
// The collection catalog around the Read and Print commands: when QM4_CATALOG names a database,
// every Read adds its disk or brings it up to date, every Print records what went on the labels,
// and a disk the catalog knows gets the comments and exclusions of its last print back.

#include <cstdint>
#include <memory>
#include <string>

#include "collection/collection_database.h"
#include "platform/devices.h"
#include "program.h"

namespace qm {

// The catalog of an interactive run, which the shell keeps beside the Program while QM4_CATALOG
// names one. The database is opened at the first Read, so that the start-up never waits for it,
// and again at a later Read after a failure.
struct CollectionSession {
    explicit CollectionSession(std::string path_) : path(std::move(path_)) {}
    std::string path;
    std::unique_ptr<CollectionDatabase> database;
    std::int64_t diskId = 0;  // the disk of the last Read in the catalog; 0 for none
    bool checksums = false;   // QM4_CHECKSUMS=1: every Read records its files' fingerprints
};

// The value of QM4_CATALOG; empty when it is not set, and the catalog is off.
std::string catalogDatabasePath(const char* const* environment);

// Local time as the catalog orders by it: YYYY-MM-DD HH:MM:SS.
std::string catalogTimestamp(Clock& clock);

// The Read command. With the catalog on (collection not null), the disk is recorded; when the
// catalog knew it, its disk comments, file comments and exclusions of the last print come back
// (the excluded rows stay, marked, for View), and the status screen says "Comments of MM/DD/YYYY
// restored".
void readAndRecall(Program& program, CollectionSession* collection);

// The disk comments, file comments and exclusions of the last print of previous (the disk just
// read, read, as the catalog knew it), back on program's disk; the status screen says
// "Comments of MM/DD/YYYY restored". Nothing for a disk never printed.
void recallLastPrint(Program& program, const CollectionDisk& read, const StoredDisk& previous);

// The Print command. With the catalog on (collection not null), a print that went out is
// recorded: the disk comments, the file comments, the entries left off and the bytes of one copy
// of the label set.
void printAndRecord(Program& program, CollectionSession* collection);

// The disk just read into catalog from source (kept as catalogSourcePath gives it), with the
// serial number of its boot sector and every entry of the directory: the catalog's rows, then
// those past them. The medium is not read again.
CollectionDisk collectionDiskOfRead(const DiskCatalog& catalog, const std::string& source);

// What printing program's label set puts on the labels, at printedAt.
PrintRecord printRecordOf(Program& program, const std::string& printedAt);

}  // namespace qm
