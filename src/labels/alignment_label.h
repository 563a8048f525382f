#pragma once
// One label for lining up continuous stock before a run: a frame of marks in the first and last
// lines and columns a label set of the size prints, one label pitch long.

#include <optional>
#include <string>

#include "program.h"

namespace qm {

// The lines and columns a label set of a size prints on, counted from 1 within its label.
struct PrintedArea {
    int firstLine = 0;
    int lastLine = 0;
    int linesPerLabel = 0;  // the pitch: every label set takes a whole number of these
    int columns = 0;        // in condensed print
};

// Null for a size outside 1..4.
std::optional<PrintedArea> printedArea(LabelSize size);

// Writes the test label of settings.labelSize to the printer channel, in the print of a label
// set (line set, subscript, condensed). Expects a size from 1 to 4; channel errors are passed on.
void printTestLabel(Program& program);

}  // namespace qm
