/*
 * Checks how parseCommandLine turns the arguments, given without the program's name, into an
 * Invocation and the data that belongs to it. Interactive runs get a commandTail, batch and test
 * label runs share the batch options, and catalog commands have options of their own. Help,
 * version and usage errors carry their output in text. Most tests are tables of argument lists
 * with the expected outcome, and each call is parsed on its own, so the order of the cases does
 * not matter.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Words without a leading dash are joined by one blank into the command tail, as "my" and
// "disk.cfg" become "my disk.cfg".
TEST(CommandLine, TellsTheProgramsOwnArgumentFromOptions) {
    // An option decides over a plain word before it: DRIVEA with --version shows the version and
    // leaves the tail empty. After "--" a word is no longer an option, but -x is still refused as
    // a configuration name.
    struct Case {
        std::vector<std::string> args;
        Invocation invocation;
        std::string tail;
    } cases[] = {
        {{}, Invocation::interactive, ""},
        {{"config"}, Invocation::interactive, "config"},
        {{"my", "disk.cfg"}, Invocation::interactive, "my disk.cfg"},
        {{"--help"}, Invocation::help, ""},
        {{"-h"}, Invocation::help, ""},
        {{"DRIVEA", "--version"}, Invocation::version, ""},
        {{"-V"}, Invocation::version, ""},
        {{"--batch", "a.img", "--size", "3"}, Invocation::batch, ""},
        {{"--colour"}, Invocation::usageError, ""},
        {{"-x"}, Invocation::usageError, ""},
        {{"--", "-x"}, Invocation::usageError, ""},
        {{"-"}, Invocation::usageError, ""},
    };
    for (const Case& c : cases) {
        // The first case has no arguments, and front() of an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
        CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.invocation, c.invocation) << line.text;
        EXPECT_EQ(line.commandTail, c.tail);
    }
}

TEST(CommandLine, BatchOptionsInEitherFormAroundTheImages) {
    // Values come both after "=" and as the next argument, and images stand between the options.
    // The value -o.prn may start with a dash, and after "--" so may an image. The catalog's ending
    // is accepted in capitals.
    CommandLine line = parseCommandLine({"--batch", "a.img", "--size=3", "--format", "4",
                                         "--copies=9", "--config", "EPSON9", "b.img",
                                         "--comments", "c.txt", "--output=-o.prn",
                                         "--catalog", "all.JSON", "--", "--c.img"});
    ASSERT_EQ(line.invocation, Invocation::batch) << line.text;
    const BatchOptions& b = line.batch;
    // The images keep the order in which they were given, also across "--".
    EXPECT_EQ(b.sources, (std::vector<std::string>{"a.img", "b.img", "--c.img"}));
    EXPECT_EQ(b.labelSize, 3);
    EXPECT_EQ(b.labelFormat, 4);
    EXPECT_EQ(b.copies, 9);
    EXPECT_EQ(b.configName, "EPSON9");
    EXPECT_EQ(b.commentsFile, "c.txt");
    EXPECT_EQ(b.outputFile, "-o.prn");
    EXPECT_EQ(b.catalogFile, "all.JSON");
    EXPECT_TRUE(b.print);

    // --batch may follow its image. Size and format start at 0, outside the range an option can
    // set, so 0 means not given; copies start at a usable 1.
    BatchOptions defaults = parseCommandLine({"a.img", "--batch"}).batch;
    EXPECT_EQ(defaults.configName, "QUILLMRK.CFG");
    EXPECT_EQ(defaults.labelFormat, 0);
    EXPECT_EQ(defaults.labelSize, 0);
    EXPECT_EQ(defaults.copies, 1);
    EXPECT_TRUE(defaults.catalogFile.empty());

    // A batch may write its catalog without printing labels; print is true unless something turns
    // it off.
    EXPECT_FALSE(parseCommandLine({"--batch", "--no-print", "--catalog", "x.csv", "a"}).batch.print);
}

TEST(CommandLine, TestLabelTakesTheSizeTheConfigurationAndTheOutput) {
    // The test label has no options structure of its own; its size, output and configuration
    // arrive in the batch options.
    CommandLine line = parseCommandLine(
        {"--test-label", "--size=2", "--output", "align.prn", "--config", "EPSON24"});
    ASSERT_EQ(line.invocation, Invocation::testLabel) << line.text;
    EXPECT_EQ(line.batch.labelSize, 2);
    EXPECT_EQ(line.batch.outputFile, "align.prn");
    EXPECT_EQ(line.batch.configName, "EPSON24");
    CommandLine plain = parseCommandLine({"--test-label"});
    ASSERT_EQ(plain.invocation, Invocation::testLabel) << plain.text;
    EXPECT_EQ(plain.batch.labelSize, 0);  // the configured size
    EXPECT_TRUE(plain.batch.outputFile.empty());
    CommandLine help = parseCommandLine({"--test-label", "--help"});
    // Searching backwards from position 0 can match only at 0, so this asks whether the text
    // starts with the usage line.
    EXPECT_EQ(help.text.rfind("Usage: quillmark --test-label [OPTION]...\n", 0), 0U);
    EXPECT_NE(help.text.find("\n      --size N "), std::string::npos);
    // The help leaves out what the mode refuses: --copies with --test-label is a usage error.
    EXPECT_EQ(help.text.find("--copies"), std::string::npos);
}

TEST(CommandLine, CatalogCommandsOneAtATime) {
    // --find and --comment may go together and count as one command; the others exclude each
    // other. The case with A.EXE and B.EXE is what arrives when the shell expands an unquoted
    // *.EXE: the first name is taken as the pattern and the second is left over, so the message
    // speaks of quoting.
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    } cases[] = {
        {{"--find", "*.EXE"}, ""},
        {{"--find=READ?E.*", "--comment", "letters"}, ""},
        {{"--comment", "budget"}, ""},
        {{"--list-disks"}, ""},
        {{"--export", "json"}, ""},
        {{"--catalog-html", "-page"}, ""},
        {{"--find", "A.EXE", "B.EXE"},
         "unexpected 'B.EXE'; quote a pattern so that the shell leaves it alone: --find '*.EXE'"},
        {{"--find", ""}, "--find needs a text to look for"},
        {{"--export", "xml"}, "--export needs csv or json"},
        {{"--catalog-html", ""}, "--catalog-html needs a directory"},
        {{"--duplicates"}, ""},
        {{"--list-disks", "--find", "X"},
         "--find or --comment, --list-disks, --duplicates, --export and --catalog-html are one "
         "at a time"},
        {{"--duplicates", "--export", "csv"},
         "--find or --comment, --list-disks, --duplicates, --export and --catalog-html are one "
         "at a time"},
        {{"--verify", "--find", "X"}, "--verify cannot be combined with --find"},
        {{"--find", "X", "--batch", "a.img"}, "--batch cannot be combined with --find"},
        {{"--find", "X", "--size", "3"}, "--size is an option of --batch and --test-label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandLine line = parseCommandLine(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(line.invocation, Invocation::catalog) << line.text;
        } else {
            EXPECT_EQ(line.invocation, Invocation::usageError);
            // The table leaves out the common ending; the full text for xml is "--export needs csv
            // or json; try 'quillmark --help'".
            EXPECT_EQ(line.text, c.error + "; try 'quillmark --help'");
        }
    }
    // The two options come in the other order than in the table, and each keeps its own text.
    const CatalogOptions both = parseCommandLine({"--comment=tax", "--find", "*.WK1"}).catalog;
    EXPECT_TRUE(both.find && both.comment);
    EXPECT_EQ(both.pattern, "*.WK1");
    EXPECT_EQ(both.commentText, "tax");
    EXPECT_EQ(parseCommandLine({"--export=csv"}).catalog.exportFormat, "csv");
    // The word after --catalog-html is its value even with a leading dash.
    EXPECT_EQ(parseCommandLine({"--catalog-html", "-page"}).catalog.pageDirectory, "-page");
}

// --verify alone reads one drive or image as a batch that prints nothing; with --batch the disks
// of the batch, named or of --each; --checksums belongs to batch.
TEST(CommandLine, VerifyReadsADiskOrTheDisksOfABatch) {
    const CommandLine one = parseCommandLine({"--verify", "A"});
    ASSERT_EQ(one.invocation, Invocation::batch) << one.text;
    EXPECT_TRUE(one.batch.verify);
    EXPECT_FALSE(one.batch.print);
    EXPECT_EQ(one.batch.sources, std::vector<std::string>{"A"});
    // With --batch, --verify needs no operand, since --each names the drive; printing is off here
    // as well.
    const CommandLine stack = parseCommandLine({"--batch", "--each", "A", "--verify"});
    ASSERT_EQ(stack.invocation, Invocation::batch) << stack.text;
    EXPECT_TRUE(stack.batch.verify);
    EXPECT_EQ(stack.batch.eachDrive, "A");
    EXPECT_FALSE(stack.batch.print);
    const CommandLine sums = parseCommandLine({"--batch", "--checksums", "a.img"});
    EXPECT_TRUE(sums.batch.checksums);
    EXPECT_EQ(parseCommandLine({"--verify"}).text,
              "--verify needs one drive (A or B) or image; try 'quillmark --help'");
    // Several images need --batch; --verify alone takes exactly one.
    EXPECT_EQ(parseCommandLine({"--verify", "a.img", "b.img"}).invocation, Invocation::usageError);
    EXPECT_EQ(parseCommandLine({"--checksums", "a.img"}).text,
              "--checksums is an option of --batch; try 'quillmark --help'");
}

TEST(CommandLine, UsageErrorsAreOneLineWithAPointerToTheModesHelp) {
    // The pointer at the end depends on the mode: --frobnicate alone leads to the general help,
    // after --batch to the help of batch. Numbers are tried just outside their range, 5 for sizes
    // 1 to 4 and 0 for copies 1 to 9. An option may lack its value, as --config does, or have one
    // too many, as --no-print=1.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate; try 'quillmark --help'"},
        {{"-x"}, "unknown option -x; try 'quillmark --help'"},
        {{"--", "-x"}, "'-x' is not a configuration name; try 'quillmark --help'"},
        {{"--size", "3"},
         "--size is an option of --batch and --test-label; try 'quillmark --help'"},
        {{"--test-label", "--copies", "2"},
         "--copies is an option of --batch; try 'quillmark --test-label --help'"},
        {{"--test-label", "a.img"},
         "--test-label takes no operands (got 'a.img'); try 'quillmark --test-label --help'"},
        {{"--test-label", "--batch", "a.img"},
         "--batch cannot be combined with --test-label; try 'quillmark --test-label --help'"},
        {{"--batch", "--frobnicate", "a"},
         "unknown option --frobnicate; try 'quillmark --batch --help'"},
        {{"--batch"}, "--batch needs at least one image, device or directory; try 'quillmark "
                      "--batch --help'"},
        {{"--batch", "--size", "5", "a"},
         "--size takes a number from 1 to 4, not '5'; try 'quillmark --batch --help'"},
        {{"--batch", "--copies=0", "a"},
         "--copies takes a number from 1 to 9, not '0'; try 'quillmark --batch --help'"},
        {{"--batch", "--config"}, "--config needs a value (NAME); try 'quillmark --batch --help'"},
        {{"--batch", "--catalog", "x.txt", "a"},
         "--catalog needs a file ending in .csv or .json; try 'quillmark --batch --help'"},
        {{"--batch", "--no-print=1", "a"},
         "--no-print takes no value; try 'quillmark --batch --help'"},
    };
    for (const auto& [args, message] : cases) {
        const CommandLine line = parseCommandLine(args);
        EXPECT_EQ(line.invocation, Invocation::usageError) << args.front();
        EXPECT_EQ(line.text, message);
        EXPECT_EQ(line.text.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, EachModeHasItsOwnHelp) {
    const CommandLine general = parseCommandLine({"--help"});
    EXPECT_EQ(general.text.rfind("Usage: quillmark [NAME[.EXT] | CONFIG]\n", 0), 0U);
    EXPECT_NE(general.text.find("      --batch "), std::string::npos);
    // The general help names the modes but not their options, which are in each mode's own help.
    EXPECT_EQ(general.text.find("--size"), std::string::npos);

    // In the second order --help comes before the mode, so the help can be chosen only after the
    // whole line has been looked at.
    for (const auto& args : {std::vector<std::string>{"--batch", "--help"},
                             std::vector<std::string>{"--help", "--batch"}}) {
        const CommandLine batch = parseCommandLine(args);
        ASSERT_EQ(batch.invocation, Invocation::help);
        EXPECT_EQ(batch.text.rfind("Usage: quillmark --batch [OPTION]... IMAGE...\n", 0), 0U);
        EXPECT_NE(batch.text.find("\n      --size N "), std::string::npos);
        EXPECT_NE(batch.text.find("\n  -h, --help "), std::string::npos);
    }
    for (const std::string& text : {general.text, parseCommandLine({"--batch", "-h"}).text}) {
        EXPECT_NE(text.find("\nReport bugs to: "), std::string::npos);
        // The loop below measures only lines that end in a line feed; this makes sure that the
        // last one does too.
        EXPECT_EQ(text.back(), '\n');
        std::size_t start = 0;
        // The condition sets end before anything reads it. The length leaves out the line feed, so
        // a line of 80 characters passes and one of 81 fails.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 80U) << text.substr(start, end - start);
    }
    // --version wins over --batch, and the missing image is not reported.
    const CommandLine version = parseCommandLine({"--batch", "--version"});
    EXPECT_EQ(version.invocation, Invocation::version);
    // Only the major number is fixed, so a new minor version does not break the test.
    EXPECT_EQ(version.text.rfind("quillmark 4.", 0), 0U);
    EXPECT_NE(version.text.find("License MIT"), std::string::npos);
}

}  // namespace
}  // namespace qm
