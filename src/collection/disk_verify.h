#pragma once
// A disk read again set beside its record in the collection catalog: what changed since.

#include <string>
#include <vector>

#include "collection/collection_disk.h"

namespace qm {

enum class TreeChangeKind {
    contentsDiffer,  // the fingerprint differs
    noLongerReads,   // read whole when it was recorded, not now
    changed,         // its size, date, time or attributes differ (contents not compared)
    added,
    gone,
};

struct TreeChange {
    TreeChangeKind kind = TreeChangeKind::changed;
    std::string path;    // as CollectionEntry::path
    std::string detail;  // "size 120, was 100"; "unreadable from byte 4096"
};

struct DiskComparison {
    std::vector<TreeChange> changes;  // in the order of the disk read now, those gone last
    // What could be compared: the record held every folder, and every file's fingerprint.
    bool folders = false;
    bool fingerprints = false;
};

// now (read with fingerprints) against recorded, entry by entry through their paths. A record of
// the root directory alone is compared in its root directory; one without fingerprints in names,
// sizes, dates, times and attributes.
DiskComparison compareWithRecord(const CollectionDisk& recorded, const CollectionDisk& now);

// "contents differ", "no longer reads", ... as a listing shows the kind.
std::string treeChangeText(TreeChangeKind kind);

}  // namespace qm
