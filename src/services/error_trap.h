#pragma once
// The one error trap: every file, device and disk failure is raised as a DosError to it. It passes
// over "file not found" (53), offers "disk not ready" (71) for retry or abandon, and ends the
// program with a report for anything else. It sits below every command because every command
// raises into it and the Read retries its probe through it.

#include <functional>
#include <string>

#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// The trap's state: armed from the first pass of the main loop on, and the number it caught last.
struct ErrorTrap {
    bool armed = false;
    int errorNumber = 0;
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
// abandon (CommandAbandoned), an error of number passedOn goes on to the caller as it is, any
// other number ends the program (ProgramEnd). Before the trap is armed every error ends the
// program with a short report. drive names the drive in the question.
void runGuarded(Console& console, ErrorTrap& trap, const std::string& drive,
                const std::function<void()>& step, int location = 0, int passedOn = 0);

// The trap's decision for an error that reached the main loop outside a guarded step.
void errorTrap(Console& console, ErrorTrap& trap, const std::string& drive, const DosError& error);

// Error 71: buzz, window and "[C]ontinue [A]bort". True when the user answered C (retry).
bool diskNotReadyPrompt(Console& console, ErrorTrap& trap, const std::string& drive);

// A Read of a drive the user may not read (error 70): the reason (the error's detail, e.g. the
// group to join) in a window until a key, then the Read is abandoned (CommandAbandoned).
[[noreturn]] void abandonUnreadableDrive(Console& console, ErrorTrap& trap, const DosError& error);

// The report of an error the trap cannot recover from: shown on the screen, then thrown as
// ProgramEnd carrying the same text (and reason, the fix, for a drive the user may not read)
// and exit status 1.
[[noreturn]] void endWithErrorReport(Console& console, ErrorTrap& trap, int errorNumber,
                                     int location, const std::string& reason = {});

// The two report lines, "Error  62 found in line # 0 " and the request to tell the author.
std::string errorReportText(int errorNumber, int location);

// The short report for an error before the trap is armed (start-up, the CONFIG run).
std::string startupErrorReport(const DosError& error);

}  // namespace qm
