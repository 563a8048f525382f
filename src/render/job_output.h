#pragma once
// Where a job of quillmark-render puts its output, and what it says of it: the target -o names,
// the kind of file, the summary's stream and words.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "render/cairo_output.h"
#include "render/escp_interpreter.h"
#include "render/render_options.h"

namespace qm {

// The output named by -o, or standard output when it is no terminal.
std::string chosenOutput(const RenderOptions& options);

// PDF for standard output and a command; a file by its ending (.pdf, .png), else UsageError.
OutputKind outputKindOf(const std::string& target);

// Where the summary of what was written goes: standard output unless the file itself does.
std::ostream& summaryStream(const std::string& target);

// The target as the summary names it: "standard output", a command in quotes, or the file.
std::string targetName(const std::string& target);

// A note when a strip too long for one PNG was drawn at a lower resolution than asked.
void noteResolution(double drawnAt, double asked);

// "1 label", "3 labels"
std::string plural(std::size_t n, std::string_view word);

// "3 labels of size 1 (3 1/2 x 15/16)"; of two sizes or more, "5 labels: 3 of size 1 (3 1/2 x
// 15/16), 2 of size 3 (2 3/4 x 2 3/4)".
std::string labelsText(const std::vector<CutLabel>& labels);

}  // namespace qm
