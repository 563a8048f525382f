/*
 * Turns the program's arguments into one CommandLine: the mode to run, its settings, or a text to
 * show. A table of options is built whose actions write straight into that object while
 * parseOptions runs, and the actions that choose a mode refuse a second, different one. Then the
 * options given are checked against the mode, and after that the operands, whose meaning depends
 * on it. Errors are thrown as UsageError by whichever step finds them and are turned into a
 * message with a hint in parseCommandLine, so its callers get them as a result.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "labels/label_sizes.h"

namespace qm {

namespace {

// The modes of the program, as bits of CommandOption::modes.
enum Mode : unsigned { interactiveMode = 1U << 0, batchMode = 1U << 1, testLabelMode = 1U << 2 };

// Ties a mode's bit in the option table to its invocation and its help text.
struct ModeText {
    unsigned mode;
    Invocation invocation;
    std::string_view selector;  // the option that chooses the mode; "" for the default
    std::string_view usage;     // the usage lines and what the mode does, before the options
    std::string_view notes;     // after the options
};

// The interactive row must stay first, since modeText falls back on it. The catalog commands and
// --list-drives have no row of their own and share it, which is why their options carry
// interactiveMode.
constexpr ModeText kModes[] = {
    {interactiveMode, Invocation::interactive, "",
     "Usage: quillmark [NAME[.EXT] | CONFIG]\n"
     "  or:  quillmark --batch [OPTION]... IMAGE...\n"
     "  or:  quillmark --batch [OPTION]... --each DRIVE\n"
     "  or:  quillmark --list-drives\n"
     "  or:  quillmark --test-label [OPTION]...\n"
     "  or:  quillmark --find PATTERN [--comment TEXT] | --comment TEXT\n"
     "  or:  quillmark --list-disks | --duplicates | --export csv|json\n"
     "  or:  quillmark --catalog-html DIR\n"
     "  or:  quillmark --verify DRIVE|IMAGE\n"
     "\n"
     "Prints diskette labels on a dot-matrix printer, with menus on an 80x25 text\n"
     "screen. Without an argument the settings come from QUILLMRK.CFG in $QM4 (or the\n"
     "current directory); NAME loads NAME.CFG; CONFIG (any case) runs the\n"
     "configuration editor.\n",
     "Environment: QM4 (configuration directory), QM4_A and QM4_B (drives: image\n"
     "file, device or directory; without them the first and second floppy drive\n"
     "found), QM4_LPT1 and QM4_LPT2 (printers: device, file or |command), NO_COLOR,\n"
     "ESCDELAY, QM4_CATALOG (the collection catalog database that every Read and\n"
     "Print keeps, and the catalog options read), QM4_CHECKSUMS=1 (the Read\n"
     "records every file's SHA-256 there too). See man quillmark and\n"
     "/usr/share/doc/quillmark/qm4.txt.\n"},
    {batchMode, Invocation::batch, "batch",
     "Usage: quillmark --batch [OPTION]... IMAGE...\n"
     "  or:  quillmark --batch [OPTION]... --each DRIVE\n"
     "  or:  quillmark --batch --verify [--each DRIVE | IMAGE...]\n"
     "\n"
     "Batch labels: reads each IMAGE (an image file, a block device or a directory) as\n"
     "drive A and prints its labels as the Print command does, with no screen and no\n"
     "volume prompt; can write a catalog of every entry of every disk. Images may be\n"
     "raw, ImageDisk, Teledisk, CopyQM, CPCEMU or Extended DSK, ApriDisk, CFI or LDBS,\n"
     "or gzip-compressed.\n",
     "A disk that cannot be read is reported and skipped. Exit status: 0 when every\n"
     "disk was done, 1 when any failed, 2 for a usage error. Progress goes to standard\n"
     "error when it is a terminal.\n"},
    {testLabelMode, Invocation::testLabel, "test-label",
     "Usage: quillmark --test-label [OPTION]...\n"
     "\n"
     "Prints one test label on the configured printer port: marks in the first and\n"
     "last lines and columns a label set of the size prints, one label long, in the\n"
     "print of the labels. Line up the continuous stock so that every mark is on the\n"
     "label, then print the labels.\n",
     "Exit status: 0 when the label was printed, 1 when it could not be, 2 for a usage\n"
     "error.\n"},
};

// An invocation without a row, such as catalog or listDrives, gets the interactive one.
const ModeText& modeText(Invocation invocation) {
    for (const ModeText& m : kModes) {
        if (m.invocation == invocation) return m;
    }
    return kModes[0];
}

// The tail must be given in small letters, as just the text is lowered, and of it just A to Z.
bool endsWithCaseless(const std::string& text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // Lines the tail up with the end of the text: for DISKS.CSV and .csv the comparison starts
        // at index 9 - 4 = 5, the dot.
        const char c = text[text.size() - tail.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
    }
    return true;
}

// The action keeps a reference to line, so line must outlive the option table and stay where it
// is.
OptionAction chooseMode(CommandLine& line, Invocation invocation) {
    return [&line, invocation](std::string_view option, const std::string&) {
        // Interactive stands for no mode chosen yet. Giving the same mode twice is accepted;
        // --batch followed by --test-label is refused with a message that names both.
        if (line.invocation != Invocation::interactive && line.invocation != invocation) {
            throw UsageError(std::string(option) + " cannot be combined with " + line.modeOption);
        }
        line.invocation = invocation;
        // Remembered for the message of a later conflict, here or in takeOperands.
        line.modeOption = option;
    };
}

OptionAction storeCatalogFile(std::string& field) {
    return [&field](std::string_view option, const std::string& value) {
        // The ending is checked while the options are parsed, so a wrong name is refused before a
        // disk is read. An empty value fails too, being shorter than the ending.
        if (!endsWithCaseless(value, ".csv") && !endsWithCaseless(value, ".json")) {
            throw UsageError(std::string(option) + " needs a file ending in .csv or .json");
        }
        field = value;
    };
}

// The help of an option that takes a number from a table: the words of head, then the table's
// names in parentheses, "label size 1-4 (3 1/2 x 15/16, ..., 2 3/4 x 2)".
template <typename Names>
std::string namesHelp(std::string_view head, const Names& names) {
    // The head is split at its blanks, but each name from the table stays one piece, so a size
    // such as 3 1/2 x 15/16 is handed to wrappedHelp whole.
    std::vector<std::string> pieces;
    for (std::size_t start = 0, end; start < head.size(); start = end + 1) {
        // After the last blank find gives npos, which min turns into the end of the text: "label
        // size 1-4" gives label, size and 1-4.
        end = std::min(head.find(' ', start), head.size());
        pieces.emplace_back(head.substr(start, end - start));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name opens the parenthesis, the last closes it and the others end with a
        // comma; a single name gets both. An empty table adds no parentheses.
        pieces.push_back((i == 0 ? "(" : "") + std::string(names[i]) +
                         (i + 1 < names.size() ? "," : ")"));
    }
    return wrappedHelp(pieces);
}

// Collects the sizes' texts in table order, so that the position of a text in the help agrees with
// the number the user gives.
std::vector<std::string_view> labelSizeTexts() {
    std::vector<std::string_view> texts;
    texts.reserve(kLabelSizes.size());
    for (const LabelSizeInfo& info : kLabelSizes) texts.push_back(info.inchText);
    return texts;
}

// A catalog command's option: it chooses the catalog mode and keeps its value.
OptionAction catalogCommand(CommandLine& line, const OptionAction& store) {
    // Both actions are copied into the new one, so the arguments need not live on. The mode is
    // chosen first: when it conflicts with an earlier one, the throw comes before the value is
    // stored.
    return [store, choose = chooseMode(line, Invocation::catalog)](std::string_view option,
                                                                   const std::string& value) {
        choose(option, value);
        store(option, value);
    };
}

OptionAction storeExportFormat(std::string& field) {
    return [&field](std::string_view option, const std::string& value) {
        // The match is exact, so CSV in capitals is refused. Since no empty value gets through,
        // checkCatalogCommand can take a non-empty format as the sign that --export was given.
        if (value != "csv" && value != "json")
            throw UsageError(std::string(option) + " needs csv or json");
        field = value;
    };
}

OptionAction storeNonEmpty(std::string& field, bool& given) {
    return [&field, &given](std::string_view option, const std::string& value) {
        // An empty text is refused, and given records that the option was there, which
        // checkCatalogCommand counts.
        if (value.empty()) throw UsageError(std::string(option) + " needs a text to look for");
        field = value;
        given = true;
    };
}

// The options of the catalog commands and --list-drives.
std::vector<CommandOption> catalogOptions(CommandLine& line) {
    // A reference into line, like those the actions keep; they write through it later, when
    // parseOptions runs.
    CatalogOptions& c = line.catalog;
    // The commands that take a value go through catalogCommand, as do the plain flags, so each of
    // them switches to the catalog mode. --list-drives has a mode of its own and stores nothing
    // else.
    return {
        {"list-drives", 0, "", "show which device each drive letter reads",
         chooseMode(line, Invocation::listDrives), interactiveMode},
        {"find", 0, "PATTERN",
         "list the files of the catalog whose name or long\nname matches PATTERN (DOS wildcards "
         "* and ?),\nnewest disk first; a PATTERN with \\ or / matches\npaths ('\\GAMES\\*.EXE')",
         catalogCommand(line, storeNonEmpty(c.pattern, c.find)), interactiveMode},
        {"comment", 0, "TEXT",
         "list the files and disks whose comment holds TEXT;\nwith --find, its files whose "
         "comment holds it",
         catalogCommand(line, storeNonEmpty(c.commentText, c.comment)), interactiveMode},
        {"list-disks", 0, "", "list the disks of the catalog, newest first",
         catalogCommand(line, storeFlag(c.listDisks)), interactiveMode},
        {"duplicates", 0, "",
         "list the files whose contents are on more than one\ndisk, largest first",
         catalogCommand(line, storeFlag(c.duplicates)), interactiveMode},
        {"export", 0, "csv|json",
         "write the whole catalog to standard output: the\ncolumns of --catalog for "
         "every file and folder,\nwith its path, long name and SHA-256",
         catalogCommand(line, storeExportFormat(c.exportFormat)), interactiveMode},
        {"catalog-html", 0, "DIR",
         "make DIR/index.html: the catalog as a page with the\nlabel of each disk and a "
         "search box",
         catalogCommand(line, storeText(c.pageDirectory)), interactiveMode},
    };
}

// Every option of quillmark, one line each; the actions write into line.
std::vector<CommandOption> quillmarkOptions(CommandLine& line) {
    // The actions below write into this part of line after the function has returned.
    BatchOptions& b = line.batch;
    // The modes at the end of a row say where the option may be used. --batch and --test-label are
    // marked interactive, which lists them under the general help; checkOptionsBelong lets them
    // through in their own modes. --no-print stores false, while the other flags here set theirs.
    std::vector<CommandOption> options = {
        {"batch", 0, "", "label many disks with no screen;\nquillmark --batch --help shows how",
         chooseMode(line, Invocation::batch), interactiveMode},
        {"test-label", 0, "",
         "print one label's frame to line up continuous stock;\nquillmark --test-label --help "
         "shows how",
         chooseMode(line, Invocation::testLabel), interactiveMode},
        {"config", 0, "NAME", "configuration file (default QUILLMRK.CFG in $QM4)",
         storeText(b.configName), batchMode | testLabelMode},
        {"format", 0, "N", namesHelp("label format 1-4", kLabelFormatNames),
         storeNumber(b.labelFormat, 1, static_cast<int>(kLabelFormatNames.size())), batchMode},
        {"size", 0, "N", namesHelp("label size 1-4", labelSizeTexts()),
         storeNumber(b.labelSize, 1, static_cast<int>(kLabelSizes.size())),
         batchMode | testLabelMode},
        {"copies", 0, "N", "copies of each label set, 1-9", storeNumber(b.copies, 1, 9), batchMode},
        {"comments", 0, "FILE", "up to five disk comment lines (^ centres a line)",
         storeText(b.commentsFile), batchMode},
        {"output", 0, "FILE", "write the labels to FILE instead of the printer port",
         storeText(b.outputFile), batchMode | testLabelMode},
        {"catalog", 0, "FILE", "write a catalog of every entry, FILE.csv or FILE.json",
         storeCatalogFile(b.catalogFile), batchMode},
        {"no-print", 0, "", "read only (with --catalog)", storeFlag(b.print, false), batchMode},
        {"checksums", 0, "",
         "record every file's SHA-256 in the collection catalog\n(QM4_CATALOG), for "
         "--duplicates and --verify",
         storeFlag(b.checksums), batchMode},
        {"verify", 0, "",
         "read each disk again and list what changed since the\ncatalog recorded it (files "
         "changed, unreadable, added,\ngone); the catalog is not changed",
         storeFlag(b.verify), interactiveMode | batchMode},
        {"each", 0, "DRIVE",
         "a stack of diskettes in one drive (A, B or a device):\nlabel the one in it, then ask "
         "for the next, until q",
         storeText(b.eachDrive), batchMode},
    };
    // Added to the same table, so the catalog options are parsed, checked and listed in the help
    // like the others.
    std::vector<CommandOption> catalog = catalogOptions(line);
    options.insert(options.end(), catalog.begin(), catalog.end());
    return options;
}

std::string helpText(const std::vector<CommandOption>& options, const ModeText& mode) {
    // The mode's bit is handed to optionHelp with the whole table, so --batch --help and --help
    // differ in their options as well as in their texts.
    return std::string(mode.usage) + "\n" + optionHelp(options, mode.mode) + "\n" +
           std::string(mode.notes) + "\n" + bugReportText();
}

// Each option given must belong to the mode chosen; the options that choose a mode are known in
// every mode.
void checkOptionsBelong(const ParsedOptions& parsed, const ModeText& mode) {
    for (const CommandOption* option : parsed.given) {
        // One shared bit is enough: --output, marked for batch and test label, passes in either.
        if ((option->modes & mode.mode) != 0) continue;
        bool selector = false;
        // Without this, --batch would be refused in batch mode, as its own row is marked
        // interactive. The empty selector of the interactive mode matches no option name.
        for (const ModeText& m : kModes) selector = selector || m.selector == option->longName;
        if (selector) continue;
        std::string owners;
        for (const ModeText& m : kModes) {
            // The interactive mode has no option to name, so it is left out of the message.
            // --copies alone gives "--copies is an option of --batch", and --output gives "--batch
            // and --test-label".
            if ((option->modes & m.mode) == 0 || m.selector.empty()) continue;
            owners += (owners.empty() ? "--" : " and --") + std::string(m.selector);
        }
        throw UsageError("--" + std::string(option->longName) + " is an option of " + owners);
    }
}

void checkCatalogCommand(const CatalogOptions& c, const std::vector<std::string>& operands) {
    // Checked first, because a pattern without quotes is expanded by the shell: --find *.EXE may
    // arrive as one file name for the option and the rest as operands.
    if (!operands.empty()) {
        throw UsageError("unexpected '" + operands[0] +
                         "'; quote a pattern so that the shell leaves it alone: --find '*.EXE'");
    }
    // Each command adds 1 when it was given. --find and --comment share one count because they may
    // be combined: --find with --comment gives 1, --find with --duplicates gives 2 and is refused.
    const int commands = (c.find || c.comment) + c.listDisks + c.duplicates +
                         !c.exportFormat.empty() + !c.pageDirectory.empty();
    if (commands > 1) {
        throw UsageError(
            "--find or --comment, --list-disks, --duplicates, --export and --catalog-html are "
            "one at a time");
    }
    // In catalog mode a count of 0 means that --catalog-html was given an empty directory: the
    // other commands set a flag or refuse an empty value.
    if (c.pageDirectory.empty() && commands == 0)
        throw UsageError("--catalog-html needs a directory");
}

// Runs after the options have been checked against the mode. The part for --verify must come
// first, since it may turn the interactive mode into batch, and the batch part further down then
// takes the operand.
void takeOperands(CommandLine& line, const std::vector<std::string>& operands) {
    // --verify alone reads one drive or image; with --batch, the disks of a batch.
    if (line.batch.verify) {
        // Reached with --verify beside a catalog command or --list-drives: these share the
        // interactive row, which --verify belongs to, so checkOptionsBelong lets the pair through.
        if (line.invocation != Invocation::interactive && line.invocation != Invocation::batch)
            throw UsageError("--verify cannot be combined with " + line.modeOption);
        if (line.invocation == Invocation::interactive) {
            // Without --batch exactly one operand is accepted, so a second image needs --batch
            // --verify.
            if (operands.size() != 1)
                throw UsageError("--verify needs one drive (A or B) or image");
            // From here on it is a batch of one disk, whose name the batch part below stores as
            // its source.
            line.invocation = Invocation::batch;
            line.modeOption = "--verify";
        }
        // Set for both forms of --verify, whatever the other options said about printing.
        line.batch.print = false;
    }
    if (line.invocation == Invocation::catalog) {
        // Catalog commands take no operands; their values came with the options.
        checkCatalogCommand(line.catalog, operands);
        return;
    }
    if (line.invocation == Invocation::listDrives) {
        if (!operands.empty()) throw UsageError("--list-drives takes no operand");
        return;
    }
    if (line.invocation == Invocation::testLabel) {
        if (!operands.empty())
            throw UsageError("--test-label takes no operands (got '" + operands[0] + "')");
        return;
    }
    if (line.invocation == Invocation::batch) {
        // The disks come either from the operands or from the drive of --each: both together are
        // refused, and so is neither.
        line.batch.sources = operands;
        if (!line.batch.eachDrive.empty() && !operands.empty())
            throw UsageError("--each reads one drive disk after disk; give no other disks");
        if (operands.empty() && line.batch.eachDrive.empty())
            throw UsageError("--batch needs at least one image, device or directory");
        return;
    }
    // In the interactive mode the operands are joined with single blanks into one command tail, so
    // MY and CFG become "MY CFG". With no operands the tail stays empty.
    for (const std::string& operand : operands) {
        // "-x" is a mistyped option, never the configuration -X.CFG.
        if (operand.starts_with('-'))
            throw UsageError("'" + operand + "' is not a configuration name");
        if (!line.commandTail.empty()) line.commandTail += ' ';
        line.commandTail += operand;
    }
}

}  // namespace

// Bad usage comes back as an ordinary result with the invocation usageError and its message in
// text; an exception of another type still goes to the caller.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // The actions refer to line, so it is made first and is not moved or replaced while the
    // options are in use.
    const std::vector<CommandOption> options = quillmarkOptions(line);
    try {
        const ParsedOptions parsed = parseOptions(options, arguments);
        // Looked up after parsing, because the actions set the mode during it; the order of the
        // options on the line therefore does not matter to the check below.
        const ModeText& mode = modeText(line.invocation);
        checkOptionsBelong(parsed, mode);
        // Help and version are answered before the operands are looked at, so --batch --help works
        // without an image. The invocation is overwritten here, but mode still refers to the one
        // chosen, and the help is that mode's.
        if (parsed.help) {
            line.invocation = Invocation::help;
            line.text = helpText(options, mode);
        } else if (parsed.version) {
            line.invocation = Invocation::version;
            line.text = versionText("quillmark");
        } else {
            // The last step, because it may change the invocation and relies on the options being
            // right for the mode.
            takeOperands(line, parsed.operands);
        }
    } catch (const UsageError& error) {
        // The mode must be read before the invocation becomes usageError, as it chooses the hint.
        // --batch without a disk ends in "try 'quillmark --batch --help'"; an error met before a
        // mode was chosen points to the general help.
        const ModeText& mode = modeText(line.invocation);
        const std::string help = mode.selector.empty()
                                     ? "quillmark --help"
                                     : "quillmark --" + std::string(mode.selector) + " --help";
        line.invocation = Invocation::usageError;
        line.text = std::string(error.what()) + "; try '" + help + "'";
    }
    return line;
}

}  // namespace qm
