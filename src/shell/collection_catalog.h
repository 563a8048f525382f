#pragma once
// The catalog of a collection of disks, written as CSV (RFC 4180) or JSON.

#include <string>
#include <vector>

#include "catalog/disk_catalog.h"
#include "collection/collection_disk.h"

namespace qm {

// One disk's record from the catalog of its Read: the serial number, every entry with its exact
// size, the rows and then those past them (by name).
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog);

// A header row and one row per entry of every disk (one with empty entry fields for a disk
// without entries), CRLF line ends, quoted where needed.
std::string collectionAsCsv(const std::vector<CollectionDisk>& disks);
// An array of disks, each with its entries.
std::string collectionAsJson(const std::vector<CollectionDisk>& disks);

}  // namespace qm
