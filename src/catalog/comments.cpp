/*
 * Edits comment texts in place on the console, in the catalog's entries or in the five disk lines.
 * editComments picks the path: format 4 asks through a menu, and the other formats go straight to
 * the disk lines. A disk line is cut to the label's width, edited, then handed to centreComment,
 * so a typed "^" has become leading blanks before the next line is asked for.
 */
#include "catalog/comments.h"

#include <algorithm>

#include "base/text.h"
#include "console/line_editor.h"
#include "console/menu_bar.h"
#include "console/output.h"

namespace qm {

namespace {

constexpr int kNameComment = 4;
constexpr int kFileCommentWidth = 38;

void editFileComments(Console& console, DiskCatalog& catalog) {
    // Row 0 is unused and the array ends at row 255, so the count is held in range before it
    // bounds an index.
    const int count = std::clamp<int>(catalog.entryCount, 0, kCatalogRows);
    for (int row = 1; row <= count; ++row) {
        CatalogEntry& entry = catalog.entries[static_cast<std::size_t>(row)];
        if (entry.excluded) continue;  // on no label
        const std::string title = withoutTrailingBlanks(entry.name) + "  " +
                                  withoutTrailingBlanks(entry.sizeText) + "  *=Abort";
        drawBox(console, 11, 20, 13, 61, 8, 14, 1, title);
        if (entry.comment.size() > kFileCommentWidth) entry.comment.resize(kFileCommentWidth);
        editLine(console, 12, 22, -kFileCommentWidth, 14, 1, "", entry.comment);
        // The star ends the walk and is not kept as a comment; comments entered for earlier rows
        // stay.
        if (entry.comment == "*") {
            entry.comment.clear();
            return;
        }
    }
}

void editDiskComments(Console& console, LabelSize size, DiskComments& comments) {
    for (int p = 1; p <= 5; ++p) {
        const int width = diskCommentWidth(size);
        std::string& line = comments.lines[static_cast<std::size_t>(p - 1)];
        if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(width));
        editLine(console, p + 17, 20, -width, 1, 7, "", line);
        centreComment(line, width);
    }
}

}  // namespace

void editComments(Console& console, const ProgramSettings& settings, DiskCatalog& catalog,
                  DiskComments& comments) {
    if (settings.labelFormat == kNameComment) {
        const int choice =
            runMenuBar(console, "   File   Disk   ", 12, 15, 14,
                       {"Add comment to files", "Add comments for disk"}, "Comments");
        // Any choice other than 1 or 2 leaves without an edit.
        if (choice == 1) editFileComments(console, catalog);
        if (choice == 2) editDiskComments(console, settings.labelSize, comments);
        return;
    }
    editDiskComments(console, settings.labelSize, comments);
}

int diskCommentWidth(LabelSize size) { return size > 2 ? 42 : 54; }

void centreComment(std::string& line, int width) {
    if (line.empty() || line[0] != '^') return;
    const int length = static_cast<int>(line.size());
    // The length still counts the "^": "^AB" in 42 gives (42 - 3) / 2 = 19.5, so 20 blanks, and
    // "^ABCD" gives 18.5, so 18.
    const int blanks = std::max(0, roundHalfEven((width - length) / 2.0));
    line = std::string(static_cast<std::size_t>(blanks), ' ') +
           line.substr(1, static_cast<std::size_t>(std::max(0, width)));
}

}  // namespace qm
