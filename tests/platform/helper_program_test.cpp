#include "platform/helper_program.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace qm {
namespace {

// Several helpers at a time, each result in its command's place, whatever order they end in.
TEST(HelperPrograms, ResultsInTheOrderOfTheCommands) {
    const std::vector<std::vector<std::string>> commands = {
        {"sh", "-c", "sleep 0.3; exit 3"},
        {"sh", "-c", "echo said >&2; exit 0"},
        {},
        {"no-such-helper-program"},
        {"sh", "-c", "kill -9 $$"},
    };
    const std::vector<HelperResult> results = runHelperPrograms(commands, 2);
    ASSERT_EQ(results.size(), commands.size());
    EXPECT_EQ(results[0].exitStatus, 3);
    EXPECT_EQ(results[1].exitStatus, 0);
    EXPECT_EQ(results[1].errorOutput, "said\n");
    EXPECT_EQ(results[2].exitStatus, -1);
    EXPECT_NE(results[3].errorOutput.find("no-such-helper-program"), std::string::npos);
    EXPECT_EQ(results[4].exitStatus, -1);
    EXPECT_EQ(results[4].errorOutput, "ended by signal 9");
}

// Another child of the program that ends meanwhile is not taken: its parent still reaps it.
TEST(HelperPrograms, AnotherChildOfTheProgramIsLeftToItsOwner) {
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) ::_exit(7);
    const std::vector<HelperResult> results =
        runHelperPrograms({{"sh", "-c", "sleep 0.3"}, {"true"}}, 1);
    EXPECT_EQ(results[0].exitStatus, 0);
    EXPECT_EQ(results[1].exitStatus, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// A helper gets its input on standard input and works in the folder it is given, in a process
// group of its own (which a signal ending the program ends).
TEST(HelperPrograms, EachRunsInAGroupOfItsOwnWithItsInputInItsFolder) {
    const test::TempDir temp;
    const std::filesystem::path& folder = temp.path;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<HelperResult> results = runHelperPrograms(
        {{{"sh", "-c", "echo $$ $(ps -o pgid= -p $$) $(pwd) \"$(cat)\" >&2"}, "label bytes", fd},
         {{"sh", "-c", "cat | wc -c >&2"}, "", -1}},
        2);
    ::close(fd);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].exitStatus, 0) << results[0].errorOutput;
    std::istringstream said(results[0].errorOutput);
    long pid = 0, group = 0;
    std::string where, input;
    said >> pid >> group >> where;
    std::getline(said >> std::ws, input);
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_EQ(where, folder.string());
    EXPECT_EQ(input, "label bytes");
    EXPECT_EQ(results[1].errorOutput, "0\n");
}

}  // namespace
}  // namespace qm
