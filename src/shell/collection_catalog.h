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

// Exact sizes of the entries by name. The catalog's size column holds them up to 9,999,999
// bytes; only a disk with a larger file (a host directory), shown in K or M, is scanned again.
std::map<std::string, std::int64_t> exactEntrySizes(Dos& dos, const std::string& pattern,
                                                    const DiskCatalog& catalog);

// One disk's record from its catalog; sizes holds the exact byte size of each entry by name.
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog,
                                const std::map<std::string, std::int64_t>& sizes);

// The entries of a directory past the catalog's 255 rows, in their display form, by name: with
// them a catalog lists every entry of a disk.
std::vector<CollectionEntry> collectionEntriesPastRows(Dos& dos, const std::string& pattern);

// A header row and one row per entry of every disk (one with empty entry fields for a disk
// without entries), CRLF line ends, quoted where needed.
std::string collectionAsCsv(const std::vector<CollectionDisk>& disks);
// An array of disks, each with its entries.
std::string collectionAsJson(const std::vector<CollectionDisk>& disks);

}  // namespace qm
