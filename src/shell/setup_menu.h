#pragma once
// The Setup command: label format, size, copies, printer port, configuration edit and load.

#include "program.h"

namespace qm {

// Offers the setup menu until the user backs out of it or uses Edit.
void setupMenu(Program& program);
// Asks for a configuration file name and loads it; comes back until a file loads.
void loadConfigurationDialog(Program& program);

}  // namespace qm
