#pragma once
// The error trap's pieces beyond runGuarded and errorTrap (src/program.h).

#include <string>

#include "platform/dos.h"
#include "program.h"

namespace qm {

// Location numbers of the steps the shell guards; shown after "found in line #" in the report.
// A command's errors that carry no location of their own are reported with 1000 + its menu number.
namespace location {
inline constexpr int mainMenuCommand = 1000;
inline constexpr int quitCleanUp = 1090;
inline constexpr int setupEditReload = 1450;
}  // namespace location

// Error 71: buzz, window and "[C]ontinue [A]bort". True when the user answered C (retry).
bool diskNotReadyPrompt(Program& program);

// The report of an error the trap cannot recover from: shown on the screen, then thrown as
// ProgramEnd carrying the same text.
[[noreturn]] void endWithErrorReport(Program& program, int errorNumber, int location,
                                     const std::string& reason = {});

// The two report lines, "Error  62 found in line # 0 " and the request to tell the author.
std::string errorReportText(int errorNumber, int location);

// The short report for an error before the trap is armed (start-up, the CONFIG run).
std::string startupErrorReport(const DosError& error);

// The condition an error number names ("disk not ready"), or "" for an unknown number.
std::string errorCondition(int errorNumber);

}  // namespace qm
