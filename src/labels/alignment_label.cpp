/*
 * Works out which lines and columns of a label get printed, and prints a test label that frames
 * this area. printedArea combines three tables for a label size into line numbers counted from 1
 * at the top of the label. printTestLabel builds the whole label from that result as one byte
 * string, printer codes first, and sends it to the printer channel in a single write.
 */
#include "labels/alignment_label.h"

#include <string_view>

#include "labels/label_geometry.h"
#include "labels/label_sizes.h"

namespace qm {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

int gapLines(const LabelGap& gap) {
    return gap.blanksBefore + (gap.topBanner ? 1 : 0) + gap.blanksAfter;
}

// The text must fit in width. An odd blank goes to the right: 3 characters in 10 get 3 blanks
// before and 4 after.
std::string centred(const std::string& text, int width) {
    const int left = (width - static_cast<int>(text.size())) / 2;
    std::string line(static_cast<std::size_t>(width), ' ');
    line.replace(static_cast<std::size_t>(left), text.size(), text);
    return line;
}

}  // namespace

// Empty when one of the three tables lacks the size. For example, one blank, a banner and one
// blank on top, 20 body lines, two-line entries and 3 blanks after the footer give top 3,
// firstLine 2, lastLine 27 and linesPerLabel 29.
std::optional<PrintedArea> printedArea(LabelSize size) {
    const LabelGeometry* g = labelGeometry(size);
    const FileLayout* twoLine = fileLayout(size, 4);
    const LabelSizeInfo* stock = labelSizeInfo(size);
    if (!g || !twoLine || !stock) return std::nullopt;
    PrintedArea area;
    const int top = gapLines(g->firstLabelTop);
    // The top block's banner, or the totals line.
    area.firstLine = g->firstLabelTop.topBanner ? g->firstLabelTop.blanksBefore + 1 : top + 1;
    // Two heading lines and the rule, then the body; a two-line entry may end one line below it.
    area.lastLine = top + 3 + g->bodyLines + (twoLine->linesPerFile - 1);
    // The last body line is the footer banner's, followed by its blank lines.
    area.linesPerLabel = top + 3 + g->bodyLines + g->blanksAfterFooter;
    area.columns = stock->ruleLength;
    return area;
}

void printTestLabel(Program& program) {
    const ProgramSettings& s = program.settings;
    // Requires a label size that printedArea has an entry for, as the result is used directly.
    const PrintedArea area = *printedArea(s.labelSize);
    const PrinterCodes& codes = s.printerCodes;
    const int inner = area.columns - 2;
    const std::string frame = "+" + std::string(static_cast<std::size_t>(inner), '-') + "+";
    const std::string captions[] = {
        "Quillmark test label",
        "size " + std::to_string(s.labelSize) + ": " + std::to_string(area.linesPerLabel) +
            " lines, " + std::to_string(area.columns) + " columns",
        "marks: first and last line and column",
    };
    const int captionCount = static_cast<int>(std::size(captions));
    const int firstCaption =
        area.firstLine + (area.lastLine - area.firstLine + 1 - captionCount) / 2;
    std::string bytes = codes.lineSet.bytes + codes.subscript.bytes + codes.condensed.bytes;
    for (int line = 1; line <= area.linesPerLabel; ++line) {
        if (line == area.firstLine || line == area.lastLine) {
            bytes += frame;
        } else if (line > area.firstLine && line < area.lastLine) {
            const int caption = line - firstCaption;
            const std::string middle = caption >= 0 && caption < captionCount
                                           ? centred(captions[caption], inner)
                                           : std::string(static_cast<std::size_t>(inner), ' ');
            bytes += "|" + middle + "|";
        }
        // Lines outside the frame still get their line end, so the paper advances by the full
        // linesPerLabel.
        bytes += kLineEnd;
    }
    program.printerChannel->write(bytes);
}

}  // namespace qm
