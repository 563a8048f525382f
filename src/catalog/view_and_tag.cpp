/*
 * Shows the catalog for marking and takes the marked rows out of it. viewAndTag works from the
 * marks the list hands back, one character per row, and passes them to removeMarkedEntries only
 * when one of them is "1". The exclusion flags are cleared after that, because the marks already
 * carry them.
 */
#include "catalog/view_and_tag.h"

#include "catalog/directory_list.h"
#include "console/output.h"
#include "console/palette.h"
#include "console/prompts.h"

namespace qm {

namespace {

constexpr int kMarkedForRemoval = '1';
constexpr int kBlinkingLightCyan = colour::lightCyan + colour::blinking;

void refuseWithoutRead(Console& console) {
    errorBuzz(console);
    drawBox(console, 11, 9, 13, 69, 8, 14, 4);
    marqueeWait(console, 12, 0, 14, 4, " You must READ a disk first!   Any key to continue...  ");
}

void clearViewAreas(Console& console) {
    drawBox(console, 7, 1, 9, 80, 0, 6, 2);
    drawBox(console, 16, 1, 16, 80, 0, 6, 2);
    drawBox(console, 24, 1, 25, 80, 0, 6, 2);
}

}  // namespace

// Closes the gaps in one pass, with kept as the last row filled. With three rows and marks "010",
// row 2 is dropped, row 3 moves to row 2, row 3 is blanked and entryCount becomes 2. Rows beyond
// the end of marks count as unmarked.
void removeMarkedEntries(DiskCatalog& catalog, const std::string& marks) {
    const int count = catalog.entryCount;
    int kept = 0;
    for (int row = 1; row <= count; ++row) {
        const bool marked = static_cast<std::size_t>(row) <= marks.size() &&
                            marks[static_cast<std::size_t>(row - 1)] == kMarkedForRemoval;
        if (marked) continue;
        ++kept;
        if (kept != row) catalog.entries[kept] = std::move(catalog.entries[row]);
    }
    // The directory list stops at the first empty name, so the rows left over at the end must be
    // blank.
    for (int row = kept + 1; row <= count; ++row) catalog.entries[row] = CatalogEntry{};
    catalog.entryCount = static_cast<std::int16_t>(kept);
}

void viewAndTag(Console& console, DiskCatalog& catalog, int& choice) {
    // A total of zero bytes stands for no disk read; choice is then left as it was.
    if (catalog.totalBytes == 0) {
        refuseWithoutRead(console);
        return;
    }
    drawBox(console, 7, 14, 9, 68, 6, 15, 4);
    printAt(console, 8, 0, 11, 4, " ** Tag files <SPACEBAR> to EXCLUDE from listing **");
    const PickListResult list = showDirectoryList(console, 9, 16, 14, 15, 4, 6, 14, catalog, "Y");
    // The line the list was closed on is no command of the main menu.
    choice = 0;

    if (list.marks.find(kMarkedForRemoval) != std::string::npos) {
        printAt(console, 8, 0, kBlinkingLightCyan, 4,
                "                    UPDATING                   ");
        // Puts the message on the display before the rows are moved.
        console.display.present(console.screen);
        removeMarkedEntries(catalog, list.marks);
    }
    // The list's marks decide: an exclusion put back and unmarked goes on the labels again.
    for (CatalogEntry& entry : catalog.entries) entry.excluded = false;
    clearViewAreas(console);
}

}  // namespace qm
