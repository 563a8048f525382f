/*
 * Checks the option parser against one small table that holds a text, a bounded number, a flag, an
 * option without a store function and one whose value may be left out. The store functions write
 * through references into a Settings, so a test makes a Settings, builds the table on it, parses,
 * and then looks at both the Settings and the ParsedOptions. Refused arguments arrive as a
 * UsageError, whose whole message is compared. The help, version and bug report texts are checked
 * without parsing.
 */
#include "cli/command_options.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct Settings {
    std::string output;
    int size = 0;
    bool quiet = false;
    // Starts as a word so that an option given without a value, which stores an empty text,
    // differs from one not given.
    std::string next = "unset";
};

// The options keep references to s, so s must outlive the table and each parse that uses it. The
// names size and sheet share their first letter for the sake of the abbreviation tests. The
// closing 2 of next keeps it out of optionHelp(options, 1), while optionHelp(options) lists it.
std::vector<CommandOption> table(Settings& s) {
    return {
        {"output", 'o', "FILE", "the file to write", storeText(s.output)},
        {"size", 0, "N", "label size 1-4\nfound from the stream when not given",
         storeNumber(s.size, 1, 4)},
        {"sheet", 0, "NAME", "a sheet", nullptr},
        {"quiet", 'q', "", "say less", storeFlag(s.quiet)},
        {"next", 0, "[N]", "the next position",
         [&s](std::string_view, const std::string& value) { s.next = value; }, 2},
    };
}

TEST(CommandOptions, ValuesComeInEitherFormAndOperandsAnywhere) {
    // A short option may have its value attached, as in -ob.png. The abbreviation --si fits size
    // alone, since sheet goes on with "sh". After a bare -- the rest are operands even when they
    // look like options, and a lone - is an ordinary operand or value.
    struct Case {
        std::vector<std::string> args;
        std::string output;
        int size;
        bool quiet;
        std::vector<std::string> operands;
    } cases[] = {
        {{"--output", "a.pdf", "in.prn"}, "a.pdf", 0, false, {"in.prn"}},
        {{"--output=a.pdf", "--size=3"}, "a.pdf", 3, false, {}},
        {{"in.prn", "-o", "b.png", "--size", "2", "x"}, "b.png", 2, false, {"in.prn", "x"}},
        {{"-ob.png", "-q", "--si", "4"}, "b.png", 4, true, {}},  // an unambiguous abbreviation
        {{"--quiet", "--", "--size", "-"}, "", 0, true, {"--size", "-"}},
        {{"-", "--output", "-"}, "-", 0, false, {"-"}},
        {{"--output", "--size"}, "--size", 0, false, {}},  // a value may start with "-"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Made anew for each case, since values stored by one parse would otherwise show in the
        // next.
        Settings s;
        const auto options = table(s);
        const ParsedOptions parsed = parseOptions(options, c.args);
        EXPECT_EQ(s.output, c.output);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.quiet, c.quiet);
        EXPECT_EQ(parsed.operands, c.operands);
        EXPECT_FALSE(parsed.help);
    }
}

TEST(CommandOptions, HelpVersionAndTheOptionsGivenAreReported) {
    Settings s;
    const auto options = table(s);
    ParsedOptions parsed = parseOptions(options, {"--quiet", "-h", "--next=5", "--next"});
    EXPECT_TRUE(parsed.help);
    EXPECT_FALSE(parsed.version);
    // Four arguments give three entries: -h is reported through help alone, and next counts once
    // for each time it was given.
    ASSERT_EQ(parsed.given.size(), 3U);
    EXPECT_EQ(parsed.given[0]->longName, "quiet");
    EXPECT_EQ(parsed.given[1]->longName, "next");
    EXPECT_EQ(s.next, "");  // the last --next came without a value
    // The built-in options can be abbreviated in the same way as those of the table.
    EXPECT_TRUE(parseOptions(options, {"-V"}).version);
    EXPECT_TRUE(parseOptions(options, {"--vers"}).version);
    // A second parse starts afresh.
    EXPECT_EQ(parseOptions(options, {"a", "b"}).operands, (std::vector<std::string>{"a", "b"}));
}

TEST(CommandOptions, RefusalsNameTheOptionAndTheReason) {
    // Messages name the option as it was typed, without its value, so --frobnicate=3 is reported
    // as --frobnicate. In -qx the flag q takes no value, so x is read as a further option and
    // refused. --size has no value at all, whereas --size= has an empty one, which fails as a
    // number.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--frobnicate=3"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"-qx"}, "unknown option -x"},
        {{"--s", "1"}, "--s is ambiguous (--size, --sheet)"},
        {{"--size"}, "--size needs a value (N)"},
        {{"-o"}, "-o needs a value (FILE)"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"--size", "5"}, "--size takes a number from 1 to 4, not '5'"},
        {{"--size=2x"}, "--size takes a number from 1 to 4, not '2x'"},
        {{"--size="}, "--size takes a number from 1 to 4, not ''"},
    };
    for (const auto& [args, message] : cases) {
        Settings s;
        const auto options = table(s);
        try {
            parseOptions(options, args);
            ADD_FAILURE() << args.front() << " was accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(CommandOptions, HelpListsTheModesOptionsInColumns) {
    Settings s;
    const auto options = table(s);
    // The texts line up two blanks after the longest option, "  -o, --output FILE", which is 19
    // characters, so a continuation line is indented by 21.
    EXPECT_EQ(optionHelp(options, 1),
              "  -o, --output FILE  the file to write\n"
              "      --size N       label size 1-4\n"
              "                     found from the stream when not given\n"
              "      --sheet NAME   a sheet\n"
              "  -q, --quiet        say less\n"
              "  -h, --help         show this help and exit\n"
              "  -V, --version      show the version and exit\n");
    EXPECT_NE(optionHelp(options).find("      --next[=N]     the next position\n"),
              std::string::npos);
}

TEST(CommandOptions, VersionAndBugReportLines) {
    const std::string version = versionText("quillmark-render");
    // A search backwards that may start at position 0 alone finds the text there or not at all,
    // which makes it a test of the beginning.
    EXPECT_EQ(version.rfind("quillmark-render 4.", 0), 0U);
    EXPECT_NE(version.find("\nCopyright (C) 2026 "), std::string::npos);
    EXPECT_NE(version.find("\nLicense MIT"), std::string::npos);
    EXPECT_EQ(bugReportText().rfind("Report bugs to: ", 0), 0U);
}

}  // namespace
}  // namespace qm
