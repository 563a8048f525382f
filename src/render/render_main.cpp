// quillmark-render: shows what a Quillmark printer stream prints, as a PDF or PNG of the labels on
// continuous stock or placed on a label sheet for a laser or inkjet printer.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_options.h"
#include "cli/terminal_text.h"
#include "render/cairo_output.h"
#include "render/escp_interpreter.h"
#include "render/label_sheets.h"
#include "render/render_messages.h"

namespace {

using namespace qm;

constexpr std::string_view kProgram = "quillmark-render";

constexpr std::string_view kUsage =
    "Usage: quillmark-render [OPTION]... INPUT.PRN -o OUTPUT.pdf|OUTPUT.png\n"
    "Shows what a Quillmark printer stream prints: the labels on continuous stock,\n"
    "one PDF page per label or one PNG strip, or placed on a label sheet for a laser\n"
    "or inkjet printer.\n";

constexpr std::string_view kNotes = "Print a sheet PDF at 100% scale: lp -o print-scaling=none labels.pdf\n";

struct Options {
    std::string input;
    std::string output;
    int size = 0;
    bool twentyFourPin = false;
    bool ninePin = false;
    bool force = false;
    std::string sheetName;
    std::optional<std::string> offset;
    std::optional<int> first;
    std::optional<bool> outline;
    double dotsPerInch = 200;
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

// Every option of quillmark-render, one line each; the actions write into options.
std::vector<CommandOption> renderOptions(Options& options) {
    auto size = [&options](std::string_view, const std::string& text) {
        if (!parseInt(text, options.size) || !labelSizeInfo(options.size)) {
            throw UsageError("--size takes 1, 2, 3 or 4, not \"" + text + "\"");
        }
    };
    auto sheet = [&options](std::string_view, const std::string& name) {
        options.sheetName = name;
        options.listSheets = name == "list";
    };
    auto offset = [&options](std::string_view, const std::string& text) { options.offset = text; };
    auto first = [&options](std::string_view, const std::string& text) {
        int n = 0;
        if (!parseInt(text, n) || n < 1) {
            throw UsageError("--first takes a label position from 1 on, not \"" + text + "\"");
        }
        options.first = n;
    };
    auto outline = [&options](bool on) {
        return [&options, on](std::string_view, const std::string&) { options.outline = on; };
    };
    auto dpi = [&options](std::string_view, const std::string& text) {
        int n = 0;
        if (!parseInt(text, n) || n < 50 || n > 1200) {
            throw UsageError("--dpi takes 50 to 1200, not \"" + text + "\"");
        }
        options.dotsPerInch = n;
    };
    return {
        {"output", 'o', "FILE", "the PDF or PNG file to write (its ending chooses)",
         storeText(options.output)},
        {"size", 0, "N", sizeHelp(), size},
        {"24pin", 0, "",
         "ESC 3 n sets n/180 inch line spacing, as on 24-pin\n"
         "printers (n/216 inch on 9-pin printers, the default)",
         storeFlag(options.twentyFourPin)},
        {"9pin", 0, "",
         "ESC 3 n sets n/216 inch line spacing, as on 9-pin printers;\n"
         "without --9pin or --24pin the stream's line spacing tells",
         storeFlag(options.ninePin)},
        {"sheet", 0, "NAME", "place the labels on a label sheet; --sheet list shows\nthe sheets",
         sheet},
        {"offset", 0, "X,Y",
         "move the print on the sheet right and down, in inches\n"
         "or with mm (--offset 0.03,-0.05 or --offset 1mm,-1.5mm)\n"
         "to calibrate a printer",
         offset},
        {"force", 0, "", "place labels on a sheet made for another label size", storeFlag(options.force)},
        {"first", 0, "N", "start at label N of the first sheet, to use up a partly\nused sheet",
         first},
        {"outline", 0, "", "draw the labels' edges on sheets too (a test print on\nplain paper)",
         outline(true)},
        {"no-outline", 0, "", "leave out the faint label edges on continuous stock",
         outline(false)},
        {"dpi", 0, "N", "PNG resolution, 50 to 1200 dots per inch (default 200)", dpi},
    };
}

std::string helpText() {
    Options unused;
    return std::string(kUsage) + "\n" + optionHelp(renderOptions(unused)) + "\n" +
           std::string(kNotes) + "\n" + bugReportText();
}

Options parseArguments(int argc, char** argv) {
    Options options;
    const std::vector<CommandOption> table = renderOptions(options);
    const ParsedOptions parsed = parseOptions(table, std::vector<std::string>(argv + 1, argv + argc));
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
    throw UsageError("the output must end in .pdf or .png: " + path);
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

// The sheet the labels go on, or nullptr for continuous stock; the sheet options need one.
const LabelSheet* chosenSheet(const Options& options) {
    if (options.sheetName.empty()) {
        if (options.offset || options.first) {
            throw UsageError("--offset and --first place labels on a sheet: add --sheet NAME");
        }
        return nullptr;
    }
    const LabelSheet* sheet = findLabelSheet(options.sheetName);
    if (!sheet) {
        throw UsageError("no label sheet \"" + options.sheetName + "\" (--sheet list shows them)");
    }
    return sheet;
}

// The stream as the printer prints it: as a 24-pin printer when asked, or when the stream's own
// line spacing says so (with a note of what was taken).
PrintedStream interpretInput(const Options& options) {
    const std::string bytes = readInput(options.input);
    EscpOptions escp;
    escp.pins = options.twentyFourPin ? PrinterPins::twentyFour : PrinterPins::nine;
    PrintedStream printed = interpretEscp(bytes, escp);
    if (!options.twentyFourPin && !options.ninePin) {
        std::cerr << kProgram << ": note: " << pinsNote(printed.pinsHint) << "\n";
        if (printed.pinsHint && printed.pinsHint->pins == PrinterPins::twentyFour) {
            escp.pins = PrinterPins::twentyFour;
            printed = interpretEscp(bytes, escp);
        }
    }
    return printed;
}

// The label size to cut the stream into: the one asked for or the one the stream's layout shows,
// else the sheet's, else size 1 with a note. A sheet of another size takes them only with --force.
int chosenSize(const Options& options, const LabelSheet* sheet, const PrintedStream& printed) {
    int size = options.size != 0 ? options.size : guessLabelSize(printed);
    if (sheet && size != 0 && size != sheet->labelSize && !options.force) {
        throw UsageError("the stream's labels are size " + std::to_string(size) + " (" +
                         std::string(labelSizeInfo(size)->inchText) + "), " +
                         std::string(sheet->name) + " takes size " +
                         std::to_string(sheet->labelSize) + " (" +
                         std::string(labelSizeInfo(sheet->labelSize)->inchText) +
                         "); --force places them anyway");
    }
    if (size == 0 && sheet) size = sheet->labelSize;
    if (size == 0) {
        size = 1;
        std::cerr << kProgram << ": note: no label layout found in "
                  << escapedForTerminal(options.input)
                  << "; cutting it as size 1 labels (choose with --size)\n";
    }
    return size;
}

void warnOfPrinterCommands(const PrintedStream& printed, const LabelStock& stock) {
    if (printed.unknownBytes > 0 || printed.truncatedCommand) {
        std::cerr << kProgram << ": warning: " << plural(printed.unknownBytes, "byte")
                  << " of printer commands the preview does not show were skipped"
                  << (printed.truncatedCommand ? "; the stream ends inside a command" : "")
                  << "\n";
    }
    for (const std::string& warning : controlByteWarnings(printed.upperControlBytes, stock)) {
        std::cerr << kProgram << ": warning: " << warning << "\n";
    }
    if (!printed.upperControlBytes.empty()) {
        std::cerr << kProgram << ": note: bytes 80h to 9Fh are printer commands until the printer "
                     "gets ESC 6 (027054 in a printer code); the picture shows what they do\n";
    }
}

// "3 labels of size 1 (3 1/2 x 15/16)"
std::string labelsText(const std::vector<CutLabel>& labels, const LabelStock& stock) {
    return plural(labels.size(), "label") + " of size " + std::to_string(stock.size) + " (" +
           std::string(stock.inchText) + ")";
}

void writeOnStock(const Options& options, OutputKind kind, const std::vector<CutLabel>& labels,
                  const LabelStock& stock) {
    StockOutput output;
    output.path = options.output;
    output.kind = kind;
    output.outline = options.outline.value_or(true);
    output.dotsPerInch = options.dotsPerInch;
    noteResolution(writeStock(labels, stock, output), options.dotsPerInch);
    std::cout << escapedForTerminal(options.output) << ": " << labelsText(labels, stock)
              << (kind == OutputKind::pdf ? ", one page each" : ", one strip") << "\n";
}

// The sheet output of the options: the first position and the calibration offset.
SheetOutput sheetOutput(const Options& options, OutputKind kind, const LabelSheet& sheet) {
    SheetOutput output;
    output.path = options.output;
    output.kind = kind;
    output.outline = options.outline.value_or(false);
    output.dotsPerInch = options.dotsPerInch;
    output.sheet = &sheet;
    output.firstPosition = options.first.value_or(1);
    if (output.firstPosition > sheet.labelsPerSheet()) {
        throw UsageError(std::string(sheet.name) + " has " +
                         std::to_string(sheet.labelsPerSheet()) + " labels; --first " +
                         std::to_string(output.firstPosition) + " is past its last");
    }
    if (options.offset) {
        parseOffset(*options.offset, output.calibration.offsetXInches,
                    output.calibration.offsetYInches);
    }
    return output;
}

// Warns of labels the calibration moves off the page, and notes a sheet's labels too small for
// the stock.
void warnOfSheetFit(const SheetOutput& output, int labelCount, const LabelStock& stock) {
    const LabelSheet& sheet = *output.sheet;
    std::vector<int> positions;
    for (const SheetPlacement& placement : placeOnSheets(labelCount, sheet, output.firstPosition)) {
        positions.push_back(placement.position);
    }
    const std::string offPage = offPageWarning(
        sheet, output.calibration, labelsOffThePage(sheet, output.calibration, positions));
    if (!offPage.empty()) {
        std::cerr << kProgram << ": warning: " << offPage << "\n";
    }
    const double scale = fitScale(sheet, stock);
    if (scale < 1.0) {
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.4g x %.4g inch", sheet.labelWidthInches,
                      sheet.labelHeightInches);
        std::cerr << kProgram << ": note: the labels of " << sheet.name << " are " << figures
                  << ", smaller than the " << stock.inchText
                  << " inch labels the layout is made for; drawn at " << percent(scale) << "\n";
    }
}

void writeOnSheets(const Options& options, OutputKind kind, const LabelSheet& sheet,
                   const std::vector<CutLabel>& labels, const LabelStock& stock) {
    const SheetOutput output = sheetOutput(options, kind, sheet);
    const int labelCount = static_cast<int>(labels.size());
    warnOfSheetFit(output, labelCount, stock);
    noteResolution(writeSheets(labels, stock, output), options.dotsPerInch);
    const int sheets = (output.firstPosition - 1 + labelCount - 1) / sheet.labelsPerSheet() + 1;
    std::cout << escapedForTerminal(options.output) << ": " << labelsText(labels, stock) << " on "
              << plural(sheets, "sheet") << " of " << sheet.name << "\n";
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
    if (options.input.empty() || options.output.empty()) {
        throw UsageError("give an input stream and -o OUTPUT.pdf or OUTPUT.png");
    }
    const LabelSheet* sheet = chosenSheet(options);
    const OutputKind kind = outputKind(options.output);
    const PrintedStream printed = interpretInput(options);
    const LabelStock& stock = *labelSizeInfo(chosenSize(options, sheet, printed));
    warnOfPrinterCommands(printed, stock);

    const std::vector<CutLabel> labels = cutIntoLabels(printed, stock);
    if (sheet) {
        writeOnSheets(options, kind, *sheet, labels, stock);
    } else {
        writeOnStock(options, kind, labels, stock);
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
