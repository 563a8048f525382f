#pragma once
// What quillmark-render tells the user about a stream and where it puts it: the printer kind it
// took, the bytes a printer takes as commands, labels that leave the page.

#include <optional>
#include <string>
#include <vector>

#include "render/escp_interpreter.h"
#include "render/label_sheets.h"

namespace qm {

// Which printer the stream was read for and why, when no --9pin or --24pin chose.
std::string pinsNote(const std::optional<LineSpacingHint>& hint);

// One warning per label on which bytes from 128 to 159 acted as control codes: the label, each
// line and byte, and what the byte did instead of printing. Empty when there were none.
std::vector<std::string> controlByteWarnings(const std::vector<UpperControlByte>& bytes,
                                             const std::vector<CutLabel>& labels);

// The warnings of a stream's label sets: after the first, those whose size no heading tells; with
// a size forced (--size; 0 for none), those laid out for another size. Empty when all is clear.
std::vector<std::string> labelSetWarnings(const std::vector<StreamLabelSet>& sets, int forcedSize);

// "label set 2 (labels 4 to 5)": the set of index k (from 0) by its place in the stream.
std::string labelSetName(const std::vector<StreamLabelSet>& sets, std::size_t k);

// "size 3 (2 3/4 x 2 3/4)"
std::string sizeText(int size);

// The warning for calibrated labels that run off the page; empty when all are on it.
std::string offPageWarning(const LabelSheet& sheet, const SheetCalibration& calibration,
                           const PageOverrun& overrun);

// "+1.00 mm, -0.50 mm" style texts of a calibration.
std::string offsetText(const SheetCalibration& calibration);
std::string scaleText(const SheetCalibration& calibration);

}  // namespace qm
