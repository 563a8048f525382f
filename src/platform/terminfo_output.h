#pragma once
// Terminfo capabilities written to the terminal on standard output, their padding handled.

#include <string>

namespace qm {

// The current terminal's string capability, or "" when it has none.
std::string capabilityString(const char* name);

// The string with its padding delays ("$<5>", "$<2*/>") taken out: the bytes a signal handler
// writes, which cannot call tputs.
std::string withoutPadding(const std::string& capability);

// Writes a capability string (its parameters applied) through tputs, after what stdio holds,
// and flushes.
void putCapability(const std::string& capability);

// Moves the terminal's cursor to a 1-based row and column (cup); false when it cannot.
bool putCursorAddress(int row, int column);

}  // namespace qm
