/*
 * Parses command lines from a table of options and writes the help for the same table.
 * parseOptions builds getopt_long's tables, maps each code it returns back to a table entry and
 * runs that entry's action, which stores the value in a field of the caller. Long options are
 * coded as 256 plus their index, and short letters are turned into the same code. Errors leave as
 * UsageError, from the two refuse functions or from an action; options before the failing one have
 * been applied by then.
 */
#include "cli/command_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

// getopt_long's code for option i of the table; above every character a short option can be.
constexpr int kLongCode = 256;
// Help and version are no entries of the options table. Their codes lie below kLongCode, so they
// cannot be taken for an index, and the short and long forms give the same code.
constexpr int kHelpCode = 'h';
constexpr int kVersionCode = 'V';

bool takesValue(const CommandOption& option) { return !option.valueName.empty(); }
// The bracket in the value's name is the only sign of an optional value: "[N]" is optional, "N" is
// required.
bool valueOptional(const CommandOption& option) { return option.valueName.starts_with('['); }

std::string dashed(const CommandOption& option) { return "--" + std::string(option.longName); }

// The option as typed, without a value: "--size" of "--size=7".
std::string typedName(std::string_view argument) {
    return std::string(argument.substr(0, argument.find('=')));
}

// getopt_long's reason for an option it returned '?' for, in the program's words.
[[noreturn]] void refuseOption(std::span<const CommandOption> options, std::string_view argument,
                               int code) {
    // For a value given to an option that takes none, optopt holds that option's own code; an
    // unknown or ambiguous long name leaves it 0.
    if (code == kHelpCode || code == kVersionCode || code >= kLongCode) {
        throw UsageError(typedName(argument) + " takes no value");
    }
    // An unknown short option is named by its letter alone, since it may stand in the middle of a
    // group such as "-hx".
    if (code != 0) {
        throw UsageError("unknown option -" + std::string(1, static_cast<char>(code)));
    }
    const std::string name = typedName(argument);
    std::string matches;
    for (const CommandOption& option : options) {
        if (dashed(option).starts_with(name)) {
            matches += (matches.empty() ? "" : ", ") + dashed(option);
        }
    }
    // getopt_long accepts shortened names, so "--si" fails when both "--size" and "--side" exist.
    // A comma shows that at least two names matched. The length check keeps a bare "--" (from
    // "--=5"), which begins every name, out of this message.
    if (name.size() > 2 && matches.find(',') != std::string::npos) {
        throw UsageError(name + " is ambiguous (" + matches + ")");
    }
    throw UsageError("unknown option " + name);
}

[[noreturn]] void refuseMissingValue(std::span<const CommandOption> options, int code) {
    if (code >= kLongCode) {
        const CommandOption& option = options[code - kLongCode];
        throw UsageError(dashed(option) + " needs a value (" + std::string(option.valueName) + ")");
    }
    // A short option comes back as its letter, so its entry has to be searched for to show the
    // name of the value.
    for (const CommandOption& option : options) {
        if (option.shortName == code) {
            throw UsageError("-" + std::string(1, option.shortName) + " needs a value (" +
                             std::string(option.valueName) + ")");
        }
    }
    throw UsageError("-" + std::string(1, static_cast<char>(code)) + " needs a value");
}

struct GetoptTables {
    std::vector<option> longOptions;
    std::string shortOptions = ":hV";  // ':' first: a missing value comes back as ':'
};

GetoptTables getoptTables(std::span<const CommandOption> options) {
    GetoptTables tables;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CommandOption& o = options[i];
        const int kind = !takesValue(o)     ? no_argument
                         : valueOptional(o) ? optional_argument
                                            : required_argument;
        // Entry i must stay at position i: parseOptions puts the terminated names in by index, and
        // the code gives the index back.
        tables.longOptions.push_back(
            {o.longName.data(), kind, nullptr, kLongCode + static_cast<int>(i)});
        if (o.shortName != 0) {
            tables.shortOptions += o.shortName;
            // One colon asks for a value, two allow one: a letter s adds "s:" or "s::".
            if (kind != no_argument) tables.shortOptions += kind == required_argument ? ":" : "::";
        }
    }
    tables.longOptions.push_back({"help", no_argument, nullptr, kHelpCode});
    tables.longOptions.push_back({"version", no_argument, nullptr, kVersionCode});
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

int codeOfShortName(std::span<const CommandOption> options, int code) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        // The letter of option 3 becomes 259, the code its long name has. Codes from 256 up match
        // no letter and pass through unchanged.
        if (options[i].shortName == code) return kLongCode + static_cast<int>(i);
    }
    return code;
}

}  // namespace

ParsedOptions parseOptions(std::span<const CommandOption> options,
                           const std::vector<std::string>& arguments) {
    // The long names must end in a zero byte for getopt_long: keep copies.
    std::vector<std::string> names;
    names.reserve(options.size());
    for (const CommandOption& o : options) names.emplace_back(o.longName);
    GetoptTables tables = getoptTables(options);
    // The pointers are taken once names is complete; adding to it later could move the strings and
    // leave the table pointing at freed memory.
    for (std::size_t i = 0; i < names.size(); ++i) tables.longOptions[i].name = names[i].c_str();

    // getopt_long wants pointers to writable characters and may reorder them, so it works on a
    // copy. The copy must live until the operands are taken, as optarg and argv point into it.
    std::vector<std::string> storage = arguments;
    std::vector<char*> argv;
    static char programName[] = "quillmark";
    argv.push_back(programName);
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    ParsedOptions parsed;
    // Keeps getopt_long from printing its own messages; the refuse functions word them instead.
    opterr = 0;
    optind = 0;  // glibc: start afresh, forgetting any earlier scan
    for (;;) {
        const int code = getopt_long(argc, argv.data(), tables.shortOptions.c_str(),
                                     tables.longOptions.data(), nullptr);
        if (code == -1) break;
        if (code == '?') refuseOption(options, argv[optind - 1], optopt);
        if (code == ':') refuseMissingValue(options, optopt);
        if (code == kHelpCode) {
            // Parsing goes on after help or version, so a wrong option later in the line is still
            // refused.
            parsed.help = true;
            continue;
        }
        if (code == kVersionCode) {
            parsed.version = true;
            continue;
        }
        const CommandOption& option = options[codeOfShortName(options, code) - kLongCode];
        // A pointer into the caller's table, which must outlive the result. An option given twice
        // is listed and applied twice.
        parsed.given.push_back(&option);
        // The action gets the long name even when the short one was typed. A missing optional
        // value arrives as an empty text, just as "--name=" does.
        if (option.apply) option.apply(dashed(option), optarg ? optarg : "");
    }
    // GNU getopt_long moves operands behind the options as it scans, so what is left from optind
    // on is the operands, unless POSIXLY_CORRECT stops it at the first one.
    for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
    return parsed;
}

std::string optionHelp(std::span<const CommandOption> options, unsigned mode) {
    struct Line {
        std::string left;
        std::string_view help;
    };
    std::vector<Line> lines;
    for (const CommandOption& o : options) {
        if ((o.modes & mode) == 0 || o.help.empty()) continue;
        // Both beginnings are six characters long, so the long names line up with or without a
        // letter.
        std::string left = o.shortName ? std::string("  -") + o.shortName + ", " : "      ";
        left += dashed(o);
        if (valueOptional(o)) {
            // The opening bracket moves before the equals sign: "[N]" of "--size" is shown as
            // "--size[=N]".
            left += "[=" + std::string(o.valueName.substr(1));
        } else if (takesValue(o)) {
            left += " " + std::string(o.valueName);
        }
        lines.push_back({left, o.help});
    }
    lines.push_back({"  -h, --help", "show this help and exit"});
    lines.push_back({"  -V, --version", "show the version and exit"});
    std::size_t width = 0;
    for (const Line& line : lines) width = std::max(width, line.left.size());
    std::string text;
    for (const Line& line : lines) {
        std::string_view help = line.help;
        text += line.left + std::string(width + 2 - line.left.size(), ' ');
        // Each further line of a help text is indented to the help column, two blanks past the
        // longest left part.
        for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
            text += std::string(help.substr(0, end)) + "\n" + std::string(width + 2, ' ');
            help.remove_prefix(end + 1);
        }
        text += std::string(help) + "\n";
    }
    return text;
}

std::string wrappedHelp(const std::vector<std::string>& pieces) {
    constexpr std::size_t kHelpWidth = 57;
    std::string text;
    std::size_t lineStart = 0;
    for (const std::string& piece : pieces) {
        if (text.size() == lineStart) {
            // A piece is never broken, so one longer than the width stands whole on its line.
            // After 50 characters a piece of 6 still fits (50 + 1 + 6 = 57), and one of 7 starts a
            // new line.
            text += piece;
        } else if (text.size() - lineStart + 1 + piece.size() > kHelpWidth) {
            text += "\n";
            lineStart = text.size();
            text += piece;
        } else {
            text += " " + piece;
        }
    }
    return text;
}

std::string versionText(std::string_view program) {
    return std::string(program) + " " + QM_VERSION +
           "\n"
           "Copyright (C) " QM_COPYRIGHT_YEAR " " QM_AUTHORS
           "\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string bugReportText() {
    return "Report bugs to: " QM_BUG_REPORT "\nQuillmark home page: <" QM_HOMEPAGE ">\n";
}

OptionAction storeText(std::string& field) {
    // The action holds a reference, so the field must live as long as the option table may be
    // used. The last value given wins.
    return [&field](std::string_view, const std::string& value) { field = value; };
}

OptionAction storeFlag(bool& field, bool value) {
    return [&field, value](std::string_view, const std::string&) { field = value; };
}

OptionAction storeNumber(int& field, int first, int last) {
    return [&field, first, last](std::string_view option, const std::string& value) {
        int number = 0;
        // from_chars takes no leading blank or plus sign and reports overflow. The check on end
        // refuses leftovers: for 1 to 9, "7" passes, while "7x", "+7", "10" and an empty text are
        // refused and the field keeps its value.
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc{} || end != value.data() + value.size() || number < first ||
            number > last) {
            throw UsageError(std::string(option) + " takes a number from " + std::to_string(first) +
                             " to " + std::to_string(last) + ", not '" + value + "'");
        }
        field = number;
    };
}

}  // namespace qm
