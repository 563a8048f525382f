#pragma once
// The program-wide records of one run, with the console and the DOS layer they are shown on and
// read through. main creates one Program and every command works on it.

#include <functional>
#include <memory>
#include <string>

#include "catalog/disk_catalog.h"
#include "config/program_settings.h"
#include "console/console.h"
#include "platform/dos.h"

namespace qm {

struct CollectionSession;

struct Program {
    Program(Console& console_, Dos& dos_) : console(console_), dos(dos_) {}
    Console& console;
    Dos& dos;

    ProgramSettings settings;
    DiskCatalog catalog;
    DiskComments diskComments;
    int labelCount = 0;
    int labelNumber = 0;  // printing state of the current copy
    int lineCount = 0;
    std::unique_ptr<PrinterChannel> printerChannel;

    // Error trap: armed from the first pass of the main loop on.
    bool trapArmed = false;
    int errorNumber = 0;

    // Texts of the last valid label size and format shown on the status screen.
    std::string lastSizeText;
    std::string lastFormatText;
    // Row 24 of the status screen until the next command, in screen codes; empty for none.
    std::string statusNotice;

    // The collection catalog, when QM4_CATALOG names one (shell/collection_session.h).
    std::shared_ptr<CollectionSession> collection;
};

// Thrown when the error trap abandons the command in progress; the main loop starts a new pass.
struct CommandAbandoned {};

// Thrown to end the program after a report (the error trap's fatal report, a start-up failure).
// The report is shown on the restored terminal too.
struct ProgramEnd {
    int exitCode = 0;
    std::string report;
    bool reportOnScreen = false;  // the program's last screen shows the report too
};

// Runs one guarded step under the error trap: error 53 passes over the step, 71 asks to retry or
// abandon (CommandAbandoned), any other number ends the program (ProgramEnd). Before the trap is
// armed every error ends the program with a short report.
void runGuarded(Program& program, const std::function<void()>& step, int location = 0);

// The trap's decision for an error that reached the main loop outside a guarded step.
void errorTrap(Program& program, const DosError& error);

}  // namespace qm
