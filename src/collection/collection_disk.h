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
};

struct CollectionDisk {
    std::string source;                         // the drive's image file, device or directory
    std::string volumeName;                     // as the disk holds it; empty for none
    std::optional<std::uint32_t> volumeSerial;  // from the boot sector, where it has one
    std::string readDate;                       // MM/DD/YYYY
    std::int32_t totalBytes = 0;
    std::int32_t freeBytes = 0;
    std::vector<CollectionEntry> entries;  // the catalog's rows, then those past them
};

// "1A2B-3C4D", as DOS shows a volume serial number.
std::string volumeSerialText(std::uint32_t serial);

}  // namespace qm
