#pragma once
// The catalog of a collection of disks, written as CSV (RFC 4180) or JSON.

#include <string>
#include <vector>

#include "catalog/disk_catalog.h"
#include "collection/collection_disk.h"
#include "platform/dos.h"
#include "services/directory_scan.h"

namespace qm {

// One disk's record from the catalog of its Read: the serial number, every entry with its exact
// size, the rows and then those past them (by name).
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog);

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
