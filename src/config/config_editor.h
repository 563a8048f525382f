#pragma once
// The full-screen form that edits every stored setting and saves it as a configuration file.

#include <string>

#include "config/program_settings.h"
#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// Runs the form from the file configurationFilePath (when it exists) or the record as it is,
// then saves under the name the user confirms; configFileName holds that name afterwards. The
// name field takes no character a DOS file name cannot hold; a save that fails says why on
// row 25 and asks for the name again, where an empty answer leaves without saving (false;
// configFileName as on entry, the record as edited). Esc clears the name field, as every field.
// Errors of the load are thrown as DosError to the caller.
bool editConfiguration(Console& console, Dos& dos, ProgramSettings& settings);

// Edits one printer code's digits on the given row until they are groups of three decimal
// digits, each at most 255 (or empty).
void editPrinterCode(Console& console, int row, const std::string& label, PrinterCode& code);

}  // namespace qm
