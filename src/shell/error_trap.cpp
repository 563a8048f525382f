/*
 * Decides what happens after a DosError. A missing file is passed over, a disk that is not ready
 * brings up a question, and other errors end the program by throwing ProgramEnd with a report.
 * Before the trap is armed there is no such choice: each error ends the program with a short text.
 * runGuarded wraps a single step and can run it again, while errorTrap is called after a command
 * has failed and can only give it up.
 */
#include "shell/error_trap.h"

#include <array>
#include <utility>

#include "console/output.h"
#include "console/prompts.h"

namespace qm {

namespace {

// The size must equal the number of rows. With fewer rows the rest would be zero and null, and
// errorCondition(0) would build a string from a null pointer.
constexpr std::array<std::pair<int, const char*>, 21> kConditions{{
    {5, "a value out of range for an operation"},
    {7, "out of memory"},
    {14, "out of text space"},
    {24, "device timeout (printer)"},
    {25, "device fault (printer)"},
    {27, "out of paper"},
    {52, "bad file name or number"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {57, "device input/output error"},
    {61, "disk full"},
    {62, "input past end of file"},
    {64, "bad file name"},
    {67, "too many files"},
    {68, "device unavailable"},
    {70, "permission denied"},
    {71, "disk not ready"},
    {72, "disk-media error"},
    {75, "path or file access error"},
    {76, "path not found"},
}};

// A number with one blank (or its minus sign) before it and one blank after it.
std::string spacedNumber(int n) { return (n < 0 ? "" : " ") + std::to_string(n) + " "; }

// The guarded step's location wins over the error's own; 0 means that the step has none.
int reportLocation(int stepLocation, const DosError& error) {
    return stepLocation != 0 ? stepLocation : error.location;
}

}  // namespace

std::string errorCondition(int errorNumber) {
    for (const auto& [number, condition] : kConditions) {
        if (number == errorNumber) return condition;
    }
    return {};
}

std::string errorReportText(int errorNumber, int location) {
    return "Error " + spacedNumber(errorNumber) + "found in line #" + spacedNumber(location) +
           "\n" + "Please make a note of this error and inform author of problem.\n";
}

// Number 53 with a detail gives "error 53 (file not found): " and the detail; an unknown number
// leaves out the parentheses.
std::string startupErrorReport(const DosError& error) {
    std::string report = "Quillmark could not go on: error " + std::to_string(error.number);
    const std::string condition = errorCondition(error.number);
    if (!condition.empty()) report += " (" + condition + ")";
    if (!error.detail.empty()) report += ": " + error.detail;
    return report + "\n";
}

// Never returns. The report is drawn for the screen and also carried in the exception, because the
// screen's copy is lost when the terminal is restored.
void endWithErrorReport(Program& program, int errorNumber, int location,
                        const std::string& reason) {
    Console& console = program.console;
    // The report uses whatever colours were set last.
    clearScreen(console);
    console.screen.cursorRow = 1;
    console.screen.cursorColumn = 1;
    writeText(console, "Error " + spacedNumber(errorNumber) + "found in line #" +
                           spacedNumber(location));
    console.screen.cursorRow = 2;
    console.screen.cursorColumn = 1;
    writeText(console, "Please make a note of this error and inform author of problem.");
    // Leaves the cursor below the two lines of the report.
    console.screen.cursorRow = 3;
    console.screen.cursorColumn = 1;
    console.display.present(console.screen);
    program.errorNumber = errorNumber;
    // A drive the user may not read says why, with the fix, once the terminal is restored.
    const std::string why = errorNumber == dos_error::permissionDenied && !reason.empty()
                                ? reason + "\n"
                                : std::string();
    throw ProgramEnd{0, errorReportText(errorNumber, location) + why, true};
}

bool diskNotReadyPrompt(Program& program) {
    Console& console = program.console;
    std::string answer;
    try {
        errorBuzz(console);
        drawBox(console, 11, 5, 13, 75, 6, 14, 4);
        answer = promptKey(console, 12, 0, 15, 4,
                           "Disk not found in drive " + program.settings.drive +
                               "! -- [C]ontinue [A]bort");
    } catch (const DosError& second) {
        // The prompt itself touches no file or device; an error raised meanwhile is not
        // recoverable and ends the program with its report.
        endWithErrorReport(program, second.number, second.location);
    }
    program.errorNumber = 0;
    // Any key other than C or c counts as abort.
    return answer == "C" || answer == "c";
}

// On C the whole step runs again from its start, so a step must bear being repeated after a
// partial run. Abort leaves through CommandAbandoned, which takes the user back to the main menu.
void runGuarded(Program& program, const std::function<void()>& step, int location) {
    for (;;) {
        try {
            step();
            return;
        } catch (const DosError& error) {
            if (!program.trapArmed) throw ProgramEnd{1, startupErrorReport(error)};
            program.errorNumber = error.number;
            // The step counts as finished although it broke off, so a caller that needs the file
            // must find out for itself whether it was read.
            if (error.number == dos_error::fileNotFound) {
                program.errorNumber = 0;
                return;
            }
            if (error.number != dos_error::diskNotReady) {
                endWithErrorReport(program, error.number, reportLocation(location, error),
                                   error.detail);
            }
            if (!diskNotReadyPrompt(program)) throw CommandAbandoned{};
        }
    }
}

// Returns after a missing file or a disk that is not ready, and the caller then goes on as if the
// command were over; for other errors it throws.
void errorTrap(Program& program, const DosError& error) {
    if (!program.trapArmed) throw ProgramEnd{1, startupErrorReport(error)};
    program.errorNumber = error.number;
    if (error.number == dos_error::fileNotFound) {
        program.errorNumber = 0;
        return;
    }
    if (error.number == dos_error::diskNotReady) {
        // The failed step has unwound already, so C cannot retry it: either answer abandons.
        diskNotReadyPrompt(program);
        return;
    }
    endWithErrorReport(program, error.number, error.location, error.detail);
}

}  // namespace qm
