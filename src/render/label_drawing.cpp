/*
 * Turns a run's cell width and script mode into font measures, sizing height and width separately
 * so that capitals get the printer's height whatever the font's proportions.
 */
#include "render/label_drawing.h"

namespace qm {

RunGeometry runGeometry(const FaceMetrics& face, const GlyphRun& run) {
    const double heightScale = run.modes.script == ScriptMode::normal ? 1.0 : 0.5;
    RunGeometry geometry;
    // With capHeightEm 0.73 a normal em is 0.0972 / 0.73, about 0.133 inch.
    geometry.emInches = kCapHeightInches / face.capHeightEm * heightScale;
    geometry.baselineInches = run.modes.script == ScriptMode::subscript
                                  ? kSubscriptBottomInches - face.descentEm * geometry.emInches
                              : run.modes.script == ScriptMode::superscript
                                  ? kSuperscriptBaselineInches
                                  : kBaselineInches;
    geometry.emWidthInches = run.cellWidthInches / face.advanceEm;
    return geometry;
}

}  // namespace qm
