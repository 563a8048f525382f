/*
 * Decides what becomes of a DosError: the step is given up quietly or tried again, or an exception
 * ends the command or the program. runGuarded wraps a step and can repeat it, while errorTrap
 * handles an error whose step has already unwound. Both go through diskNotReadyPrompt and
 * endWithErrorReport. trap.armed tells whether these may be used; without it a plain startup text
 * ends the program. trap.errorNumber holds the number while an error is dealt with and returns to
 * 0 when the program can go on.
 */
#include "services/error_trap.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "console/output.h"
#include "console/prompts.h"

namespace qm {

namespace {

// A number with one blank (or its minus sign) before it and one blank after it.
std::string spacedNumber(int n) { return (n < 0 ? "" : " ") + std::to_string(n) + " "; }

int reportLocation(int stepLocation, const DosError& error) {
    return stepLocation != 0 ? stepLocation : error.location;
}

// The report's third line: the condition of the number in words.
std::string conditionLine(int errorNumber) {
    const std::string_view condition = errorCondition(errorNumber);
    return "Error " + std::to_string(errorNumber) + ": " +
           (condition.empty() ? std::string("an unknown condition") : std::string(condition));
}

// The text broken at blanks into lines of at most width characters (a longer word is cut).
std::vector<std::string> wrappedLines(const std::string& text, std::size_t width) {
    // The width must be at least 1, or the cutting loop below would not end. With width 4, "ab
    // cdefghij" becomes "ab", "cdef" and "ghij".
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::move(line));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
            // A moved-from string has no certain content, so it is emptied before it is used
            // again.
            line.clear();
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

std::string errorReportText(int errorNumber, int location) {
    // spacedNumber brings its own blanks, so number 7 comes out with two blanks before it and one
    // after.
    return "Error " + spacedNumber(errorNumber) + "found in line #" + spacedNumber(location) +
           "\n" + "Please make a note of this error and inform author of problem.\n" +
           conditionLine(errorNumber) + "\n";
}

std::string startupErrorReport(const DosError& error) {
    std::string report = "Quillmark could not go on: error " + std::to_string(error.number);
    const std::string_view condition = errorCondition(error.number);
    if (!condition.empty()) report += " (" + std::string(condition) + ")";
    if (!error.detail.empty()) report += ": " + error.detail;
    return report + "\n";
}

// Never returns: it shows the report on the screen, leaves trap.errorNumber set and throws
// ProgramEnd with the same report as text.
void endWithErrorReport(Console& console, ErrorTrap& trap, int errorNumber, int location,
                        const std::string& reason) {
    // The report uses whatever colours were set last.
    clearScreen(console);
    console.screen.cursorRow = 1;
    console.screen.cursorColumn = 1;
    writeText(console,
              "Error " + spacedNumber(errorNumber) + "found in line #" + spacedNumber(location));
    console.screen.cursorRow = 2;
    console.screen.cursorColumn = 1;
    writeText(console, "Please make a note of this error and inform author of problem.");
    console.screen.cursorRow = 3;
    console.screen.cursorColumn = 1;
    writeText(console, conditionLine(errorNumber));
    console.screen.cursorRow = 4;
    console.screen.cursorColumn = 1;
    console.display.present(console.screen);
    trap.errorNumber = errorNumber;
    // A drive the user may not read says why, with the fix, once the terminal is restored.
    const std::string why = errorNumber == dos_error::permissionDenied && !reason.empty()
                                ? reason + "\n"
                                : std::string();
    throw ProgramEnd{1, errorReportText(errorNumber, location) + why, true};
}

void abandonUnreadableDrive(Console& console, ErrorTrap& trap, const DosError& error) {
    // Over the status window, which the main loop draws again next.
    constexpr int kTop = 10;
    constexpr int kBottom = 15;
    constexpr int kLeft = 3;
    constexpr int kRight = 78;
    // Text starts at column 5, and 78 - 3 - 3 = 72 characters end at column 76, which keeps a
    // blank column before the border at 78.
    constexpr std::size_t kWidth = kRight - kLeft - 3;
    // Rows 11 to 13 are for the reason, 15 - 10 - 2 = 3 lines; row 14 holds the key prompt.
    constexpr std::size_t kMostLines = kBottom - kTop - 2;
    const std::string reason = error.detail.empty()
                                   ? conditionLine(error.number)
                                   : "Error " + std::to_string(error.number) + ": " + error.detail;
    // Converted before wrapping, because in CP437 one byte is one screen column and the widths
    // count bytes.
    std::vector<std::string> lines = wrappedLines(utf8StringToCp437(reason), kWidth);
    if (lines.size() > kMostLines) {
        lines.resize(kMostLines);
        // Cut to 69 characters, so that the dots end within the 72.
        lines.back() = lines.back().substr(0, kWidth - 3) + "...";
    }
    errorBuzz(console);
    drawBox(console, kTop, kLeft, kBottom, kRight, 2, 14, 4);
    for (std::size_t i = 0; i < lines.size(); ++i)
        printAt(console, kTop + 1 + static_cast<int>(i), kLeft + 2, 15, 4, lines[i]);
    printAt(console, kBottom - 1, 0, 14, 4, "The Read is abandoned.  Any key to continue...");
    waitKey(console);
    trap.errorNumber = 0;
    throw CommandAbandoned{};
}

bool diskNotReadyPrompt(Console& console, ErrorTrap& trap, const std::string& drive) {
    std::string answer;
    try {
        errorBuzz(console);
        drawBox(console, 11, 5, 13, 75, 6, 14, 4);
        answer = promptKey(console, 12, 0, 15, 4,
                           "Disk not found in drive " + drive + "! -- [C]ontinue [A]bort");
    } catch (const DosError& second) {
        // The prompt itself touches no file or device; an error raised meanwhile is not
        // recoverable and ends the program with its report.
        endWithErrorReport(console, trap, second.number, second.location);
    }
    trap.errorNumber = 0;
    // Any key but C or c counts as abort.
    return answer == "C" || answer == "c";
}

// The step may run many times, so it must be able to start over from its beginning. A return does
// not prove that it finished: a file not found also returns normally.
void runGuarded(Console& console, ErrorTrap& trap, const std::string& drive,
                const std::function<void()>& step, int location, int passedOn) {
    for (;;) {
        try {
            step();
            return;
        } catch (const DosError& error) {
            if (!trap.armed) throw ProgramEnd{1, startupErrorReport(error)};
            // Comes before the cases below, so a caller can have even file not found or disk not
            // ready passed on, with trap.errorNumber untouched.
            if (passedOn != 0 && error.number == passedOn) throw;
            trap.errorNumber = error.number;
            if (error.number == dos_error::fileNotFound) {
                trap.errorNumber = 0;
                return;
            }
            if (error.number != dos_error::diskNotReady) {
                // Does not come back, so the prompt below is reached for disk not ready alone.
                endWithErrorReport(console, trap, error.number, reportLocation(location, error),
                                   error.detail);
            }
            // C goes round the loop and runs the step again.
            if (!diskNotReadyPrompt(console, trap, drive)) throw CommandAbandoned{};
        }
    }
}

void errorTrap(Console& console, ErrorTrap& trap, const std::string& drive, const DosError& error) {
    if (!trap.armed) throw ProgramEnd{1, startupErrorReport(error)};
    trap.errorNumber = error.number;
    if (error.number == dos_error::fileNotFound) {
        trap.errorNumber = 0;
        return;
    }
    if (error.number == dos_error::diskNotReady) {
        // The failed step has unwound already, so C cannot retry it: either answer abandons.
        diskNotReadyPrompt(console, trap, drive);
        return;
    }
    // With no step location at hand, the error's own is reported.
    endWithErrorReport(console, trap, error.number, error.location, error.detail);
}

}  // namespace qm
