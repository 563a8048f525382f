#pragma once
// One-key questions and rotating notices.

#include <string>
#include <string_view>

#include "console/console.h"

namespace qm {

// Shows text + " [ ]" and waits for one key of code 33-126, echoed between the brackets.
// column 0 centres (40 - L/2, halves to even). Returns the key exactly as typed.
std::string promptKey(Console& console, int row, int column, int foreground, int background,
                      std::string_view text);

// Rotates message left one character every 0.1 s, centred on centreColumn (0 = 40), until a key
// is pressed; the key is consumed.
void marqueeWait(Console& console, int row, int centreColumn, int foreground, int background,
                 std::string_view message);

}  // namespace qm
