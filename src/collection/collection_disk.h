#pragma once
// A disk of the collection as the catalog keeps it: texts in UTF-8 without the padding blanks of
// the program's display forms; names and the label in the glyphs the screen shows for their codes
// (a damaged name's byte 01h is "☺", which the labels print as "?").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct CollectionEntry {
    std::string name;
    std::string sizeText;  // as the label shows it: "1234", "<DIR>", "<VOL>", "19532K"
    std::int64_t sizeBytes = 0;
    std::string date;  // "1-05-1990"; empty for a directory and the volume label
    std::string time;  // "1:07:58pm"
    std::string attributes;
    std::string comment;    // the file comment on the last labels printed for the disk
    bool excluded = false;  // left off the last labels printed for the disk
    // Past the catalog's rows (a root directory of more entries than it has): on no label, so
    // never excluded from one, and no part of what tells disks apart.
    bool pastRows = false;
    // Where it lies in the disk's tree: "\GAMES\DOOM\DOOM.WAD" in 8.3 names, and with each name
    // in its long form where it has one; the long name itself where it has one, else empty. An
    // entry of a folder is past the rows too, and comes after every entry of the root directory.
    std::string path{};
    std::string longPath{};
    std::string longName{};
    std::int32_t folder = -1;  // the index of its folder's entry in CollectionDisk::entries
    std::string sha256{};      // 64 small hexadecimal digits, when the Read took fingerprints
    std::optional<std::uint64_t> unreadableFrom{};  // its first byte that could not be read
};

// What a Read recorded of a disk's tree.
enum class TreeRecorded {
    rootOnly = 0,      // the root directory alone: a disk recorded by an older Quillmark
    folders = 1,       // every folder
    fingerprints = 2,  // every folder, and every file's SHA-256
};

// Something wrong that the walk of the tree found: a cluster chain that loops, a folder that
// cannot be read, ...
struct TreeDamageRecord {
    std::string path;  // "\" for the root
    std::string kind;  // "chain loop", "cluster out of range", ...
    std::string what;
};

struct CollectionDisk {
    std::string source;                         // the drive's image file, device or directory
    std::string volumeName;                     // as the disk holds it; empty for none
    std::optional<std::uint32_t> volumeSerial;  // from the boot sector, where it has one
    std::string readDate;                       // MM/DD/YYYY
    std::int32_t totalBytes = 0;
    std::int32_t freeBytes = 0;
    std::vector<CollectionEntry> entries;  // the catalog's rows, then those past them
    TreeRecorded tree = TreeRecorded::rootOnly;
    std::vector<TreeDamageRecord> damage{};
    std::uint32_t unreadableFiles = 0;
};

// The entry as a file of its folder, not of the root directory.
inline bool inFolder(const CollectionEntry& entry) { return entry.folder >= 0; }

// "1A2B-3C4D", as DOS shows a volume serial number.
std::string volumeSerialText(std::uint32_t serial);

}  // namespace qm
