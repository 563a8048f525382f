/*
 * Merges the walk of a disk's folders into the catalog record made from its root directory. A
 * first pass pairs the tree's root entries with the record's by name, and a second appends the
 * folders' entries and links each to its folder by index. Between the passes, placeOf translates a
 * position in the tree into a position in the record. recordDiskTree does the walk first and
 * merges only when it has succeeded, so a failed walk leaves the record alone.
 */
#include "shell/disk_tree_record.h"

#include <map>
#include <string_view>

#include "base/text.h"
#include "shell/collection_catalog.h"

namespace qm {

// The first entry with the name decides, and only the exact value "1" counts: "10" or nothing
// after the sign gives false. A null environment gives false as well.
bool checksumsAsked(const char* const* environment) {
    constexpr std::string_view name = "QM4_CHECKSUMS=";
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(name)) return text.substr(name.size()) == "1";
    }
    return false;
}

namespace {

// The tree's own fields on a catalog entry.
void takeTreeFields(CollectionEntry& entry, const DiskTreeEntry& t) {
    // Set before longPath, which is compared with it and left empty when both are the same.
    entry.path = cp437StringToUtf8(t.path);
    entry.longName = t.longName;
    entry.longPath = t.longPath == entry.path ? std::string() : t.longPath;
    entry.sha256 = t.sha256;
    entry.unreadableFrom = t.unreadableFrom;
}

CollectionEntry entryOfTree(const DiskTreeEntry& t) {
    CollectionEntry entry =
        collectionEntryOfFound(foundEntryOf(t.shortName, t.attributes, t.time, t.date, t.size));
    takeTreeFields(entry, t);
    return entry;
}

}  // namespace

void addDiskTree(CollectionDisk& disk, const DiskTree& tree) {
    // The root's entries of the Read by name, each taken by one entry of the tree.
    std::multimap<std::string, std::size_t> rootByName;
    // Keyed by name with room for duplicates, since two root entries may bear the same name.
    for (std::size_t k = 0; k < disk.entries.size(); ++k)
        if (!inFolder(disk.entries[k])) rootByName.emplace(disk.entries[k].name, k);
    // Each entry of the tree's place among the catalog's entries.
    std::vector<std::int32_t> placeOf(tree.entries.size(), -1);
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const DiskTreeEntry& t = tree.entries[i];
        if (t.parent >= 0) continue;
        const auto row = rootByName.find(cp437StringToUtf8(t.shortName));
        if (row != rootByName.end()) {
            takeTreeFields(disk.entries[row->second], t);
            placeOf[i] = static_cast<std::int32_t>(row->second);
            // A used row is taken out, so a second tree entry of the same name gets the next row
            // instead of overwriting this one.
            rootByName.erase(row);
            continue;
        }
        // An entry of the root that the Read did not list (a host folder's beyond its scan).
        disk.entries.push_back(entryOfTree(t));
        disk.entries.back().pastRows = true;
        placeOf[i] = static_cast<std::int32_t>(disk.entries.size() - 1);
    }
    // The folders' entries in the order of the walk, each after its folder's own entry.
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const DiskTreeEntry& t = tree.entries[i];
        if (t.parent < 0) continue;
        // A folder inside a folder must come after its parent in the tree, as its own place is set
        // in this same pass. If SUB stands at index 3 of the record, its files get folder = 3.
        // Indices stay valid when the vector grows, where pointers would not.
        const std::int32_t folder = placeOf[static_cast<std::size_t>(t.parent)];
        // Without a place for its folder the entry is left out, and so is whatever lies below it.
        if (folder < 0) continue;
        disk.entries.push_back(entryOfTree(t));
        disk.entries.back().folder = folder;
        placeOf[i] = static_cast<std::int32_t>(disk.entries.size() - 1);
    }
    disk.tree = tree.checksums ? TreeRecorded::fingerprints : TreeRecorded::folders;
    disk.unreadableFiles = tree.unreadableFiles;
    // Emptied first, so that damage noted earlier is replaced and not added to.
    disk.damage.clear();
    for (const TreeDamage& d : tree.damage)
        disk.damage.push_back(
            {cp437StringToUtf8(d.path), std::string(treeDamageKindName(d.kind)), d.what});
}

bool recordDiskTree(Dos& dos, int driveNumber, bool checksums, CollectionDisk& disk,
                    std::string& problem) {
    TreeOptions options;
    options.checksums = checksums;
    try {
        const std::optional<DiskTree> tree = dos.readDiskTree(driveNumber, options);
        // No tree is not an error: problem stays untouched, which tells this case from the failure
        // below.
        if (!tree) return false;
        addDiskTree(disk, *tree);
        return true;
    } catch (const DosError& error) {
        problem =
            "the disk's folders could not be read (error " + std::to_string(error.number) + ")";
        return false;
    }
}

std::string treeTroubleText(const CollectionDisk& disk) {
    std::string text;
    if (disk.unreadableFiles > 0)
        text = std::to_string(disk.unreadableFiles) +
               (disk.unreadableFiles == 1 ? " file unreadable" : " files unreadable");
    if (!disk.damage.empty()) {
        // The comma is put in only when both parts are present.
        if (!text.empty()) text += ", ";
        text += "the tree damaged in " + std::to_string(disk.damage.size()) +
                (disk.damage.size() == 1 ? " place" : " places");
    }
    return text;
}

}  // namespace qm
