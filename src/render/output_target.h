#pragma once
// Where a finished PDF or PNG goes: a file (replaced only once complete), standard output ("-"),
// or the standard input of a print command ("|lp -d LASER", run by /bin/sh).

#include <string>
#include <string_view>

namespace qm {

enum class TargetKind { file, standardOutput, command };

TargetKind targetKind(const std::string& target);

// Writes bytes to the target; throws RenderError with the reason when they did not all arrive
// (for a command: when it could not be started or ended with a failure).
void deliverOutput(const std::string& target, std::string_view bytes);

}  // namespace qm
