#pragma once
// The label stock a printer stream is laid out for, the label sheets for laser and inkjet
// printers it can be placed on, and the cutting of a printed stream into labels.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_sizes.h"
#include "render/escp_interpreter.h"

namespace qm {

// The continuous label stock of one label size, from the label size table.
using LabelStock = LabelSizeInfo;

// Where the print head's first column and the top of a label's first line stand, from the
// label's top left corner (negative: left of it, above it): the stock is aligned so that every
// line the layout prints, with the sample printer codes, lies inside the label. The head stands
// 1/32 inch left of and above every label's corner: the sample codes' one-column margin and the
// subscript of the first line then keep every printed line of every size inside the label (size 4
// prints on all 24 of its lines).
inline constexpr double kHeadLeftInches = -1.0 / 32;
inline constexpr double kHeadTopInches = -1.0 / 32;

// The interpreter's vertical units from the top of one label of the stock to the next.
constexpr std::int64_t pitchUnits(const LabelStock& stock) {
    return stock.linesPerLabel * kVerticalUnitsPerInch / 12;
}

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

extern const std::array<LabelSheet, 9> kLabelSheets;

// Finds a sheet by name, ignoring case, blanks, dashes and the maker ("5196", "Avery-5196" and
// "avery 5196" are one sheet); nullptr when there is none.
const LabelSheet* findLabelSheet(std::string_view name);

// One label cut from the stock: its lines, with y counted from the top of the label, the stock it
// is cut from and where it starts in the stream.
struct CutLabel {
    std::vector<PrintedLine> lines;
    const LabelStock* stock = nullptr;
    std::int64_t topY = 0;
};

// Cuts the printed stock into labels of the stock's pitch, from the first line of the stream on.
// There is always at least one label.
std::vector<CutLabel> cutIntoLabels(const PrintedStream& printed, const LabelStock& stock);

// One label set of a stream (the file printer appends every Print's): its labels, from the one
// whose heading is a set's first (not "Label: 2 of 3").
struct StreamLabelSet {
    int firstLabel = 0;  // among the stream's labels, from 0
    int labelCount = 0;
    int size = 0;
    bool sizeTold = false;  // by the rule of its first heading; else as the set before it
};

struct CutStream {
    std::vector<CutLabel> labels;
    std::vector<StreamLabelSet> sets;
};

// Cuts the stream into its label sets, one label after another from the first line on, each set
// at the size its heading's rule tells (the rule's length, and the line of the label it is on:
// label_sizes.h). Labels without such a rule after a set that has them are a set of their own,
// whose size no rule tells: it is cut as the set before it, a first one as fallbackSize. There is
// always at least one label.
CutStream cutIntoLabelSets(const PrintedStream& printed, int fallbackSize);

// The label size the stream's first label set was laid out for; 0 when no rule tells it.
int guessLabelSize(const PrintedStream& printed);

// How much a stock label must shrink to fit a label of the sheet: 1 when it fits.
double fitScale(const LabelSheet& sheet, const LabelStock& stock);

// Where one label goes: the sheet it is on (from 0), its position on that sheet (from 1) and
// its top left corner there.
struct SheetPlacement {
    int sheet = 0;
    int position = 1;
    double xInches = 0;
    double yInches = 0;
};

// How a printer misplaces a page, made up for: the page is scaled about the first label's top
// left corner (so that an offset read at the first label stays right), then moved.
struct SheetCalibration {
    double offsetXInches = 0;
    double offsetYInches = 0;
    double scaleX = 1;
    double scaleY = 1;

    bool operator==(const SheetCalibration&) const = default;
};

// Where a point of the sheet's template lands once calibrated.
struct SheetPoint {
    double xInches = 0;
    double yInches = 0;
};
SheetPoint calibratedPoint(const LabelSheet& sheet, const SheetCalibration& calibration,
                           double xInches, double yInches);

// Places labelCount labels in reading order (across, then down), starting at position
// firstPosition (1-based) of the first sheet; each top left corner is calibrated.
std::vector<SheetPlacement> placeOnSheets(int labelCount, const LabelSheet& sheet,
                                          int firstPosition,
                                          const SheetCalibration& calibration = {});

// The position (1-based, across then down) after the last of labelCount labels placed from
// firstPosition: 1 when the last sheet is full.
int nextPosition(const LabelSheet& sheet, int firstPosition, int labelCount);

// How far the calibrated labels run past the page's edges (0 when inside), and which sheet
// positions do.
struct PageOverrun {
    double leftInches = 0;
    double topInches = 0;
    double rightInches = 0;
    double bottomInches = 0;
    std::vector<int> positions;  // 1-based, in reading order, each once
};
PageOverrun labelsOffThePage(const LabelSheet& sheet, const SheetCalibration& calibration,
                             const std::vector<int>& positions);

// A ruler of the calibration page, across a calibrated label edge: millimetre ticks from lowMm
// to highMm (0 on the edge, positive to the right and down) with their figures at both ends on
// one side, ticks of 1/32 inch with figures at 1/8 on the other, and the names "mm" and "in"
// past one end. A ruler reaches kRulerReachMm to each side of its edge; one that would leave the
// page there is moved into the label, its 0 still on the edge, so that it reads as far past the
// edge as the page holds.
struct CalibrationRuler {
    double xInches = 0;  // where it crosses its edge, on the page
    double yInches = 0;
    bool alongX = true;  // across a left or right edge; else a top or bottom one
    int lowMm = -5;
    int highMm = 5;
    bool unitsPastHigh = true;  // the names past the high end, else before the low end
};

inline constexpr int kRulerReachMm = 5;
inline constexpr double kRulerTextPoints = 4.5;
inline constexpr double kRulerFigureGapMm = 2.6;  // from the ruler's line to its figures
inline constexpr double kRulerUnitsGapMm = 2.5;   // from its end to the names of the units

// Every label's four rulers, in the order of the positions: the left and right edge at 30% and
// 70% of the label's height, the top and bottom edge at 20% and 80% of its width.
std::vector<CalibrationRuler> calibrationRulers(const LabelSheet& sheet,
                                                const SheetCalibration& calibration);

// The part of the page a ruler takes, its figures and names included.
struct PageBox {
    double leftInches = 0;
    double topInches = 0;
    double rightInches = 0;
    double bottomInches = 0;
};
PageBox rulerExtent(const CalibrationRuler& ruler);

// Where a stock label of the given scale sits in a sheet label: centred.
SheetPoint stockCornerInSheetLabel(const LabelSheet& sheet, const LabelStock& stock, double scale);

// A length as typed: a number of inches, or a number followed by "mm" or "in".
bool parseLength(std::string_view text, double& inches);

// A scale as typed: a factor (0.98) or a percentage (98%).
bool parseScale(std::string_view text, double& factor);

// An upper byte that acted as a control code, found on the cut labels: label and line from 1,
// the line counted in the 1/12 inch lines of the layout.
struct ControlByteOnLabel {
    int label = 0;
    int line = 0;
    std::uint8_t byte = 0;
};
std::vector<ControlByteOnLabel> locateOnLabels(const std::vector<UpperControlByte>& bytes,
                                               const std::vector<CutLabel>& labels);

}  // namespace qm
