#pragma once
// The catalog of a collection of disks, written as CSV (RFC 4180) or JSON.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/disk_catalog.h"
#include "collection/collection_disk.h"
#include "platform/dos.h"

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

// A header row and one row per entry of every disk (one with empty entry fields for a disk
// without entries), CRLF line ends, quoted where needed.
std::string collectionAsCsv(const std::vector<CollectionDisk>& disks);
// An array of disks, each with its entries.
std::string collectionAsJson(const std::vector<CollectionDisk>& disks);

}  // namespace qm
