#pragma once
// Other programs of the package run as helpers (quillmark-render for the catalog page): found
// beside this program's executable or on PATH, started with an argument vector and no shell.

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

// Runs each command (argv[0] a path or a name for PATH), at most parallel at a time, with
// standard input from /dev/null and standard output discarded; the results in their order.
std::vector<HelperResult> runHelperPrograms(const std::vector<std::vector<std::string>>& commands,
                                            int parallel);

}  // namespace qm
