#pragma once
// The lower part of the main screen: settings in force, figures of the last disk, comments.

#include <string>

#include "program.h"

namespace qm {

// Computes the label count, then draws the status window, the comments window and rows 24-25.
void showStatusScreen(Program& program);
// Draws the comments window, row 24 and the banner on row 25.
void showCommentsPanel(Program& program);

}  // namespace qm
