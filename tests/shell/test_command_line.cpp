/*
 * Feeds argument lists to parseCommandLine and checks which invocation it settles on and where the
 * other words go: joined by blanks into the command tail, handed on as batch arguments, or named
 * in an error.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CommandLine, TellsOptionsFromTheProgramsOwnArgument) {
    struct Case {
        std::vector<std::string> args;
        Invocation invocation;
        std::string tail;
    } cases[] = {
        {{}, Invocation::interactive, ""},
        {{"config"}, Invocation::interactive, "config"},
        {{"my", "disk.cfg"}, Invocation::interactive, "my disk.cfg"},
        {{"-x"}, Invocation::interactive, "-x"},  // a DOS-style name, kept
        {{"--help"}, Invocation::help, ""},
        {{"DRIVEA", "--version"}, Invocation::version, "DRIVEA"},
        {{"--batch", "a.img", "--size", "3"}, Invocation::batch, ""},
        {{"--colour"}, Invocation::usageError, ""},
    };
    for (const Case& c : cases) {
        CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.invocation, c.invocation) << c.args.size();
        // The tail is compared for interactive runs only; in the other rows of the table it has no
        // effect on the result.
        if (c.invocation == Invocation::interactive) {
            EXPECT_EQ(line.commandTail, c.tail);
        }
    }
    EXPECT_EQ(parseCommandLine({"--colour"}).error, "unknown option --colour");
    // Everything after --batch is passed on unparsed, so --size is not reported as an unknown
    // option.
    EXPECT_EQ(parseCommandLine({"--batch", "a.img", "--size", "3"}).batchArguments,
              (std::vector<std::string>{"a.img", "--size", "3"}));
}

}  // namespace
}  // namespace qm
