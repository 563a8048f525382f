#pragma once
// The program's spine: start-up, the main loop of status screen, menu and command, and Quit.

#include <string>

#include "program.h"

namespace qm {

// The whole run. Returns how it ended: the exit code and the text to leave on the terminal
// (the farewell, a report, or the missing-file message), also for a ProgramEnd thrown inside.
// The collection catalog that QM4_CATALOG names in environment is kept for the run's length.
ProgramEnd runProgram(Program& program, const std::string& commandTail,
                      const char* const* environment);

struct CollectionSession;

// Status screen, main menu and the chosen command, pass after pass, until Quit. Read and Print
// keep the collection catalog when collection is given (shell/collection_session.h).
void mainLoop(Program& program, CollectionSession* collection = nullptr);

// Printer clean-up, blank screen, farewell. Returns the ending of an orderly run.
ProgramEnd quitProgram(Program& program);

// The command-line argument: blanks before it skipped, a to z in capitals.
std::string commandLineArgument(const std::string& commandTail);

inline constexpr const char* kFarewell = "Thanks for using Quillmark!";

}  // namespace qm
