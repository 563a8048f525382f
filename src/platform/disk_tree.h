#pragma once
// The whole tree of a disk as the collection catalog records it: every file and folder with its
// DOS path, 8.3 name, long name, size, date, time and attributes, when asked each file's SHA-256,
// and what was found wrong on the way. Plain records, filled by the drives (Drive::readTree).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TreeOptions {
    bool checksums = false;  // read every file's data for its SHA-256
};

// DOS keeps a folder's path from the root ("\GAMES\DOOM") to 64 characters; a folder with a longer
// one is listed but not entered. Every level takes two characters or more, so at most 32 levels.
inline constexpr std::size_t kMaxDosFolderPath = 64;
// A host folder's tree is recorded up to this many entries; a FAT disk's is bounded by its size.
inline constexpr std::size_t kMaxHostTreeEntries = 65536;

struct DiskTreeEntry {
    std::string path;       // "\GAMES\DOOM\DOOM.WAD": the 8.3 names from the root, in CP437
    std::string shortName;  // "DOOM.WAD", in CP437
    // UTF-8: the VFAT long name (or the name the 8.3 entry's small-letter bits give, as Windows
    // shows it), or a host folder's own name, where it differs from the 8.3 name; else empty.
    std::string longName;
    // UTF-8: the path with each name in its long form where it has one ("\Games\Doom\doom.wad").
    std::string longPath;
    std::int32_t parent = -1;  // index in DiskTree::entries of its folder; -1 in the root
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
    // A host folder's symbolic link: listed as what it points to; a linked folder is not entered.
    bool symbolicLink = false;
    // 64 small hexadecimal digits, when checksums were asked for and the whole file was read.
    std::string sha256;
    // The offset of the file's first byte that cannot be read: an unreadable sector, or a cluster
    // chain that breaks off before the file's size.
    std::optional<std::uint64_t> unreadableFrom;
};

enum class TreeDamageKind {
    chainLoop,          // a cluster chain comes back to a cluster it has passed
    clusterOutOfRange,  // a first cluster or a FAT entry that is no data cluster
    chainTooShort,      // a file's chain ends before its size does
    crossLinked,        // clusters that another file or folder holds too
    folderLoop,         // a folder that is the root or one of the folders it lies in
    tooDeep,            // a folder deeper than DOS goes (kMaxDosFolderPath): listed, not entered
    unreadable,         // sectors of a folder, or a host folder, that cannot be read
    tooManyEntries,     // the bound of a host folder's tree: the rest is not recorded
};

// The kind in words, as the collection catalog keeps it and the tests name it.
constexpr std::string_view treeDamageKindName(TreeDamageKind kind) {
    switch (kind) {
    case TreeDamageKind::chainLoop: return "chain loop";
    case TreeDamageKind::clusterOutOfRange: return "cluster out of range";
    case TreeDamageKind::chainTooShort: return "chain too short";
    case TreeDamageKind::crossLinked: return "cross-linked";
    case TreeDamageKind::folderLoop: return "folder loop";
    case TreeDamageKind::tooDeep: return "too deep";
    case TreeDamageKind::unreadable: return "unreadable";
    case TreeDamageKind::tooManyEntries: return "too many entries";
    }
    return "damage";
}

struct TreeDamage {
    std::string path;  // the file or folder concerned, as DiskTreeEntry::path; "\" for the root
    TreeDamageKind kind = TreeDamageKind::unreadable;
    std::string what;  // in words: "its cluster chain loops back from cluster 40 to cluster 37"
};

struct DiskTree {
    // In the order of a walk: each directory's entries in their order, each folder's contents
    // right after the folder's own entry. "." and "..", volume labels and deleted entries are left
    // out.
    std::vector<DiskTreeEntry> entries;
    std::vector<TreeDamage> damage;
    std::uint32_t unreadableFiles = 0;  // entries with unreadableFrom
    bool checksums = false;             // the options asked for fingerprints
};

}  // namespace qm
