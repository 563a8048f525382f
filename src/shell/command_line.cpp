#include "shell/command_line.h"

namespace qm {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help") {
            line.invocation = Invocation::help;
            return line;
        }
        if (a == "--version") {
            line.invocation = Invocation::version;
            return line;
        }
        if (a == "--batch") {
            line.invocation = Invocation::batch;
            line.batchArguments.assign(arguments.begin() + i + 1, arguments.end());
            return line;
        }
        if (a.rfind("--", 0) == 0) {
            line.invocation = Invocation::usageError;
            line.error = "unknown option " + a;
            return line;
        }
        if (!line.commandTail.empty()) line.commandTail += ' ';
        line.commandTail += a;
    }
    return line;
}

std::string usageText() {
    return "Usage: quillmark [NAME[.EXT] | CONFIG]\n"
           "       quillmark --batch [OPTIONS] IMAGE...\n"
           "       quillmark --help | --version\n"
           "\n"
           "Prints diskette labels on a dot-matrix printer. Without an argument the settings\n"
           "come from QUILLMRK.CFG in $QM4; NAME loads NAME.CFG; CONFIG (any case) runs the\n"
           "configuration editor.\n"
           "\n"
           "Batch labels (no screen; each IMAGE is an image file, a block device or a directory):\n"
           "  --config NAME    configuration file (default QUILLMRK.CFG)\n"
           "  --format N       label format 1-4 (Name/Size/Date, Name/Size, Name only,\n"
           "                   Name/Comment)\n"
           "  --size N         label size 1-4 (3 1/2 x 15/16, 4 x 1 7/16, 2 3/4 x 2 3/4,\n"
           "                   2 3/4 x 2)\n"
           "  --copies N       copies of each label set, 1-9\n"
           "  --comments FILE  up to five disk comment lines (^ centres a line)\n"
           "  --output FILE    write the labels to FILE instead of the printer port\n"
           "  --catalog FILE   write a catalog of every entry, FILE.csv or FILE.json\n"
           "  --no-print       read only (with --catalog)\n"
           "\n"
           "Environment: QM4 (configuration directory), QM4_A and QM4_B (drives: image file,\n"
           "device or directory), QM4_LPT1 and QM4_LPT2 (printers: device, file or |command),\n"
           "NO_COLOR. See man quillmark and /usr/share/doc/quillmark/qm4.txt.\n";
}

std::string versionText() { return std::string("quillmark ") + QM_VERSION + "\n"; }

}  // namespace qm
