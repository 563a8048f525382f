#pragma once
// The command-line parser both programs share: a table of options read with getopt_long, so that
// every option takes "--opt value" and "--opt=value", unambiguous abbreviations, options before,
// between and after the operands, and "--" to end them, as GNU tools do. -h/--help and
// -V/--version belong to every table.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A command line that cannot be carried out: its one-line reason (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Checks and keeps the value of an option; option is its name as typed in the messages
// ("--size"), value is empty for an option without one. Throws UsageError.
using OptionAction = std::function<void(std::string_view option, const std::string& value)>;

// One option of a program: one line of its table.
struct CommandOption {
    std::string_view longName;   // "size" for --size
    char shortName = 0;          // 'o' for -o, 0 for none
    std::string_view valueName;  // "N": takes a value; "[N]": takes one only as --opt=N; "": none
    std::string help;            // the --help text; each "\n" starts an indented further line
    OptionAction apply;
    unsigned modes = ~0U;  // the program's modes the option belongs to, as bits
};

struct ParsedOptions {
    bool help = false;
    bool version = false;
    std::vector<std::string> operands;        // in their order
    std::vector<const CommandOption*> given;  // every option given, in order
};

// Reads arguments (without the program's name) against options; applies each option as it
// comes. Throws UsageError for an unknown or ambiguous option, a missing or unexpected value, or
// what an option's action refuses.
ParsedOptions parseOptions(std::span<const CommandOption> options,
                           const std::vector<std::string>& arguments);

// The option lines of --help for the options of mode, with -h and -V last.
std::string optionHelp(std::span<const CommandOption> options, unsigned mode = ~0U);

// Pieces joined by blanks into help lines of at most 57 characters, "\n" between the lines, so
// that help beside option names of up to 21 characters fits 80 columns; no piece is broken.
std::string wrappedHelp(const std::vector<std::string>& pieces);

// The --version text: the program and version, the copyright and licence lines.
std::string versionText(std::string_view program);

// The last lines of every --help: where to report bugs and the home page.
std::string bugReportText();

// Actions for the common kinds of value.
OptionAction storeText(std::string& field);
OptionAction storeFlag(bool& field, bool value = true);
// A whole number from first to last; anything else is refused, naming the range.
OptionAction storeNumber(int& field, int first, int last);

}  // namespace qm
