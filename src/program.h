#pragma once
// The program-wide records of one run, with the console and the DOS layer they are shown on and
// read through. main creates one Program; the commands of the shell and the print run work on it,
// and hand the layers below them (catalog, configuration, services) the records they need.

#include <functional>
#include <memory>
#include <string>

#include "catalog/disk_catalog.h"
#include "config/program_settings.h"
#include "console/console.h"
#include "platform/dos.h"
#include "services/error_trap.h"

namespace qm {

struct Program {
    Program(Console& console_, Dos& dos_) : console(console_), dos(dos_) {}
    Console& console;
    Dos& dos;

    ProgramSettings settings;
    DiskCatalog catalog;
    DiskComments diskComments;
    int labelCount = 0;
    std::unique_ptr<PrinterChannel> printerChannel;

    ErrorTrap trap;

    // Texts of the last valid label size and format shown on the status screen.
    std::string lastSizeText;
    std::string lastFormatText;
    // Row 24 of the status screen until the next command, in screen codes; empty for none.
    std::string statusNotice;
};

// The error trap on the program's console, naming the drive in force.
inline void runGuarded(Program& program, const std::function<void()>& step, int location = 0) {
    runGuarded(program.console, program.trap, program.settings.drive, step, location);
}
inline void errorTrap(Program& program, const DosError& error) {
    errorTrap(program.console, program.trap, program.settings.drive, error);
}

}  // namespace qm
