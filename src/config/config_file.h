#pragma once
// The configuration file: the program directory, file names, loading, saving and the
// missing-file message.

#include <string>
#include <string_view>

#include "config/program_settings.h"
#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// Sets programDirectory from the first environment entry (an environ-style array ending in
// nullptr) whose first four characters, in capitals, are "QM4=". The value is a host path: at
// most 120 characters, blanks at both ends removed, "/" appended unless present, case kept. No
// entry, or an empty value, gives the empty text: the current directory.
void readProgramDirectory(ProgramSettings& settings, const char* const* environment);

// Rewrites configFileName as its part before the first ".", without blanks at its ends, in
// capitals, followed by ".CFG" (mine, MINE.TXT and my.cfg.old give MINE.CFG, MINE.CFG, MY.CFG).
void normalizeConfigFileName(ProgramSettings& settings);

// Reads configurationFilePath into the settings. Throws DosError: the open's own errors, and
// 62 (input past end) when the file ends before the last field of its layout; fields read
// before that keep their new values.
void loadConfiguration(Dos& dos, ProgramSettings& settings);

// The reader itself, on the bytes of a file; throws DosError 62 as loadConfiguration does.
void parseConfiguration(std::string_view content, ProgramSettings& settings);

// Replaces configurationFilePath with the 16-line file of the current version. Throws DosError;
// a failed save leaves the old file as it was.
void saveConfiguration(Dos& dos, const ProgramSettings& settings);

// The file saveConfiguration writes: 16 lines, each ended by CR LF, "4.0" first.
std::string configurationFileContent(const ProgramSettings& settings);

// Loads the file when it exists; otherwise shows the missing-file message, waits for a key and
// sets configLoaded to false.
void loadOrReportConfiguration(Console& console, Dos& dos, ProgramSettings& settings);

}  // namespace qm
