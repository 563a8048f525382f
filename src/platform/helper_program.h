#pragma once
// Other programs of the package run as helpers (quillmark-render for the catalog page): found
// beside this program's executable or on PATH, started with an argument vector and no shell,
// each in a process group of its own that ends with the program (platform/child_groups.h).

#include <string>
#include <vector>

namespace qm {

// The helper's path beside the running executable when it is there, else its bare name, which
// is looked up in PATH when it runs.
std::string helperProgramPath(const std::string& name);

struct HelperResult {
    int exitStatus = -1;      // -1 when it could not be started or was ended by a signal
    std::string errorOutput;  // what it wrote to standard error, or why it did not run
};

struct HelperRun {
    std::vector<std::string> command;  // argv[0] a path or a name for PATH; empty: none
    std::string input;                 // its standard input
    int directory = -1;                // a descriptor of its working directory; -1: this one's
};

// Runs each helper, at most parallel at a time, with standard output discarded; the results in
// their order.
std::vector<HelperResult> runHelperPrograms(const std::vector<HelperRun>& runs, int parallel);

// The same with standard input from /dev/null.
std::vector<HelperResult> runHelperPrograms(const std::vector<std::vector<std::string>>& commands,
                                            int parallel);

}  // namespace qm
