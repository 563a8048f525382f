// quillmark-render: shows what a Quillmark printer stream prints, as a PDF or PNG of the labels on
// continuous stock or placed on a label sheet for a laser or inkjet printer.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/command_options.h"
#include "render/cairo_output.h"
#include "render/escp_interpreter.h"
#include "render/label_sheets.h"
#include "render/output_target.h"
#include "render/render_batch.h"
#include "render/render_messages.h"
#include "render/sheet_state.h"

namespace {

using namespace qm;

constexpr std::string_view kProgram = "quillmark-render";

constexpr std::string_view kUsage =
    "Usage: quillmark-render [OPTION]... INPUT.PRN|- [-o OUTPUT|-|'|COMMAND']\n"
    "  or:  quillmark-render --batch [OPTION]... < SETS\n"
    "  or:  quillmark-render --sheet NAME --calibrate [OPTION]... [-o OUTPUT.pdf]\n"
    "  or:  quillmark-render --sheet NAME --next[=N]\n"
    "  or:  quillmark-render --sheet NAME --offset X,Y [--scale S] --save-calibration\n"
    "Shows what a Quillmark printer stream prints: the labels on continuous stock,\n"
    "one PDF page per label or one PNG or SVG strip, or placed on a label sheet for a\n"
    "laser or inkjet printer, in OUTPUT.pdf, OUTPUT.png or OUTPUT.svg, on standard\n"
    "output or handed to a print command. Without -o the PDF goes to standard output\n"
    "when that is no terminal, so that the program can stand in a print command:\n"
    "  QM4_LPT1='|quillmark-render --sheet avery-5196 --continue - | lp -d LASER'\n";

constexpr std::string_view kNotes =
    "With --batch standard input holds many label sets, each after a line\n"
    "'SIZE LENGTH OUTPUT' (SIZE 1 to 4, or 0 to find it from the stream; LENGTH, the\n"
    "bytes of the stream that follow; OUTPUT, a file in this folder), each written in\n"
    "its turn; a set that cannot be drawn is named and the others are drawn.\n"
    "Print a sheet PDF at 100% scale: lp -o print-scaling=none labels.pdf\n"
    "The next positions and the calibrations are kept in $XDG_STATE_HOME/quillmark\n"
    "(~/.local/state/quillmark when it is not set).\n";

struct Options {
    std::string input;
    std::string output;
    int size = 0;
    bool twentyFourPin = false;
    bool ninePin = false;
    bool force = false;
    std::string sheetName;
    std::optional<std::string> offset;
    std::optional<std::string> scale;
    std::optional<int> first;
    bool continueSheet = false;
    bool next = false;
    std::string nextValue;  // --next=N; empty: show where the sheet stands
    bool calibrate = false;
    bool saveCalibration = false;
    std::optional<bool> outline;
    double dotsPerInch = 200;
    bool verbose = false;
    bool batch = false;
    bool listSheets = false;
    bool help = false;
    bool version = false;
};

bool parseInt(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "label size: 1 (3 1/2 x 15/16), ..., 4 (2 3/4 x 2); found from the stream when not given"
std::string sizeHelp() {
    std::vector<std::string> pieces{"label", "size:"};
    for (const LabelSizeInfo& info : kLabelSizes) {
        const bool last = info.size == kLabelSizes.back().size;
        pieces.push_back(std::to_string(info.size) + " (" + std::string(info.inchText) + ")" +
                         (last ? ";" : ","));
    }
    for (const char* word : {"found", "from", "the", "stream", "when", "not", "given"}) {
        pieces.emplace_back(word);
    }
    return wrappedHelp(pieces);
}

// The actions of the options whose values are checked before they are kept.
OptionAction sizeAction(Options& options) {
    return [&options](std::string_view, const std::string& text) {
        if (!parseInt(text, options.size) || !labelSizeInfo(options.size)) {
            throw UsageError("--size takes 1, 2, 3 or 4, not \"" + text + "\"");
        }
    };
}

OptionAction firstAction(Options& options) {
    return [&options](std::string_view, const std::string& text) {
        int n = 0;
        if (!parseInt(text, n) || n < 1) {
            throw UsageError("--first takes a label position from 1 on, not \"" + text + "\"");
        }
        options.first = n;
    };
}

OptionAction dpiAction(Options& options) {
    return [&options](std::string_view, const std::string& text) {
        int n = 0;
        if (!parseInt(text, n) || n < 50 || n > 1200) {
            throw UsageError("--dpi takes 50 to 1200, not \"" + text + "\"");
        }
        options.dotsPerInch = n;
    };
}

OptionAction outlineAction(Options& options, bool on) {
    return [&options, on](std::string_view, const std::string&) { options.outline = on; };
}

// The options of label sheets, one line each; the actions write into options.
std::vector<CommandOption> sheetOptions(Options& options) {
    auto sheet = [&options](std::string_view, const std::string& name) {
        options.sheetName = name;
        options.listSheets = name == "list";
    };
    auto offset = [&options](std::string_view, const std::string& text) { options.offset = text; };
    auto scale = [&options](std::string_view, const std::string& text) { options.scale = text; };
    auto next = [&options](std::string_view, const std::string& text) {
        options.next = true;
        options.nextValue = text;
    };
    return {
        {"sheet", 0, "NAME",
         "place the labels on a label sheet; --sheet list\n"
         "shows the sheets",
         sheet},
        {"offset", 0, "X,Y",
         "move the print on the sheet right and down, in\n"
         "inches or with mm (0.03,-0.05 or 1mm,-1.5mm)",
         offset},
        {"scale", 0, "S[,S]",
         "scale the print on the sheet (1.01 or 101%, or\n"
         "across,down) for a printer that shrinks or\n"
         "stretches the page",
         scale},
        {"force", 0, "", "place labels on a sheet made for another size", storeFlag(options.force)},
        {"first", 0, "N", "start at label N of the first sheet", firstAction(options)},
        {"continue", 0, "",
         "start where the last job on this kind of sheet\n"
         "ended and keep where this one ends; a job that\n"
         "does not fit goes on to a new sheet",
         storeFlag(options.continueSheet)},
        {"next", 0, "[N]",
         "with no input: set the next label position of the\n"
         "sheet kind (1 for a fresh sheet); without N, say\n"
         "where it stands",
         next},
        {"calibrate", 0, "",
         "write the sheet's calibration page: every label's\n"
         "outline, rulers in mm and inches across its edges",
         storeFlag(options.calibrate)},
        {"save-calibration", 0, "",
         "keep --offset and --scale for this kind of sheet;\n"
         "later jobs on it use them",
         storeFlag(options.saveCalibration)},
    };
}

// Every option of quillmark-render, one line each, in the order --help lists them.
std::vector<CommandOption> renderOptions(Options& options) {
    std::vector<CommandOption> table = {
        {"output", 'o', "FILE",
         "the PDF, PNG or SVG file to write (its ending\n"
         "chooses; SVG for continuous stock only);\n"
         "- for standard output, '|COMMAND' to hand the PDF\n"
         "to a command",
         storeText(options.output)},
        {"size", 0, "N", sizeHelp(), sizeAction(options)},
        {"24pin", 0, "",
         "ESC 3 n sets n/180 inch line spacing, as on 24-pin\n"
         "printers",
         storeFlag(options.twentyFourPin)},
        {"9pin", 0, "",
         "ESC 3 n sets n/216 inch line spacing, as on 9-pin\n"
         "printers; without either, the stream's line\n"
         "spacing tells",
         storeFlag(options.ninePin)},
    };
    for (CommandOption& option : sheetOptions(options)) table.push_back(std::move(option));
    table.push_back({"outline", 0, "",
                     "draw the labels' edges on sheets too (a test print\n"
                     "on plain paper)",
                     outlineAction(options, true)});
    table.push_back({"no-outline", 0, "", "leave out the label edges on continuous stock",
                     outlineAction(options, false)});
    table.push_back(
        {"dpi", 0, "N", "PNG resolution, 50 to 1200 dots per inch (200)", dpiAction(options)});
    table.push_back({"verbose", 0, "",
                     "also say which printer kind the stream was read\n"
                     "for when its line spacing tells; with --batch,\n"
                     "the notes and warnings of each set",
                     storeFlag(options.verbose)});
    table.push_back({"batch", 0, "",
                     "draw many label sets of standard input, each\n"
                     "into its own file (see below)",
                     storeFlag(options.batch)});
    return table;
}

std::string helpText() {
    Options unused;
    return std::string(kUsage) + "\n" + optionHelp(renderOptions(unused)) + "\n" +
           std::string(kNotes) + "\n" + bugReportText();
}

Options parseArguments(int argc, char** argv) {
    Options options;
    const std::vector<CommandOption> table = renderOptions(options);
    const ParsedOptions parsed =
        parseOptions(table, std::vector<std::string>(argv + 1, argv + argc));
    options.help = parsed.help;
    options.version = parsed.version;
    if (parsed.operands.size() > 1 && !parsed.help && !parsed.version) {
        throw UsageError("one input stream only (also got \"" + parsed.operands[1] + "\")");
    }
    if (!parsed.operands.empty()) options.input = parsed.operands[0];
    return options;
}

void listSheets() {
    std::cout << "Label sheets (--sheet NAME):\n";
    for (const LabelSheet& sheet : kLabelSheets) {
        std::cout << "  " << sheet.name;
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
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw RenderError("cannot read " + path);
    }
    return bytes.str();
}

OutputKind outputKind(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.ends_with(".pdf")) {
        return OutputKind::pdf;
    }
    if (lower.ends_with(".png")) {
        return OutputKind::png;
    }
    if (lower.ends_with(".svg")) {
        return OutputKind::svg;
    }
    throw UsageError("the output must end in .pdf, .png or .svg: " + path);
}

void parseOffset(const std::string& text, double& x, double& y) {
    auto comma = text.find(',');
    if (comma == std::string::npos || !parseLength(std::string_view(text).substr(0, comma), x) ||
        !parseLength(std::string_view(text).substr(comma + 1), y)) {
        throw UsageError("--offset takes X,Y (inches, or with mm), not \"" + text + "\"");
    }
    if (std::abs(x) > 2 || std::abs(y) > 2) {
        throw UsageError("--offset moves at most 2 inches each way: " + text);
    }
}

std::string percent(double scale) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", scale * 100);
    return text;
}

std::string plural(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void noteResolution(double drawnAt, double asked) {
    if (drawnAt > 0 && drawnAt < asked) {
        std::cerr << kProgram << ": note: the strip is too long for one PNG at " << asked
                  << " dpi; drawn at " << drawnAt << " dpi\n";
    }
}

// The output named by -o, or standard output when it is no terminal.
std::string chosenOutput(const Options& options) {
    if (!options.output.empty()) {
        return options.output;
    }
    if (::isatty(STDOUT_FILENO)) {
        throw UsageError(
            "give -o OUTPUT.pdf or OUTPUT.png (or - for standard output, or pipe "
            "the PDF into a print command)");
    }
    return "-";
}

OutputKind outputKindOf(const std::string& target) {
    return targetKind(target) == TargetKind::file ? outputKind(target) : OutputKind::pdf;
}

// Where the summary of what was written goes: standard output unless the file itself does.
std::ostream& summaryStream(const std::string& target) {
    return targetKind(target) == TargetKind::file ? std::cout : std::cerr;
}

std::string targetName(const std::string& target) {
    switch (targetKind(target)) {
    case TargetKind::standardOutput: return "standard output";
    case TargetKind::command: return "\"" + escapedForTerminal(target.substr(1)) + "\"";
    case TargetKind::file: break;
    }
    return escapedForTerminal(target);
}

// The sheet the labels go on, or nullptr for continuous stock; the sheet options need one.
const LabelSheet* chosenSheet(const Options& options) {
    if (options.sheetName.empty()) {
        if (options.offset || options.first || options.scale || options.continueSheet ||
            options.next || options.calibrate || options.saveCalibration) {
            throw UsageError(
                "--offset, --scale, --first, --continue, --next, --calibrate and "
                "--save-calibration are for label sheets: add --sheet NAME");
        }
        return nullptr;
    }
    const LabelSheet* sheet = findLabelSheet(options.sheetName);
    if (!sheet) {
        throw UsageError("no label sheet \"" + options.sheetName + "\" (--sheet list shows them)");
    }
    return sheet;
}

// The folder of the sheet state; a job that must keep state cannot go on without one.
std::string stateDirectory(bool needed) {
    std::string directory = sheetStateDirectory([](const char* name) { return std::getenv(name); });
    if (directory.empty() && needed) {
        throw RenderError("no folder to keep the label positions in: set HOME or XDG_STATE_HOME");
    }
    return directory;
}

// The state of a sheet kind for one job: held locked until the job ends when it keeps state,
// else as last saved (a fresh sheet when there is no folder for it).
struct JobState {
    std::unique_ptr<LockedSheetState> locked;
    SheetState saved;
};

JobState sheetStateFor(const LabelSheet& sheet, bool keepsState) {
    JobState job;
    const std::string directory = stateDirectory(keepsState);
    std::vector<std::string> problems;
    if (keepsState) {
        job.locked = std::make_unique<LockedSheetState>(directory, sheet);
        job.saved = job.locked->state;
        problems = job.locked->problems;
    } else if (!directory.empty()) {
        job.saved = readSheetState(directory, sheet, problems);
    }
    for (const std::string& line : problems) {
        std::cerr << kProgram
                  << ": warning: " << escapedForTerminal(sheetStateFile(directory, sheet)) << ": \""
                  << escapedForTerminal(line) << "\" makes no sense here; left out\n";
    }
    return job;
}

// The saved calibration with what the command line gives laid over it.
SheetCalibration calibrationInForce(const Options& options, SheetCalibration calibration) {
    if (options.offset) {
        parseOffset(*options.offset, calibration.offsetXInches, calibration.offsetYInches);
    }
    if (options.scale) {
        const std::string& text = *options.scale;
        const std::size_t comma = text.find(',');
        double across = 1;
        double down = 1;
        bool ok = parseScale(std::string_view(text).substr(0, comma), across);
        down = across;
        if (ok && comma != std::string::npos) {
            ok = parseScale(std::string_view(text).substr(comma + 1), down);
        }
        if (!ok || across < 0.5 || across > 2 || down < 0.5 || down > 2) {
            throw UsageError(
                "--scale takes a factor or a percentage from 50% to 200% (across,down "
                "for two), not \"" +
                text + "\"");
        }
        calibration.scaleX = across;
        calibration.scaleY = down;
    }
    return calibration;
}

std::string positionText(const LabelSheet& sheet, int position) {
    return "position " + std::to_string(position) + " of " +
           std::to_string(sheet.labelsPerSheet()) + " (row " +
           std::to_string((position - 1) / sheet.across + 1) + ", column " +
           std::to_string((position - 1) % sheet.across + 1) + ")";
}

std::string calibrationText(const SheetCalibration& calibration) {
    return "offset " + offsetText(calibration) + ", scale " + scaleText(calibration);
}

// --next: where the next label of the sheet kind goes, or setting it.
int showOrSetNext(const Options& options, const LabelSheet& sheet) {
    std::string value = options.nextValue;
    if (value.empty() && !options.input.empty()) {
        value = options.input;  // --next N, with N as the operand
    } else if (!options.input.empty()) {
        throw UsageError("--next takes no input stream");
    }
    if (value.empty()) {
        stateDirectory(true);  // refuses when there is no folder for the state
        const SheetState state = sheetStateFor(sheet, false).saved;
        std::cout << sheet.name << ": the next label goes at "
                  << positionText(sheet, state.nextPosition) << "\n"
                  << sheet.name << ": calibration: " << calibrationText(state.calibration) << "\n";
        return 0;
    }
    int position = 0;
    if (!parseInt(value, position) || position < 1 || position > sheet.labelsPerSheet()) {
        throw UsageError(std::string(sheet.name) + " has " +
                         std::to_string(sheet.labelsPerSheet()) + " labels: --next takes 1 to " +
                         std::to_string(sheet.labelsPerSheet()) + ", not \"" + value + "\"");
    }
    JobState job = sheetStateFor(sheet, true);
    job.locked->state.nextPosition = position;
    job.locked->save();
    std::cout << sheet.name << ": the next label goes at " << positionText(sheet, position) << "\n";
    return 0;
}

// --save-calibration with no input: keeps the offset and scale given.
int saveCalibrationOnly(const Options& options, const LabelSheet& sheet) {
    if (!options.offset && !options.scale) {
        throw UsageError("--save-calibration keeps --offset and --scale: give one of them");
    }
    JobState job = sheetStateFor(sheet, true);
    job.locked->state.calibration = calibrationInForce(options, job.saved.calibration);
    job.locked->save();
    std::cout << sheet.name
              << ": calibration saved: " << calibrationText(job.locked->state.calibration) << "\n";
    return 0;
}

// --calibrate: the calibration page, printed with the calibration in force.
int writeCalibrationPage(const Options& options, const LabelSheet& sheet) {
    if (!options.input.empty()) {
        throw UsageError("--calibrate takes no input stream");
    }
    const std::string target = chosenOutput(options);
    SheetOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    if (output.kind == OutputKind::svg) {
        throw UsageError("label sheets are written as PDF or PNG; SVG is for continuous stock");
    }
    output.dotsPerInch = options.dotsPerInch;
    output.sheet = &sheet;
    JobState job = sheetStateFor(sheet, options.saveCalibration);
    output.calibration = calibrationInForce(options, job.saved.calibration);
    std::vector<int> positions;
    for (int p = 1; p <= sheet.labelsPerSheet(); ++p) {
        positions.push_back(p);
    }
    const std::string offPage = offPageWarning(
        sheet, output.calibration, labelsOffThePage(sheet, output.calibration, positions));
    if (!offPage.empty()) {
        std::cerr << kProgram << ": warning: " << offPage << "\n";
    }
    noteResolution(writeCalibration(output), options.dotsPerInch);
    if (job.locked) {
        job.locked->state.calibration = output.calibration;
        job.locked->save();
    }
    summaryStream(target) << targetName(target) << ": calibration page of " << sheet.name
                          << " with " << calibrationText(output.calibration) << "\n";
    return 0;
}

// The stream as the printer prints it: as a 24-pin printer when asked, or when the stream's own
// line spacing says so. A note says what was taken where the stream leaves it open (or with
// --verbose).
PrintedStream interpretStream(const Options& options, const std::string& bytes,
                              std::ostream& messages) {
    EscpOptions escp;
    escp.pins = options.twentyFourPin ? PrinterPins::twentyFour : PrinterPins::nine;
    PrintedStream printed = interpretEscp(bytes, escp);
    if (!options.twentyFourPin && !options.ninePin) {
        if (!printed.pinsHint || options.verbose)
            messages << kProgram << ": note: " << pinsNote(printed.pinsHint) << "\n";
        if (printed.pinsHint && printed.pinsHint->pins == PrinterPins::twentyFour) {
            escp.pins = PrinterPins::twentyFour;
            printed = interpretEscp(bytes, escp);
        }
    }
    return printed;
}

// Refuses label sets of another size than the sheet's, unless --force places them anyway.
void refuseOtherSizes(const Options& options, const LabelSheet* sheet,
                      const std::vector<StreamLabelSet>& sets) {
    if (!sheet || options.force) return;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        if (!sets[k].sizeTold || sets[k].size == sheet->labelSize) continue;
        throw UsageError((sets.size() == 1 ? std::string("the stream's labels are ")
                                           : labelSetName(sets, k) + " of the stream is ") +
                         sizeText(sets[k].size) + ", " + std::string(sheet->name) + " takes " +
                         sizeText(sheet->labelSize) + "; --force places them anyway");
    }
}

// The stream cut into labels: each label set at the size its headings show, or every label at
// the size asked for. Where no heading shows it: the sheet's size, else size 1 with a note.
std::vector<CutLabel> cutStream(const Options& options, const LabelSheet* sheet,
                                const PrintedStream& printed, const std::string& inputName,
                                std::ostream& messages) {
    const int fallback = options.size != 0 ? options.size : sheet ? sheet->labelSize : 1;
    CutStream cut = cutIntoLabelSets(printed, fallback);
    if (options.size != 0) {
        refuseOtherSizes(options, sheet, {{0, 1, options.size, true}});
    } else {
        refuseOtherSizes(options, sheet, cut.sets);
    }
    if (options.size == 0 && !sheet && !cut.sets.front().sizeTold) {
        messages << kProgram << ": note: no label layout found "
                 << (cut.sets.size() == 1 ? "in " : "at the start of ")
                 << escapedForTerminal(inputName) << "; cutting "
                 << (cut.sets.size() == 1 ? "it" : "its " + labelSetName(cut.sets, 0))
                 << " as size 1 labels (choose with --size)\n";
    }
    for (const std::string& warning : labelSetWarnings(cut.sets, options.size)) {
        messages << kProgram << ": warning: " << warning << "\n";
    }
    if (options.size != 0) return cutIntoLabels(printed, *labelSizeInfo(options.size));
    return std::move(cut.labels);
}

void warnOfPrinterCommands(const PrintedStream& printed, const std::vector<CutLabel>& labels,
                           std::ostream& messages) {
    if (printed.unknownBytes > 0 || printed.truncatedCommand) {
        messages << kProgram << ": warning: " << plural(printed.unknownBytes, "byte")
                 << " of printer commands the preview does not show were skipped"
                 << (printed.truncatedCommand ? "; the stream ends inside a command" : "") << "\n";
    }
    for (const std::string& warning : controlByteWarnings(printed.upperControlBytes, labels)) {
        messages << kProgram << ": warning: " << warning << "\n";
    }
    if (!printed.upperControlBytes.empty()) {
        messages << kProgram
                 << ": note: bytes 80h to 9Fh are printer commands until the printer "
                    "gets ESC 6 (027054 in a printer code); the picture shows what they do\n";
    }
}

// "3 labels of size 1 (3 1/2 x 15/16)"; of two sizes or more, "5 labels: 3 of size 1 (3 1/2 x
// 15/16), 2 of size 3 (2 3/4 x 2 3/4)".
std::string labelsText(const std::vector<CutLabel>& labels) {
    std::vector<std::pair<int, std::size_t>> sizes;  // in the order they come
    for (const CutLabel& label : labels) {
        auto known = std::find_if(sizes.begin(), sizes.end(),
                                  [&](const auto& s) { return s.first == label.stock->size; });
        if (known == sizes.end()) {
            sizes.emplace_back(label.stock->size, 1);
        } else {
            ++known->second;
        }
    }
    if (sizes.size() == 1)
        return plural(labels.size(), "label") + " of " + sizeText(sizes[0].first);
    std::string text = plural(labels.size(), "label") + ":";
    for (std::size_t k = 0; k < sizes.size(); ++k)
        text +=
            (k ? ", " : " ") + std::to_string(sizes[k].second) + " of " + sizeText(sizes[k].first);
    return text;
}

void writeOnStock(const Options& options, const std::string& target,
                  const std::vector<CutLabel>& labels) {
    StockOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    output.outline = options.outline.value_or(true);
    output.dotsPerInch = options.dotsPerInch;
    noteResolution(writeStock(labels, output), options.dotsPerInch);
    summaryStream(target) << targetName(target) << ": " << labelsText(labels)
                          << (output.kind == OutputKind::pdf ? ", one page each" : ", one strip")
                          << "\n";
}

// --batch: each set of standard input drawn into its file. A set that cannot be drawn is named
// with the reason and the others are drawn; 1 when any was not.
int drawBatch(const Options& options) {
    int failed = 0;
    for (int number = 1;; ++number) {
        std::optional<BatchLabelSet> set = readBatchLabelSet(std::cin, number);
        if (!set) break;
        Options each = options;
        each.size = set->size;
        std::ostringstream messages;
        try {
            const PrintedStream printed = interpretStream(each, set->stream, messages);
            const std::vector<CutLabel> labels =
                cutStream(each, nullptr, printed, set->output, messages);
            warnOfPrinterCommands(printed, labels, messages);
            writeOnStock(each, set->output, labels);
        } catch (const std::exception& error) {
            std::cerr << kProgram << ": " << escapedForTerminal(set->output) << ": "
                      << escapedForTerminal(error.what()) << "\n";
            ++failed;
            continue;
        }
        if (options.verbose) std::cerr << messages.str();
    }
    return failed == 0 ? 0 : 1;
}

// Warns of labels the calibration moves off the page, and notes a sheet's labels too small for
// the stock (each stock of the labels once).
void warnOfSheetFit(const SheetOutput& output, const std::vector<CutLabel>& labels) {
    const LabelSheet& sheet = *output.sheet;
    std::vector<int> positions;
    for (const SheetPlacement& placement :
         placeOnSheets(static_cast<int>(labels.size()), sheet, output.firstPosition)) {
        positions.push_back(placement.position);
    }
    const std::string offPage = offPageWarning(
        sheet, output.calibration, labelsOffThePage(sheet, output.calibration, positions));
    if (!offPage.empty()) {
        std::cerr << kProgram << ": warning: " << offPage << "\n";
    }
    std::vector<const LabelStock*> stocks;
    for (const CutLabel& label : labels) {
        if (std::find(stocks.begin(), stocks.end(), label.stock) == stocks.end())
            stocks.push_back(label.stock);
    }
    for (const LabelStock* stock : stocks) {
        const double scale = fitScale(sheet, *stock);
        if (scale >= 1.0) continue;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.4g x %.4g inch", sheet.labelWidthInches,
                      sheet.labelHeightInches);
        std::cerr << kProgram << ": note: the labels of " << sheet.name << " are " << figures
                  << ", smaller than the " << stock->inchText
                  << " inch labels the layout is made for; drawn at " << percent(scale) << "\n";
    }
}

// "positions 4-9, then 1-9 and 1-2 of new sheets"
std::string positionsText(const LabelSheet& sheet, int first, int count) {
    const int perSheet = sheet.labelsPerSheet();
    std::string text;
    for (int index = first - 1, left = count; left > 0;) {
        const int from = index % perSheet + 1;
        const int to = std::min(perSheet, from + left - 1);
        const std::string range =
            from == to ? std::to_string(from) : std::to_string(from) + "-" + std::to_string(to);
        text += text.empty() ? (from == to ? "position " : "positions ") + range
                             : ", then " + range + " of a new sheet";
        left -= to - from + 1;
        index += to - from + 1;
    }
    return text;
}

// Labels on a sheet: from --first, from where the last job ended (--continue) or from position
// 1, with the saved calibration unless the command line gives its own. With --continue or
// --save-calibration the sheet's state stays locked until the output is delivered, and is
// written only then.
void writeOnSheets(const Options& options, const std::string& target, const LabelSheet& sheet,
                   const std::vector<CutLabel>& labels) {
    JobState job = sheetStateFor(sheet, options.continueSheet || options.saveCalibration);
    const SheetState& saved = job.saved;

    SheetOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    output.outline = options.outline.value_or(false);
    output.dotsPerInch = options.dotsPerInch;
    output.sheet = &sheet;
    output.firstPosition = options.first.value_or(options.continueSheet ? saved.nextPosition : 1);
    if (output.firstPosition > sheet.labelsPerSheet()) {
        throw UsageError(std::string(sheet.name) + " has " +
                         std::to_string(sheet.labelsPerSheet()) + " labels; --first " +
                         std::to_string(output.firstPosition) + " is past its last");
    }
    output.calibration = calibrationInForce(options, saved.calibration);
    if (output.calibration == saved.calibration && !(saved.calibration == SheetCalibration{})) {
        std::cerr << kProgram << ": note: " << sheet.name << " printed with the saved "
                  << calibrationText(saved.calibration) << "\n";
    }
    const int labelCount = static_cast<int>(labels.size());
    warnOfSheetFit(output, labels);
    noteResolution(writeSheets(labels, output), options.dotsPerInch);
    const int next = nextPosition(sheet, output.firstPosition, labelCount);
    if (job.locked) {
        if (options.continueSheet) {
            job.locked->state.nextPosition = next;
        }
        if (options.saveCalibration) {
            job.locked->state.calibration = output.calibration;
        }
        job.locked->save();
    }
    const int sheets = (output.firstPosition - 1 + labelCount - 1) / sheet.labelsPerSheet() + 1;
    summaryStream(target) << targetName(target) << ": " << labelsText(labels) << " on "
                          << plural(sheets, "sheet") << " of " << sheet.name << ", "
                          << positionsText(sheet, output.firstPosition, labelCount)
                          << (options.continueSheet
                                  ? "; the next job starts at position " + std::to_string(next)
                                  : "")
                          << "\n";
}

int run(const Options& options) {
    if (options.help) {
        std::cout << helpText();
        return 0;
    }
    if (options.version) {
        std::cout << versionText(kProgram);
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
    const LabelSheet* sheet = chosenSheet(options);
    if (options.next) {
        return showOrSetNext(options, *sheet);
    }
    if (options.calibrate) {
        return writeCalibrationPage(options, *sheet);
    }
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

    if (sheet && printed.lines.empty()) {
        summaryStream(target) << kProgram << ": nothing is printed in "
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
    try {
        return run(parseArguments(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << kProgram << ": " << escapedForTerminal(error.what())
                  << "; try 'quillmark-render --help'\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << kProgram << ": " << escapedForTerminal(error.what()) << "\n";
        return 1;
    }
}
