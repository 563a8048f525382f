#pragma once
// The catalog of a collection of disks, written as CSV (RFC 4180) or JSON.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/disk_catalog.h"

namespace qm {

struct CollectionEntry {
    std::string name;  // texts in UTF-8, without the padding blanks of the catalog
    std::string sizeText;
    std::int64_t sizeBytes = 0;
    std::string date;
    std::string time;
    std::string attributes;
};

struct CollectionDisk {
    std::string source;
    std::string volumeName;
    std::string readDate;
    std::int32_t totalBytes = 0;
    std::int32_t freeBytes = 0;
    std::vector<CollectionEntry> entries;
};

// One disk's record from its catalog; sizes holds the exact byte size of each entry by name.
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog,
                                const std::map<std::string, std::int64_t>& sizes);

// A header row and one row per entry of every disk (one with empty entry fields for a disk
// without entries), CRLF line ends, quoted where needed.
std::string collectionAsCsv(const std::vector<CollectionDisk>& disks);
// An array of disks, each with its entries.
std::string collectionAsJson(const std::vector<CollectionDisk>& disks);

}  // namespace qm
