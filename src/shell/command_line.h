#pragma once
// What quillmark's command line asks for: the interactive program with its DOS-style argument,
// batch labels, or a test label; --help and --version in each.

#include <string>
#include <vector>

#include "shell/batch_run.h"
#include "shell/catalog_commands.h"

namespace qm {

enum class Invocation {
    interactive,
    batch,
    listDrives,
    testLabel,
    catalog,
    help,
    version,
    usageError
};

struct CommandLine {
    Invocation invocation = Invocation::interactive;
    std::string commandTail;  // interactive: the operands joined by blanks (a name or CONFIG)
    BatchOptions batch;       // also the configuration, size and output of the test label
    CatalogOptions catalog;
    std::string modeOption;  // the option that chose the mode, as typed ("--batch")
    // help and version: the text for standard output; usageError: the one line for standard
    // error, with a pointer to --help.
    std::string text;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace qm
