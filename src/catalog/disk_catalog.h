#pragma once
// The picture of the diskette read last, as fixed-width display texts, with what the Read saw
// beyond them: exact sizes, the serial number, the entries past the rows. Plain data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct CatalogEntry {
    std::string name;        // 12 characters, blank-padded
    std::string date;        // 10 characters, e.g. " 1-05-1990"
    std::string time;        // 10 characters, e.g. " 1:07:58pm"
    std::string sizeText;    // 7 characters after a Read
    std::string attributes;  // 6 letters R H S V D A or "_"
    std::string comment;     // up to 38 characters
    // Left off the labels: an exclusion of the disk's last Print that the collection catalog
    // put back. View shows it marked; the Print leaves it out.
    bool excluded = false;
    // The directory entry's size, which sizeText shows in K or M from 10,000,000 bytes up; 0 for a
    // directory and the volume label.
    std::uint32_t sizeBytes = 0;
};

inline constexpr int kCatalogRows = 255;

struct DiskCatalog {
    std::array<CatalogEntry, kCatalogRows + 1> entries{};  // rows 1..255; row 0 unused
    std::int16_t entryCount = 0;
    std::int16_t filesRead = 0;
    std::string volumeName;
    std::string readDate;  // MM/DD/YYYY
    std::int32_t totalBytes = 0;
    std::int32_t freeBytes = 0;
    // The entries of the directory read, those past the 255 rows too (the status screen and
    // batch mode say when some had no room).
    int entriesFound = 0;
    // The entries past the rows, in directory order and display form: on no label, but kept by
    // the collection catalog.
    std::vector<CatalogEntry> entriesPastRows;
    // The boot sector's volume serial number; none for a disk without one or a host directory.
    std::optional<std::uint32_t> volumeSerial;

    void clearRows() {
        entries.fill(CatalogEntry{});
        entriesPastRows.clear();
    }
};

// The rows 1..entryCount that go on the labels: those not excluded.
inline int selectedCount(const DiskCatalog& catalog) {
    int selected = 0;
    for (int row = 1; row <= catalog.entryCount && row <= kCatalogRows; ++row)
        selected += catalog.entries[static_cast<std::size_t>(row)].excluded ? 0 : 1;
    return selected;
}

struct DiskComments {
    std::array<std::string, 5> lines{};  // lines 1..5 as lines[0..4]
};

}  // namespace qm
