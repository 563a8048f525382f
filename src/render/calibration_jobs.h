#pragma once
// The jobs of quillmark-render on a sheet kind without an input stream: where its next label goes
// (--next), its calibration kept (--save-calibration), and its calibration page (--calibrate).
// Each returns the program's exit status.

#include "render/label_sheets.h"
#include "render/render_options.h"

namespace qm {

// --next: where the next label of the sheet kind goes, or setting it.
int showOrSetNext(const RenderOptions& options, const LabelSheet& sheet);

// --save-calibration with no input: keeps the offset and scale given.
int saveCalibrationOnly(const RenderOptions& options, const LabelSheet& sheet);

// --calibrate: the calibration page, printed with the calibration in force.
int writeCalibrationPage(const RenderOptions& options, const LabelSheet& sheet);

}  // namespace qm
