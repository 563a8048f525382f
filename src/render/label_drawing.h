#pragma once
// The measures a label is drawn with, the same for every kind of picture (PDF, PNG, SVG): where
// and how large a run of printed characters stands, from the monospaced font that draws it, and
// the label's faint edge.

#include "render/escp_interpreter.h"

namespace qm {

// A face's measures at unit size: the advance of a character, the height of a capital and the
// depth under the baseline, as fractions of its em.
struct FaceMetrics {
    double advanceEm = 0.6;
    double capHeightEm = 0.73;
    double descentEm = 0.24;
};

// Character geometry of a dot-matrix printer: capitals are 7 dots of 1/72 inch from the top of
// the line; super- and subscripts are half as high, a superscript's capitals from the top pin,
// a subscript's descenders down to the ninth pin.
inline constexpr double kCapHeightInches = 7.0 / 72.0;
inline constexpr double kBaselineInches = 7.0 / 72.0;
inline constexpr double kSubscriptBottomInches = 8.0 / 72.0;
inline constexpr double kSuperscriptBaselineInches = 3.5 / 72.0;
// An italic character leans by this much of its height, as the printer's italic table does.
inline constexpr double kItalicSlant = 0.2;

// The margin around each label on a continuous-stock page or strip.
inline constexpr double kStockMarginInches = 0.125;

// The edge of a label: a grey line with rounded corners.
inline constexpr double kOutlineGrey = 0.75;
inline constexpr double kOutlineWidthPoints = 0.5;
inline constexpr double kCornerInches = 1.0 / 16.0;

struct RunGeometry {
    double emInches = 0;        // the font's size: its em, upright
    double baselineInches = 0;  // below the top of the line
    double emWidthInches = 0;   // the em across, so that each character fills its cell
};

RunGeometry runGeometry(const FaceMetrics& face, const GlyphRun& run);

}  // namespace qm
