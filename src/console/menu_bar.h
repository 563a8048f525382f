#pragma once
// The one bar menu of the program: items in a framed window with a description line.

#include <string>
#include <vector>

#include "console/console.h"

namespace qm {

// Returns the chosen item 1..n, or 0 when the user backed out (Esc or Up).
int runMenuBar(Console& console, const std::string& menuLine, int row, int foreground,
               int background, const std::vector<std::string>& itemDescriptions,
               const std::string& title);

}  // namespace qm
