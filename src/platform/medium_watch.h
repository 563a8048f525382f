#pragma once
// Between the diskettes of a stack: the question on standard error, the answer on an input
// (standard input), and the drive watched meanwhile for a change of medium, so that putting in
// the next diskette is enough.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace qm {

// Asks for the next diskette and waits. True when one is there: Enter was pressed, or the
// medium in source was taken out and another put in (a USB floppy drive or a loop device
// reports no medium in between; an image file changes). False for q or the end of the input.
// Meanwhile, once due has come (on the steady clock), calls atDue.
bool waitForNextDiskette(const std::string& source, int inputFd, std::ostream& prompt,
                         std::optional<std::chrono::steady_clock::time_point> due = std::nullopt,
                         const std::function<void()>& atDue = {}, int poll_ms = 300);

// Asks question and reads a line: true for an answer that starts with y or Y.
bool askYesNo(const std::string& question, int inputFd, std::ostream& prompt);

}  // namespace qm
