/*
 * Compares two readings of a disk by indexing the recorded entries by path, then walking the
 * present ones against that index. Each path gives at most one change, the gravest that applies,
 * and recorded paths never met in the walk are reported as gone.
 */
#include "collection/disk_verify.h"

#include <map>

namespace qm {

namespace {

// An entry without a path is keyed as one of the root directory: "A.TXT" becomes "\A.TXT", the
// form a recorded path has.
std::string pathOf(const CollectionEntry& e) { return e.path.empty() ? "\\" + e.name : e.path; }

bool isFolder(const CollectionEntry& e) { return e.attributes.find('D') != std::string::npos; }

// What differs in the entry's own fields, in words; "" for nothing.
std::string fieldsDiffer(const CollectionEntry& was, const CollectionEntry& now) {
    std::string differ;
    auto add = [&](const std::string& what, const std::string& a, const std::string& b) {
        if (a == b) return;
        if (!differ.empty()) differ += ", ";
        differ += what + " " + (b.empty() ? "none" : b) + ", was " + (a.empty() ? "none" : a);
    };
    // Size, date and time are passed over only when both are folders; a file that became a folder
    // still shows them.
    if (!isFolder(was) || !isFolder(now)) {
        add("size", std::to_string(was.sizeBytes), std::to_string(now.sizeBytes));
        add("date", was.date, now.date);
        add("time", was.time, now.time);
    }
    add("attributes", was.attributes, now.attributes);
    return differ;
}

}  // namespace

std::string treeChangeText(TreeChangeKind kind) {
    switch (kind) {
    case TreeChangeKind::contentsDiffer: return "contents differ";
    case TreeChangeKind::noLongerReads: return "no longer reads";
    case TreeChangeKind::changed: return "changed";
    case TreeChangeKind::added: return "added";
    case TreeChangeKind::gone: return "gone";
    }
    return "changed";
}

DiskComparison compareWithRecord(const CollectionDisk& recorded, const CollectionDisk& now) {
    DiskComparison result;
    result.folders = recorded.tree != TreeRecorded::rootOnly;
    result.fingerprints = recorded.tree == TreeRecorded::fingerprints;
    // With a record of the root directory alone, entries in folders are skipped on both sides, or
    // each would be reported as added.
    auto compared = [&](const CollectionEntry& e) { return result.folders || !inFolder(e); };
    std::map<std::string, const CollectionEntry*> was;
    for (const CollectionEntry& e : recorded.entries)
        if (compared(e)) was.emplace(pathOf(e), &e);
    std::map<std::string, bool> seen;
    for (const CollectionEntry& e : now.entries) {
        if (!compared(e)) continue;
        const std::string path = pathOf(e);
        if (!seen.emplace(path, true).second) continue;
        const auto old = was.find(path);
        if (old == was.end()) {
            result.changes.push_back({TreeChangeKind::added, path, {}});
            continue;
        }
        const CollectionEntry& w = *old->second;
        const std::string fields = fieldsDiffer(w, e);
        // Tested before the fingerprints and fields, so a newly unreadable file is reported as
        // that alone. One already unreadable in the record falls through to the other tests.
        if (e.unreadableFrom && !w.unreadableFrom) {
            result.changes.push_back({TreeChangeKind::noLongerReads, path,
                                      "unreadable from byte " + std::to_string(*e.unreadableFrom)});
        } else if (!w.sha256.empty() && !e.sha256.empty() && w.sha256 != e.sha256) {
            // The fields may be empty here: contents can differ under the same size, date and
            // time.
            result.changes.push_back({TreeChangeKind::contentsDiffer, path, fields});
        } else if (!fields.empty()) {
            result.changes.push_back({TreeChangeKind::changed, path, fields});
        }
    }
    // The map is sorted, so the gone entries come in path order, not in the record's.
    for (const auto& [path, entry] : was)
        if (!seen.contains(path)) result.changes.push_back({TreeChangeKind::gone, path, {}});
    return result;
}

}  // namespace qm
