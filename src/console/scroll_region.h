#pragma once
// BIOS video scroll (functions 06h/07h) of a screen rectangle, writing the freed line.

#include <string_view>

#include "console/console.h"

namespace qm {

// Scrolls rows top..bottom, columns left..right (1-based) by lines, up for direction 1, down for
// -1 (anything else draws nothing), filling with the attribute of the cell at (top-1, left-1), then
// writes text unchanged at the start of the freed line in that attribute.
void scrollRegion(Console& console, int top, int left, int bottom, int right, int lines,
                  int direction, std::string_view text);

}  // namespace qm
