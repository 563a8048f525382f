// quillmark-render: shows what a Quillmark printer stream prints, as a PDF or PNG of the labels on
// continuous stock or placed on a label sheet for a laser or inkjet printer.

#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/command_options.h"
#include "render/cairo_output.h"
#include "render/calibration_jobs.h"
#include "render/escp_interpreter.h"
#include "render/job_output.h"
#include "render/label_sheets.h"
#include "render/render_batch.h"
#include "render/render_messages.h"
#include "render/render_options.h"
#include "render/sheet_jobs.h"

namespace {

using namespace qm;

void listSheets() {
    std::cout << "Label sheets (--sheet NAME):\n";
    for (const LabelSheet& sheet : kLabelSheets) {
        std::cout << "  " << sheet.name;
        // Pads the name to 14 columns with at least one blank: a name of 4 characters gets 10, one
        // of 13 or more gets 1.
        std::cout << std::string(14 - std::min<std::size_t>(13, sheet.name.size()), ' ');
        std::cout << "size " << sheet.labelSize << "  " << sheet.title << "\n";
    }
}

std::string readInput(const std::string& path) {
    if (path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RenderError("cannot read " + path);
    }
    // An empty file gives an empty string and no error, since only a read error of the file itself
    // is checked.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw RenderError("cannot read " + path);
    }
    return bytes.str();
}

// The stream as the printer prints it: as a 24-pin printer when asked, or when the stream's own
// line spacing says so. A note says what was taken where the stream leaves it open (or with
// --verbose).
PrintedStream interpretStream(const RenderOptions& options, const std::string& bytes,
                              std::ostream& messages) {
    EscpOptions escp;
    escp.pins = options.twentyFourPin ? PrinterPins::twentyFour : PrinterPins::nine;
    PrintedStream printed = interpretEscp(bytes, escp);
    // With either pin option given, the stream's hint is neither followed nor noted. Otherwise the
    // first pass, made as nine pins, serves to find the hint, and a hint of twenty-four has the
    // same bytes interpreted anew, replacing the first result whole.
    if (!options.twentyFourPin && !options.ninePin) {
        if (!printed.pinsHint || options.verbose)
            messages << kRenderProgram << ": note: " << pinsNote(printed.pinsHint) << "\n";
        if (printed.pinsHint && printed.pinsHint->pins == PrinterPins::twentyFour) {
            escp.pins = PrinterPins::twentyFour;
            printed = interpretEscp(bytes, escp);
        }
    }
    return printed;
}

// Refuses label sets of another size than the sheet's, unless --force places them anyway.
void refuseOtherSizes(const RenderOptions& options, const LabelSheet* sheet,
                      const std::vector<StreamLabelSet>& sets) {
    if (!sheet || options.force) return;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        // A set whose size no rule tells is let through, because its size is only the fallback or
        // that of the set before it. The first set that differs ends the check.
        if (!sets[k].sizeTold || sets[k].size == sheet->labelSize) continue;
        throw UsageError((sets.size() == 1 ? std::string("the stream's labels are ")
                                           : labelSetName(sets, k) + " of the stream is ") +
                         sizeText(sets[k].size) + ", " + std::string(sheet->name) + " takes " +
                         sizeText(sheet->labelSize) + "; --force places them anyway");
    }
}

// The stream cut into labels: each label set at the size its headings show, or every label at
// the size asked for. Where no heading shows it: the sheet's size, else size 1 with a note.
std::vector<CutLabel> cutStream(const RenderOptions& options, const LabelSheet* sheet,
                                const PrintedStream& printed, const std::string& inputName,
                                std::ostream& messages) {
    // The size to fall back on: --size 3 gives 3 whatever the sheet, no --size with a sheet for
    // size 4 gives 4, and neither gives 1.
    const int fallback = options.size != 0 ? options.size : sheet ? sheet->labelSize : 1;
    CutStream cut = cutIntoLabelSets(printed, fallback);
    if (options.size != 0) {
        // The size asked for overrides the headings, so the sheet is compared with it alone, as
        // one made-up set whose size counts as told.
        refuseOtherSizes(options, sheet, {{0, 1, options.size, true}});
    } else {
        refuseOtherSizes(options, sheet, cut.sets);
    }
    // Only the first set can fall back on size 1; a later one without a rule takes the size of the
    // set before it. With a sheet the fallback is the sheet's size, and no note is given.
    if (options.size == 0 && !sheet && !cut.sets.front().sizeTold) {
        messages << kRenderProgram << ": note: no label layout found "
                 << (cut.sets.size() == 1 ? "in " : "at the start of ")
                 << escapedForTerminal(inputName) << "; cutting "
                 << (cut.sets.size() == 1 ? "it" : "its " + labelSetName(cut.sets, 0))
                 << " as size 1 labels (choose with --size)\n";
    }
    for (const std::string& warning : labelSetWarnings(cut.sets, options.size)) {
        messages << kRenderProgram << ": warning: " << warning << "\n";
    }
    // The sets found above then serve only for the warnings: the stream is cut again from its
    // first line, at one pitch throughout.
    if (options.size != 0) return cutIntoLabels(printed, *labelSizeInfo(options.size));
    // A member of a local is not moved by a plain return, so without std::move every label would
    // be copied.
    return std::move(cut.labels);
}

// Needs the labels as well as the printed stream, so it must run after the cutting. The messages
// go where the caller says: standard error for a single job, a buffer for a batch.
void warnOfPrinterCommands(const PrintedStream& printed, const std::vector<CutLabel>& labels,
                           std::ostream& messages) {
    if (printed.unknownBytes > 0 || printed.truncatedCommand) {
        messages << kRenderProgram << ": warning: " << plural(printed.unknownBytes, "byte")
                 << " of printer commands the preview does not show were skipped"
                 << (printed.truncatedCommand ? "; the stream ends inside a command" : "") << "\n";
    }
    for (const std::string& warning : controlByteWarnings(printed.upperControlBytes, labels)) {
        messages << kRenderProgram << ": warning: " << warning << "\n";
    }
    if (!printed.upperControlBytes.empty()) {
        messages << kRenderProgram
                 << ": note: bytes 80h to 9Fh are printer commands until the printer "
                    "gets ESC 6 (027054 in a printer code); the picture shows what they do\n";
    }
}

void writeOnStock(const RenderOptions& options, const std::string& target,
                  const std::vector<CutLabel>& labels) {
    StockOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    // Unless the options say otherwise, the label outlines are drawn on continuous stock.
    output.outline = options.outline.value_or(true);
    output.dotsPerInch = options.dotsPerInch;
    noteResolution(writeStock(labels, output), options.dotsPerInch);
    summaryStream(target) << targetName(target) << ": " << labelsText(labels)
                          << (output.kind == OutputKind::pdf ? ", one page each" : ", one strip")
                          << "\n";
}

// --batch: each set of standard input drawn into its file. A set that cannot be drawn is named
// with the reason and the others are drawn; 1 when any was not.
int drawBatch(const RenderOptions& options) {
    int failed = 0;
    for (int number = 1;; ++number) {
        // Read outside the try on purpose: a bad heading or a short stream leaves no known place
        // to go on from, so its error ends the whole run in main, while files already written
        // stay. A set that fails further down has been read in full, so the next heading is at
        // hand.
        std::optional<BatchLabelSet> set = readBatchLabelSet(std::cin, number);
        if (!set) break;
        // A fresh copy for each set, so that one set's size does not carry over to the next; size
        // 0 leaves it to the headings in the stream.
        RenderOptions each = options;
        each.size = set->size;
        // Notes and warnings are gathered for each set and shown only with --verbose. Those of a
        // failed set are dropped, and only its error is printed.
        std::ostringstream messages;
        try {
            const PrintedStream printed = interpretStream(each, set->stream, messages);
            // A batch has no sheet, so sets of several sizes pass without a size check.
            const std::vector<CutLabel> labels =
                cutStream(each, nullptr, printed, set->output, messages);
            warnOfPrinterCommands(printed, labels, messages);
            writeOnStock(each, set->output, labels);
        } catch (const std::exception& error) {
            std::cerr << kRenderProgram << ": " << escapedForTerminal(set->output) << ": "
                      << escapedForTerminal(error.what()) << "\n";
            ++failed;
            continue;
        }
        if (options.verbose) std::cerr << messages.str();
    }
    return failed == 0 ? 0 : 1;
}

// Returns the exit status. The order decides which option wins: help, version and the sheet list
// answer before anything else is checked, and --batch comes before a sheet is chosen because it
// takes none.
int run(const RenderOptions& options) {
    if (options.help) {
        std::cout << helpText();
        return 0;
    }
    if (options.version) {
        std::cout << versionText(kRenderProgram);
        return 0;
    }
    if (options.listSheets) {
        listSheets();
        return 0;
    }
    if (options.batch) {
        if (!options.sheetName.empty() || !options.input.empty() || !options.output.empty()) {
            throw UsageError(
                "--batch reads its label sets from standard input and draws them on "
                "continuous stock: no input, -o or --sheet with it");
        }
        return drawBatch(options);
    }
    // Null stands for continuous stock in the steps below.
    const LabelSheet* sheet = chosenSheet(options);
    if (options.next) {
        return showOrSetNext(options, *sheet);
    }
    if (options.calibrate) {
        return writeCalibrationPage(options, *sheet);
    }
    // Without an input, storing a calibration is the one job left to do; anything else is a usage
    // error.
    if (options.input.empty()) {
        if (options.saveCalibration) {
            return saveCalibrationOnly(options, *sheet);
        }
        throw UsageError("give an input stream (- for standard input)");
    }
    const std::string target = chosenOutput(options);
    // Refuses a file of another kind before the input is read.
    if (outputKindOf(target) == OutputKind::svg && sheet) {
        throw UsageError("label sheets are written as PDF or PNG; SVG is for continuous stock");
    }
    const PrintedStream printed = interpretStream(options, readInput(options.input), std::cerr);
    const std::vector<CutLabel> labels =
        cutStream(options, sheet, printed, options.input, std::cerr);
    warnOfPrinterCommands(printed, labels, std::cerr);

    // Even a stream that prints nothing is cut into one label, which would use up a position on
    // the sheet, so the job ends here with success. On continuous stock that empty label is drawn.
    if (sheet && printed.lines.empty()) {
        summaryStream(target) << kRenderProgram << ": nothing is printed in "
                              << escapedForTerminal(options.input) << "; no label of "
                              << sheet->name << " is used\n";
        return 0;
    }
    if (sheet) {
        writeOnSheets(options, target, *sheet, labels);
    } else {
        writeOnStock(options, target, labels);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes the write fail with its error instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The arguments are parsed inside the try, so their errors reach these handlers too. Status 2
    // stands for a UsageError, including labels of the wrong size for the sheet, and 1 for other
    // failures, as when a batch could not draw every set.
    try {
        return run(parseArguments(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << kRenderProgram << ": " << escapedForTerminal(error.what())
                  << "; try 'quillmark-render --help'\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << kRenderProgram << ": " << escapedForTerminal(error.what()) << "\n";
        return 1;
    }
}
