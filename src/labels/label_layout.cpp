/*
 * A label set is laid out as one stream of text and printer codes, collected a line at a time and
 * handed to the sink. The heading, comments, file lines and footer must run in that order, because
 * they share the count of body lines used so far, and a full label is closed and the next one
 * headed from within the file lines. The number of labels is worked out beforehand by arithmetic,
 * since continuation headings print it, so that formula and the printing steps have to change
 * together.
 */
#include "labels/label_layout.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "labels/label_geometry.h"
#include "labels/label_sizes.h"
#include "labels/label_template.h"

namespace qm {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Bytes for the printer, passed to the sink a line at a time.
class PrinterLines {
public:
    // Keeps a reference, so the sink must outlive this object.
    explicit PrinterLines(const ByteSink& sink) : sink_(sink) {}
    // Nothing reaches the sink until the line ends, so codes sent after one line travel with the
    // next.
    void send(std::string_view bytes) { pending_ += bytes; }
    // A zero or negative count adds nothing; without the test a negative one would become a huge
    // size in the cast.
    void sendBlanks(int count) {
        if (count > 0) pending_.append(static_cast<std::size_t>(count), ' ');
    }
    void endLine() {
        pending_ += kLineEnd;
        flush();
    }
    void printLine(std::string_view text) {
        send(text);
        endLine();
    }
    void blankLines(int count) {
        for (int i = 0; i < count; ++i) endLine();
    }
    // The sink sees a view of the buffer that is cleared right after, so it must use or copy the
    // bytes during the call.
    void flush() {
        if (pending_.empty()) return;
        sink_(pending_);
        pending_.clear();
    }
    std::string& buffer() { return pending_; }

private:
    const ByteSink& sink_;
    std::string pending_;
};

// Text read from a disk (names, the volume label) as the printer gets it: a control byte of a
// damaged directory entry would feed lines or start a printer command, so it prints as "?".
// Clean text, nearly all of it, is passed on as it is.
std::string_view printableDiskText(std::string_view text, std::string& scratch) {
    // The result points into either text or scratch, so both must stay alive and unchanged while
    // it is used.
    if (!holdsControlByte(text)) return text;
    scratch.assign(text);
    std::replace_if(scratch.begin(), scratch.end(), isControlByte, '?');
    return scratch;
}

// Lays out one copy and is then done with: labelNumber and lineCount are not reset for a second
// one. labelCount must be set before the file lines, whose label breaks print it.
struct LabelPrinter {
    const LabelJob& job;
    const LabelSizeInfo& size;
    const LabelGeometry& geometry;
    const FileLayout& layout;
    const PrinterCodes& codes;
    PrinterLines out;
    int labelCount = 0;
    int labelNumber = 1;  // the label being laid out
    int lineCount = 0;    // body lines on it so far

    void gap(const LabelGap& g) {
        out.blankLines(g.blanksBefore);
        if (g.topBanner) out.printLine(kTopBanner);
        out.blankLines(g.blanksAfter);
    }

    // Step 5 and 6 of the heading: the volume name in expanded print, then the rule.
    void volumePartAndRule(int fieldWidth) {
        // The name is right-aligned on the line the caller has begun: "BACKUP" in a field of 13
        // gets 7 blanks before it, and a longer name loses its end. Cutting first keeps the blank
        // count from going negative.
        const std::string& volume = job.catalog.volumeName;
        const std::size_t shown = std::min(volume.size(), static_cast<std::size_t>(fieldWidth));
        out.send(codes.subscriptOff.bytes);
        out.send(codes.expand.bytes);
        out.sendBlanks(fieldWidth - static_cast<int>(shown));
        std::string scratch;
        out.send(printableDiskText(std::string_view(volume).substr(0, shown), scratch));
        out.send(codes.expandOff.bytes);
        out.endLine();
        out.printLine(std::string(static_cast<std::size_t>(size.ruleLength), '-'));
    }

    // Restores the subscript that the volume part switched off and ends the heading's bold, so the
    // body starts in plain subscript print.
    void closeHeading() {
        out.send(codes.expandOff.bytes);
        out.send(codes.subscript.bytes);
        out.send(codes.boldOff.bytes);
    }

    void firstHeading() {
        const DiskCatalog& catalog = job.catalog;
        out.send(codes.lineSet.bytes);
        out.send(codes.subscript.bytes);
        out.send(codes.condensed.bytes);
        out.send(codes.bold.bytes);
        gap(geometry.firstLabelTop);
        // The template value only views this string, so it needs a name that lives until the line
        // is appended.
        const std::string date =
            geometry.narrowHeading ? shortDate(catalog.readDate) : catalog.readDate;
        appendTemplate(out.buffer(), geometry.totalsLine1, {date, catalog.freeBytes});
        out.endLine();
        appendTemplate(out.buffer(), geometry.totalsLine2, {catalog.filesRead, catalog.totalBytes});
        out.sendBlanks(geometry.blanksBeforeVolume);
        volumePartAndRule(geometry.volumeFieldFirst);
        closeHeading();
    }

    // Skips empty lines just as labelCountOf does; a difference would make the announced count
    // wrong. Padding to the full width lines up the closing stars with the rule: on size 1, 2 + 54
    // + 3 = 59.
    void commentLines() {
        for (const std::string& line : job.comments.lines) {
            if (line.empty()) continue;
            out.send(codes.bold.bytes);
            out.send(geometry.commentPrefix);
            out.send(fitTextField(line, geometry.commentWidth));
            out.send(geometry.commentSuffix);
            out.send(codes.boldOff.bytes);
            out.endLine();
            ++lineCount;
        }
    }

    // The rows that go on the labels, in their order: the catalog's, less those excluded.
    std::vector<const CatalogEntry*> labelRows() const {
        // Entries are numbered from 1, so the loop runs up to and including count, which is capped
        // at kCatalogRows. The pointers refer into the catalog, which must not change while they
        // are in use.
        std::vector<const CatalogEntry*> rows;
        const int count = std::min<int>(job.catalog.entryCount, kCatalogRows);
        for (int row = 1; row <= count; ++row) {
            const CatalogEntry& entry = job.catalog.entries[static_cast<std::size_t>(row)];
            if (!entry.excluded) rows.push_back(&entry);
        }
        return rows;
    }

    // The values hold views, so date and scratch are declared outside the loop to last until the
    // template is appended. Unused places stay empty text, and the pattern takes as many values as
    // it has fields.
    void appendFile(const FileLineTemplate& line, const CatalogEntry& entry) {
        std::string date;
        std::string scratch;
        const std::string_view name = printableDiskText(entry.name, scratch);
        TemplateValue values[3] = {"", "", ""};
        for (int i = 0; i < line.fieldCount; ++i) {
            switch (line.fields[static_cast<std::size_t>(i)]) {
            case FileField::name: values[i] = name; break;
            case FileField::size: values[i] = entry.sizeText; break;
            case FileField::date:
                date = shortDate(entry.date);
                values[i] = date;
                break;
            case FileField::comment: values[i] = entry.comment; break;
            }
        }
        appendTemplate(out.buffer(), line.pattern, {values[0], values[1], values[2]});
    }

    // Files run across the line before going down: five rows at two a line start lines at rows 0,
    // 2 and 4, the last with one file. Fullness is tested after a whole entry, so a two-line entry
    // is never split between labels.
    void fileLines() {
        const std::vector<const CatalogEntry*> rows = labelRows();
        const auto perLine = static_cast<std::size_t>(layout.filesPerLine);
        for (std::size_t first = 0; first < rows.size(); first += perLine) {
            out.send(layout.linePrefix);
            for (std::size_t at = first; at < first + perLine; ++at) {
                // A place past the last row prints nothing.
                if (at > first && (at >= rows.size() || rows[at]->name.empty())) continue;
                appendFile(layout.first, *rows[at]);
            }
            out.endLine();
            if (layout.linesPerFile == 2) {
                // Taking just the first row is enough because the two-line layouts have one file
                // per line.
                appendFile(layout.second, *rows[first]);
                out.endLine();
            }
            lineCount += layout.linesPerFile;
            breakLabelIfFull();
        }
    }

    // Also runs after the last file: if that fills the label, a further one is started that
    // carries just the footer.
    void breakLabelIfFull() {
        if (lineCount < geometry.bodyLines) return;
        ++labelNumber;
        // A two-line entry completed on the last body line made the label one line longer than
        // its pitch: one blank line fewer here starts the next label where it belongs.
        LabelGap g = geometry.labelBreak;
        // On size 3, one comment and eleven two-line entries make 23 lines against 22, so the 5
        // blanks become 4.
        g.blanksBefore -= lineCount - geometry.bodyLines;
        gap(g);
        out.send(codes.subscript.bytes);
        out.send(codes.condensed.bytes);
        out.send(codes.bold.bytes);
        // The leading blank separates the number from the heading text, giving "Label: 2 of 3".
        const std::string labelText =
            " " + std::to_string(labelNumber) + " of " + std::to_string(labelCount);
        appendTemplate(out.buffer(), geometry.continuationHeading, {labelText});
        out.sendBlanks(geometry.blanksBeforeVolume);
        volumePartAndRule(geometry.volumeFieldContinuation);
        closeHeading();
        lineCount = 0;
    }

    void footer() {
        for (int line = lineCount + 2; line <= geometry.bodyLines; ++line) out.endLine();
        const std::string_view banner = geometry.footerBanner;
        out.send(codes.bold.bytes);
        // Dividing by 2.0 keeps the half for the rounding: the one-blank banner of size 3 gives 45
        // / 2 = 22.5, which becomes 22.
        out.sendBlanks(
            roundHalfEven((geometry.footerCentringWidth - static_cast<int>(banner.size())) / 2.0));
        out.send(banner);
        out.send(codes.boldOff.bytes);
        out.endLine();
        // These blanks complete the pitch, so the next copy starts on a new label: on size 1, 3
        // heading lines + 8 body lines + 1 = 12.
        out.blankLines(geometry.blanksAfterFooter);
    }
};

}  // namespace

// A date under eight characters is returned whole, and one of exactly eight comes out unchanged.
std::string shortDate(const std::string& date) {
    if (date.size() < 8) return date;
    return date.substr(0, 6) + date.substr(date.size() - 2);
}

// The job refers to the program's catalog, comments and codes without copying them, so it must not
// outlive the program and sees later changes to them.
LabelJob labelJobOf(const Program& program) {
    const ProgramSettings& settings = program.settings;
    return {program.catalog, program.diskComments, settings.labelFormat, settings.labelSize,
            settings.printerCodes};
}

int labelCountOf(const LabelJob& job) {
    const LabelGeometry* geometry = labelGeometry(job.labelSize);
    const FileLayout* layout = fileLayout(job.labelSize, job.labelFormat);
    if (!geometry || !layout) return 0;
    const auto& lines = job.comments.lines;
    const int comments = static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& line) { return !line.empty(); }));
    const int entries = selectedCount(job.catalog);
    // Rounds up to whole lines: 5 entries at two a line take (5 + 1) / 2 = 3.
    const int fileLineCount =
        (entries + layout->filesPerLine - 1) / layout->filesPerLine * layout->linesPerFile;
    // The added 1 is the footer's line. On size 1, one comment and 7 file lines make 9, so (9 + 7)
    // / 8 = 2 labels, matching the break after a full label.
    const int bodyLines = comments + fileLineCount + 1;
    return (bodyLines + geometry->bodyLines - 1) / geometry->bodyLines;
}

void computeLabelCount(Program& program) { program.labelCount = labelCountOf(labelJobOf(program)); }

int printLabelSet(const LabelJob& job, const ByteSink& sink) {
    const LabelSizeInfo* size = labelSizeInfo(job.labelSize);
    const LabelGeometry* geometry = labelGeometry(job.labelSize);
    const FileLayout* layout = fileLayout(job.labelSize, job.labelFormat);
    if (!size || !geometry || !layout) return 0;
    LabelPrinter printer{job, *size, *geometry, *layout, job.codes, PrinterLines(sink)};
    printer.labelCount = labelCountOf(job);
    printer.firstHeading();
    printer.commentLines();
    printer.fileLines();
    printer.footer();
    printer.out.flush();
    return printer.labelNumber;
}

std::string labelSetBytes(const LabelJob& job) {
    std::string bytes;
    printLabelSet(job, [&bytes](std::string_view line) { bytes += line; });
    return bytes;
}

// A cut never empties a line, so a label count computed before it still holds.
void cutDiskComments(DiskComments& comments, int labelSize) {
    const LabelGeometry* geometry = labelGeometry(labelSize);
    if (!geometry || !geometry->cutStoredComments) return;
    const auto width = static_cast<std::size_t>(geometry->commentWidth);
    for (std::string& line : comments.lines) {
        if (line.size() > width) line.resize(width);
    }
}

}  // namespace qm
