#include "catalog/read_disk.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/text.h"
#include "console/line_editor.h"
#include "console/output.h"
#include "services/directory_scan.h"
#include "services/dos_services.h"

namespace qm {

namespace {

const std::string kBlankDate(kEntryDateWidth, ' ');
constexpr int kVolumeNameWidth = 12;
const std::string kNoVolumeName(12, '\xFF');  // displays as blanks

void probeDrive(Console& console, Dos& dos, const std::string& drive, ErrorTrap& trap) {
    const std::string probePath = drive + ":\\zz.zz";
    const auto open = [&] {
        // A floppy drive may take seconds to spin up: what the screen says is seen meanwhile
        // (" - Reading - ", or the answer to the disk-not-found prompt).
        console.display.present(console.screen);
        std::unique_ptr<DosFile> probe = dos.openFile(probePath, FileMode::input);
        probe->close();
    };
    // A drive the user may not read is the caller's to report.
    runGuarded(console, trap, drive, open, 0, dos_error::permissionDenied);
}

void askVolumeName(Console& console, std::string& volumeName) {
    drawBox(console, 11, 20, 14, 60, 6, 14, 9);
    printAt(console, 12, 0, 14, 9, "Enter Volume name below or press enter.");
    editLine(console, 13, 33, -kVolumeNameWidth, 14, 9, "", volumeName);
    volumeName = volumeName.empty() ? kNoVolumeName : toCapitals(volumeName);
}

// A freshly scanned row in its display form; the volume label's row names the volume.
void formatRow(CatalogEntry& row, std::string& volumeName) {
    if (showsAttribute(row.attributes, dos_attr::directory)) {
        row.sizeText = "  <DIR>";
        row.sizeBytes = 0;
        row.date = kBlankDate;
    } else {
        row.sizeText = sizeColumnText(row.sizeBytes);
    }
    if (showsAttribute(row.attributes, dos_attr::volume)) {
        volumeName = withoutTrailingBlanks(row.name);
        row.sizeText = "  <VOL>";
        row.sizeBytes = 0;
        row.date = kBlankDate;
    }
}

}  // namespace

void formatCatalogEntry(DiskCatalog& catalog, int i) {
    formatRow(catalog.entries[i], catalog.volumeName);
}

void sortCatalog(DiskCatalog& catalog) {
    // The order of a bubble sort that exchanges neighbours only when the lower name is strictly
    // smaller: a stable sort by name. std::string compares through char_traits<char>, on
    // unsigned character codes, a prefix first. Row numbers are sorted, then each row moves
    // once, instead of moving whole rows at every step.
    const int count = catalog.entryCount;
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return catalog.entries[a].name < catalog.entries[b].name;
    });
    if (std::is_sorted(order.begin(), order.end())) return;
    std::vector<CatalogEntry> sorted;
    sorted.reserve(order.size());
    for (int row : order) sorted.push_back(std::move(catalog.entries[row]));
    std::move(sorted.begin(), sorted.end(), catalog.entries.begin() + 1);
}

std::string readDateText(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
    return text;
}

// The scan's fields of a row; its comment stays.
void fillRow(CatalogEntry& row, FoundEntry&& entry) {
    row.name = std::move(entry.name);
    row.date = std::move(entry.date);
    row.time = std::move(entry.time);
    row.sizeText.clear();
    row.sizeBytes = entry.size;
    row.attributes = attributeLetters(entry.attributeBits);
}

CatalogEntry catalogRowOf(FoundEntry entry) {
    CatalogEntry row;
    fillRow(row, std::move(entry));
    std::string volumeName;
    formatRow(row, volumeName);
    return row;
}

int scanIntoCatalog(Dos& dos, const std::string& pattern, DiskCatalog& catalog) {
    // The whole directory is read: the entries past the rows are kept too, and the volume label
    // is found wherever it lies.
    int row = 0;
    catalog.entriesPastRows.clear();
    catalog.entriesFound =
        scanDirectory(dos, pattern, kMostDirectoryEntries, [&](FoundEntry&& entry) {
            if (row < kCatalogRows) {
                fillRow(catalog.entries[++row], std::move(entry));
            } else {
                fillRow(catalog.entriesPastRows.emplace_back(), std::move(entry));
            }
        });
    return row;
}

void readDisk(Console& console, Dos& dos, const ProgramSettings& settings, DiskCatalog& catalog,
              ErrorTrap& trap) {
    catalog.clearRows();
    catalog.volumeName.clear();
    printAt(console, 10, 0, 4, 7, "  - Reading -  ");
    {
        // The probe, the measuring and the scan read the medium once between them.
        MediaHold hold(dos);
        probeDrive(console, dos, settings.drive, trap);

        std::string drive = settings.drive;
        const DiskSpace space = getDiskSpace(dos, drive);
        catalog.totalBytes = space.totalBytes;
        catalog.freeBytes = space.freeBytes;
        catalog.volumeSerial = getVolumeSerial(dos, drive);
        catalog.entryCount =
            static_cast<std::int16_t>(scanIntoCatalog(dos, settings.scanPath, catalog));
    }
    catalog.readDate = readDateText(console.clock.today());
    catalog.filesRead = catalog.entryCount;
    for (int i = 1; i <= catalog.entryCount; ++i) formatCatalogEntry(catalog, i);
    // A label past the rows comes later in the directory, so it names the disk.
    for (CatalogEntry& row : catalog.entriesPastRows) formatRow(row, catalog.volumeName);

    if (settings.promptForVolume == "Y") askVolumeName(console, catalog.volumeName);

    printAt(console, 10, 0, 4, 7, "  - Sorting -  ");
    sortCatalog(catalog);
}

}  // namespace qm
