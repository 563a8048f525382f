/*
 * Draws the screen that stands behind the main menu: the status box, the comments panel, a notice
 * row and the banner. showStatusScreen brings the label count up to date, prints the fields at
 * fixed places over the box and finishes with showCommentsPanel, which can also be called alone to
 * redraw the lower part. Besides reading the session it writes to it, since the last valid size
 * and format texts are remembered in Program.
 */
#include "shell/status_screen.h"

#include "base/banners.h"
#include "console/output.h"
#include "console/palette.h"
#include "labels/label_layout.h"
#include "labels/label_sizes.h"

namespace qm {

namespace {

constexpr int kStatusForeground = colour::red;
constexpr int kStatusBackground = colour::lightGrey;
constexpr int kCommentsForeground = colour::white;
constexpr int kCommentsBackground = colour::blue;
constexpr int kBottomForeground = colour::yellow;
constexpr int kBottomBackground = colour::green;
constexpr int kNoticeForeground = colour::white;
constexpr char kSeparator = '\xDD';  // left half block

std::string plainNumber(long long n) { return std::to_string(n); }
// Keeps a place for the sign, so digits line up: 5 gives " 5" and -5 gives "-5".
std::string signedNumber(long long n) { return (n < 0 ? "" : " ") + std::to_string(n); }

// While the catalog holds a disk whose root directory has more entries than the catalog has
// rows, the screen says so (when no other notice is due).
std::string catalogRoomNotice(const DiskCatalog& catalog) {
    // A disk that fills the rows exactly has lost nothing and gets no notice.
    if (catalog.entriesFound <= kCatalogRows) return {};
    return "This disk holds " + std::to_string(catalog.entriesFound) +
           " entries; the catalog keeps the first " + std::to_string(kCatalogRows) + ".";
}

void status(Program& program, int row, int column, const std::string& text) {
    printAt(program.console, row, column, kStatusForeground, kStatusBackground, text);
}

}  // namespace

void showStatusScreen(Program& program) {
    const ProgramSettings& settings = program.settings;
    const DiskCatalog& catalog = program.catalog;
    // Has to come before the "# Labels" field is printed from program.labelCount.
    computeLabelCount(program);

    drawBox(program.console, 10, 3, 15, 78, 2, kStatusForeground, kStatusBackground,
            " Current Status ");
    // Row 15 is the box's bottom edge, so the name is written over the frame and must follow
    // drawBox.
    status(program, 15, 61, " " + settings.configFileName + " ");
    status(program, 11, 5, "   Drive: " + settings.drive);
    status(program, 12, 5, "  Volume: " + catalog.volumeName);
    status(program, 13, 5, "# Copies: " + plainNumber(settings.copies));
    status(program, 14, 5, "Ptr Port: " + plainNumber(settings.printerPort));
    status(program, 14, 24, "# Labels: " + plainNumber(program.labelCount));
    status(program, 12, 38, std::string(1, kSeparator));
    status(program, 13, 38, std::string(1, kSeparator));
    status(program, 11, 43, " # Files:" + signedNumber(catalog.filesRead));
    status(program, 12, 43, "Selected:" + signedNumber(selectedCount(catalog)));
    status(program, 11, 59, "   Free:" + signedNumber(catalog.freeBytes));
    status(program, 12, 59, "  Total:" + signedNumber(catalog.totalBytes));

    // A size or format out of range (a hand-edited file) keeps the text of the last valid one.
    if (const LabelSizeInfo* size = labelSizeInfo(settings.labelSize)) {
        program.lastSizeText = size->inchText;
    }
    // An empty name stands for an unknown format. The remembered text is then left alone, just as
    // a null size record leaves the size text above.
    if (const std::string_view format = labelFormatName(settings.labelFormat); !format.empty()) {
        program.lastFormatText = format;
    }
    status(program, 13, 46, " Label Size: " + program.lastSizeText);
    status(program, 14, 45, "Label Format: " + program.lastFormatText);

    showCommentsPanel(program);
}

void showCommentsPanel(Program& program) {
    Console& console = program.console;
    drawBox(console, 17, 3, 23, 78, 2, kCommentsForeground, kCommentsBackground, " Comments ");
    // Comments 1 to 5 come from indices 0 to 4 and go to rows 18 to 22, inside the frame at 17 and
    // 23. The number carries its sign blank, so the label reads "Comment # 1: ".
    for (int c = 1; c <= 5; ++c) {
        const std::string& line = program.diskComments.lines[c - 1];
        printAt(console, 17 + c, 7, kCommentsForeground, kCommentsBackground,
                "Comment #" + signedNumber(c) + ": " + (line.empty() ? "** NONE **" : line));
    }
    // Blanked on every call, so that a shorter notice, or none, leaves nothing of a longer one
    // behind.
    printAt(console, 24, 0, kBottomForeground, kBottomBackground, std::string(78, ' '));
    // A notice set by the program goes first; the one about catalog room returns once that is
    // cleared, for as long as the disk stays in the catalog.
    const std::string notice =
        !program.statusNotice.empty() ? program.statusNotice : catalogRoomNotice(program.catalog);
    if (!notice.empty()) printAt(console, 24, 0, kNoticeForeground, kBottomBackground, notice);
    printAt(console, 25, 0, kBottomForeground, kBottomBackground, kWideBanner);
}

}  // namespace qm
