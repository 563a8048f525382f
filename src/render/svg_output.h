#pragma once
// Labels on continuous stock as one SVG strip, the labels one pitch after another as a PNG strip
// has them: the printed characters as text in DejaVu Sans Mono, each run stretched over its
// printer cells, so that the picture is small, sharp at any size and drawn by the browser.

#include <string>
#include <vector>

#include "render/label_drawing.h"
#include "render/label_sheets.h"

namespace qm {

std::string stockSvg(const std::vector<CutLabel>& labels, bool outline, const FaceMetrics& regular,
                     const FaceMetrics& bold);

}  // namespace qm
