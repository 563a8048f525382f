#pragma once
// What the command line asks for: the interactive program with its DOS-style argument, the
// options of a modern tool, or batch labels.

#include <string>
#include <vector>

namespace qm {

enum class Invocation { interactive, help, version, batch, usageError };

struct CommandLine {
    Invocation invocation = Invocation::interactive;
    std::string commandTail;                 // the arguments joined by blanks (interactive)
    std::vector<std::string> batchArguments; // what follows --batch
    std::string error;                       // for usageError
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();

}  // namespace qm
