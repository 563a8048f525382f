#pragma once
// Draws cut labels with cairo: as continuous stock (one PDF page per label, one PNG strip, or an
// SVG strip of text, svg_output.h),
// placed on label sheets for a page printer (one PDF page per sheet, printed at 100%), or the
// calibration page of a sheet. The finished file goes to a path, standard output or a command.

#include <stdexcept>
#include <string>
#include <vector>

#include "render/label_drawing.h"
#include "render/label_sheets.h"

namespace qm {

// A failure to find the font or to write the output; what() is the message for the user.
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class OutputKind { pdf, png, svg };

struct StockOutput {
    std::string path;  // a file, "-" for standard output, "|command"
    OutputKind kind = OutputKind::pdf;
    bool outline = true;  // the label's edge, drawn faintly
    double dotsPerInch = 200;
};

struct SheetOutput {
    std::string path;
    OutputKind kind = OutputKind::pdf;
    bool outline = false;  // for a test print on plain paper
    double dotsPerInch = 200;
    const LabelSheet* sheet = nullptr;
    int firstPosition = 1;
    SheetCalibration calibration;
};

// The largest PNG side cairo can draw, and the lowest resolution a long strip is drawn at.
inline constexpr double kMaxPngPixels = 32767;
inline constexpr double kMinPngDotsPerInch = 10;

// Each returns the resolution a PNG was drawn at (lower than asked when the strip is too long
// for one image), 0 for a PDF or an SVG (continuous stock only: writeSheets and writeCalibration
// throw RenderError for one). Each label is drawn on its own stock: a PDF page of its size, its
// pitch of the strip, scaled to fit a sheet's label.
double writeStock(const std::vector<CutLabel>& labels, const StockOutput& output);

double writeSheets(const std::vector<CutLabel>& labels, const SheetOutput& output);

// One sheet with every label's outline where the calibrated print puts it, and rulers across
// its four edges in millimetres and inches: where a label's real edge crosses a ruler is the
// offset to add.
double writeCalibration(const SheetOutput& output);

}  // namespace qm
