/*
 * Turns catalog rows into fixed-width lines and shows them in the pick list. Each line is put
 * together from padded or cut columns, so the columns stand under one another whatever the entry
 * holds. Line k of the list is row k, and the string of excluded flags is built in the same loop,
 * so its character k - 1 belongs to that row too.
 */
#include "catalog/directory_list.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "services/directory_scan.h"

namespace qm {

namespace {

const char* const kListHeading = "[FileName  -   Size   -   Date   -   Time]";
constexpr int kListWidth = 45;

std::string fitted(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string sizeColumn(const CatalogEntry& entry) {
    // The volume test comes first, so an entry with both letters shows as the volume label.
    if (entry.attributes.find('V') != std::string::npos) return "  <VOL>";
    if (entry.attributes.find('D') != std::string::npos) return "  <DIR>";
    const std::string digits = withoutLeadingBlanks(entry.sizeText);
    // A size the Read has not shortened is never cut into a wrong number.
    if (digits.size() > kSizeColumnWidth && allDigits(digits) && digits.size() <= 19) {
        // Nineteen digits always fit an unsigned 64-bit number, so the conversion cannot run out
        // of range.
        return sizeColumnText(std::stoull(digits));
    }
    return fitted(rightAligned(digits, kSizeColumnWidth), kSizeColumnWidth);
}

}  // namespace

std::string directoryListLine(const CatalogEntry& entry) {
    return fitted(entry.name, kEntryNameWidth) + "  " + sizeColumn(entry) + "  " +
           fitted(entry.date, kEntryDateWidth) + "  " + fitted(entry.time, kEntryTimeWidth);
}

PickListResult showDirectoryList(Console& console, int top, int left, int itemFg, int frameFg,
                                 int bg, int frameStyle, int visibleRows,
                                 const DiskCatalog& catalog, const std::string& marks) {
    std::vector<std::string> lines;
    std::string excluded;
    // The first empty name ends the list, not entryCount, so the rows must be filled without gaps.
    for (int row = 1; row <= kCatalogRows && !catalog.entries[row].name.empty(); ++row) {
        lines.push_back(directoryListLine(catalog.entries[row]));
        excluded += catalog.entries[row].excluded ? '1' : '0';
    }
    if (lines.empty()) return {0, visibleRows, marks};
    const int n = static_cast<int>(lines.size());
    // With 3 rows and room for 14, the list is 3 lines high.
    if (n < visibleRows) visibleRows = n;
    return pickList(console, top, left, itemFg, frameFg, bg, frameStyle, visibleRows, kListWidth,
                    lines, kListHeading, marks, excluded);
}

}  // namespace qm
