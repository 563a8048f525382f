#pragma once
// The label stock a printer stream is laid out for, the label sheets for laser and inkjet
// printers it can be placed on, and the cutting of a printed stream into labels.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/escp_interpreter.h"

namespace qm {

// Continuous label stock of one label size; a label set advances linesPerLabel lines of 1/12 inch.
struct LabelStock {
    int size = 0;
    double widthInches = 0;
    double heightInches = 0;
    int linesPerLabel = 0;
    std::string_view text;  // as the status screen names the size

    std::int64_t pitchUnits() const { return linesPerLabel * kVerticalUnitsPerInch / 12; }
    double pitchInches() const { return linesPerLabel / 12.0; }
};

extern const std::array<LabelStock, 4> kLabelStock;

// Size 1 to 4, or nullptr.
const LabelStock* findLabelStock(int size);

// A sheet of labels for a page printer. Positions are from the top left corner of the page.
struct LabelSheet {
    std::string_view name;   // the --sheet name
    std::string_view title;  // maker, product and what it is
    int labelSize = 0;       // the label size whose layout it takes
    double pageWidthInches = 0;
    double pageHeightInches = 0;
    double labelWidthInches = 0;
    double labelHeightInches = 0;
    int across = 0;
    int down = 0;
    double firstXInches = 0;
    double firstYInches = 0;
    double pitchXInches = 0;
    double pitchYInches = 0;

    int labelsPerSheet() const { return across * down; }
};

extern const std::array<LabelSheet, 5> kLabelSheets;

// Finds a sheet by name, ignoring case, blanks, dashes and the maker ("5196", "Avery-5196" and
// "avery 5196" are one sheet); nullptr when there is none.
const LabelSheet* findLabelSheet(std::string_view name);

// One label cut from the stock: its lines, with y counted from the top of the label.
struct CutLabel {
    std::vector<PrintedLine> lines;
};

// Cuts the printed stock into labels of the stock's pitch, from the first line of the stream on.
// There is always at least one label.
std::vector<CutLabel> cutIntoLabels(const PrintedStream& printed, const LabelStock& stock);

// The label size a stream was laid out for, read from the rule under its first heading
// (59, 66 or 46 dashes; size 3 starts with a banner line below a blank one); 0 when unclear.
int guessLabelSize(const PrintedStream& printed);

// How much a stock label must shrink to fit a label of the sheet: 1 when it fits.
double fitScale(const LabelSheet& sheet, const LabelStock& stock);

// Where one label goes: the sheet it is on (from 0) and its top left corner on that sheet.
struct SheetPlacement {
    int sheet = 0;
    double xInches = 0;
    double yInches = 0;
};

// Places labelCount labels in reading order (across, then down), starting at position
// firstPosition (1-based) of the first sheet and moved by the calibration offset.
std::vector<SheetPlacement> placeOnSheets(int labelCount, const LabelSheet& sheet,
                                          int firstPosition, double offsetXInches,
                                          double offsetYInches);

// A length as typed: a number of inches, or a number followed by "mm" or "in".
bool parseLength(std::string_view text, double& inches);

}  // namespace qm
