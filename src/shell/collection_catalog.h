#pragma once
// The catalog of a collection of disks, written as CSV (RFC 4180) or JSON.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/disk_catalog.h"
#include "collection/collection_disk.h"
#include "platform/dos.h"
#include "services/directory_scan.h"

namespace qm {

// One disk's record from its catalog; sizes holds the exact byte size of each entry by name.
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog,
                                const std::map<std::string, std::int64_t>& sizes);

// The same for the disk just read, every entry with its exact size, those past the catalog's
// 255 rows too (by name, after the rows). The rows hold sizes up to 9,999,999 bytes; only a disk
// with a larger file (a host directory, shown in K or M) or with more entries than rows has its
// directory scanned again, once.
CollectionDisk collectionDiskOfDirectory(Dos& dos, const std::string& pattern,
                                         const std::string& source, const DiskCatalog& catalog);

// A directory entry found by a scan or a walk of the tree, in the catalog's display form as the
// Read gives its rows ("<DIR>" and no date for a folder).
CollectionEntry collectionEntryOfFound(FoundEntry found);

// What a catalog file holds of each disk: the root directory in the columns of batch's --catalog,
// which its readers rely on, or --export's whole tree with each entry's path, long name, long
// path, fingerprint and first unreadable byte (and in JSON the disk's damage).
enum class CatalogForm { rootDirectory, wholeTree };

// A header row and one row per entry of every disk (one with empty entry fields for a disk
// without entries), CRLF line ends, quoted where needed.
std::string collectionAsCsv(const std::vector<CollectionDisk>& disks,
                            CatalogForm form = CatalogForm::rootDirectory);
// An array of disks, each with its entries.
std::string collectionAsJson(const std::vector<CollectionDisk>& disks,
                             CatalogForm form = CatalogForm::rootDirectory);

}  // namespace qm
