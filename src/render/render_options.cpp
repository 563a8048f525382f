/*
 * Describes the command line as one table of options, each with its names, its help text and an
 * action that writes into a RenderOptions. The same table drives the parsing and the --help text,
 * so an option is added in one place. Actions hold a reference to the RenderOptions they were made
 * for, which must therefore outlive the table. Sizes, positions and resolutions are checked while
 * parsing; the texts of --offset, --scale and --next are only stored, to be read when the job
 * runs.
 */
#include "render/render_options.h"

#include <charconv>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "labels/label_sizes.h"

namespace qm {

namespace {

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

// Ends in a single line break; helpText adds a second one, which leaves a blank line before the
// text that follows.
constexpr std::string_view kNotes =
    "With --batch standard input holds many label sets, each after a line\n"
    "'SIZE LENGTH OUTPUT' (SIZE 1 to 4, or 0 to find it from the stream; LENGTH, the\n"
    "bytes of the stream that follow; OUTPUT, a file in this folder), each written in\n"
    "its turn; a set that cannot be drawn is named and the others are drawn.\n"
    "Print a sheet PDF at 100% scale: lp -o print-scaling=none labels.pdf\n"
    "The next positions and the calibrations are kept in $XDG_STATE_HOME/quillmark\n"
    "(~/.local/state/quillmark when it is not set).\n";

// "label size: 1 (3 1/2 x 15/16), ..., 4 (2 3/4 x 2); found from the stream when not given"
std::string sizeHelp() {
    // Each size with its inches is one piece, such as "1 (3 1/2 x 15/16),", with its spaces
    // inside, while the other words are pieces of their own.
    std::vector<std::string> pieces{"label", "size:"};
    for (const LabelSizeInfo& info : kLabelSizes) {
        // The last size takes a semicolon because the "found from the stream" clause follows it.
        // It is known by its number, so the sizes in the table must differ.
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
OptionAction sizeAction(RenderOptions& options) {
    // parseInt writes straight into options.size, so a number that is no label size is already
    // stored when the check fails. The exception makes up for that: the caller gets no options at
    // all.
    return [&options](std::string_view, const std::string& text) {
        if (!parseInt(text, options.size) || !labelSizeInfo(options.size)) {
            throw UsageError("--size takes 1, 2, 3 or 4, not \"" + text + "\"");
        }
    };
}

// Only the lower bound can be tested here. How many labels a sheet has depends on --sheet, which
// may come later on the command line, so writeOnSheets tests the upper one.
OptionAction firstAction(RenderOptions& options) {
    return [&options](std::string_view, const std::string& text) {
        int n = 0;
        if (!parseInt(text, n) || n < 1) {
            throw UsageError("--first takes a label position from 1 on, not \"" + text + "\"");
        }
        options.first = n;
    };
}

OptionAction dpiAction(RenderOptions& options) {
    return [&options](std::string_view, const std::string& text) {
        // Parsed into a local first, so that dotsPerInch keeps its value unless the number is
        // whole and from 50 to 1200, both included.
        int n = 0;
        if (!parseInt(text, n) || n < 50 || n > 1200) {
            throw UsageError("--dpi takes 50 to 1200, not \"" + text + "\"");
        }
        options.dotsPerInch = n;
    };
}

// Serves both --outline and --no-outline. They write the same field, so the action that runs last
// decides; if neither runs, the field stays unset and the output chooses its own default, which is
// no outline on sheets.
OptionAction outlineAction(RenderOptions& options, bool on) {
    return [&options, on](std::string_view, const std::string&) { options.outline = on; };
}

// The options of label sheets, one line each; the actions write into options.
std::vector<CommandOption> sheetOptions(RenderOptions& options) {
    // The flag is set anew for each --sheet, so a later sheet name takes back an earlier "list".
    auto sheet = [&options](std::string_view, const std::string& name) {
        options.sheetName = name;
        options.listSheets = name == "list";
    };
    // Offset and scale stay text here, because they are laid over the saved calibration, which is
    // known only once the sheet's state has been read. calibrationInForce parses them and reports
    // bad values.
    auto offset = [&options](std::string_view, const std::string& text) { options.offset = text; };
    auto scale = [&options](std::string_view, const std::string& text) { options.scale = text; };
    // The flag is needed besides the value: an empty nextValue with next set asks where the sheet
    // stands, while next unset means the option was not given.
    auto next = [&options](std::string_view, const std::string& text) {
        options.next = true;
        options.nextValue = text;
    };
    // An entry holds the long name, the one-letter name or 0 for none, the value's name (empty for
    // a plain switch, in brackets when it may be left out), the help and the action.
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
std::vector<CommandOption> renderOptions(RenderOptions& options) {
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
    // The sheet options go in at this point so that --help lists them between the printer kinds
    // and the outline switches. The entries are moved out of a temporary that lives until the loop
    // ends.
    for (CommandOption& option : sheetOptions(options)) table.push_back(std::move(option));
    table.push_back({"outline", 0, "",
                     "draw the labels' edges on sheets too (a test print\n"
                     "on plain paper)",
                     outlineAction(options, true)});
    table.push_back({"no-outline", 0, "", "leave out the label edges on continuous stock",
                     outlineAction(options, false)});
    // The 200 in the help is written by hand and must follow the default of dotsPerInch in
    // RenderOptions.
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

}  // namespace

// from_chars skips no spaces and takes no plus sign, but it does take a minus, so callers must
// check the range. Empty text and numbers too big for an int fail and leave value alone. "12x"
// fails too, as the end is not reached, but value is then already 12.
bool parseInt(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string helpText() {
    // The table's actions need an object to refer to; its values are not read here.
    RenderOptions unused;
    return std::string(kUsage) + "\n" + optionHelp(renderOptions(unused)) + "\n" +
           std::string(kNotes) + "\n" + bugReportText();
}

RenderOptions parseArguments(int argc, char** argv) {
    // Declared before the table, whose actions point into it, so that it is destroyed after the
    // table. argc must be at least 1, since the program name is skipped.
    RenderOptions options;
    const std::vector<CommandOption> table = renderOptions(options);
    const ParsedOptions parsed =
        parseOptions(table, std::vector<std::string>(argv + 1, argv + argc));
    options.help = parsed.help;
    options.version = parsed.version;
    // A surplus operand is no error when --help or --version is given, so those still get their
    // answer.
    if (parsed.operands.size() > 1 && !parsed.help && !parsed.version) {
        throw UsageError("one input stream only (also got \"" + parsed.operands[1] + "\")");
    }
    // Without an operand input stays empty, which is right for --batch, --next and --calibrate;
    // the caller has to tell whether one is missing.
    if (!parsed.operands.empty()) options.input = parsed.operands[0];
    return options;
}

}  // namespace qm
