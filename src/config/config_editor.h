#pragma once
// The full-screen form that edits every stored setting and saves it as a configuration file.

#include <string>

#include "config/program_settings.h"
#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// Runs the form from the file configurationFilePath (when it exists) or the record as it is,
// then saves under the name the user confirms; configFileName holds that name afterwards.
// Errors of the load and the save are thrown as DosError to the caller's trap.
void editConfiguration(Console& console, Dos& dos, ProgramSettings& settings);

// Edits one printer code's digits on the given row until they are groups of three decimal
// digits, each at most 255 (or empty).
void editPrinterCode(Console& console, int row, const std::string& label, PrinterCode& code);

}  // namespace qm
