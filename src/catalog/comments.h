#pragma once
// The Comments command: the five disk comment lines and, in format 4, a comment per file.

#include <string>

#include "catalog/disk_catalog.h"
#include "config/program_settings.h"
#include "console/console.h"

namespace qm {

// In format 4 a File/Disk menu comes first; File edits the file comments in catalog order until
// the last entry or a comment of "*" alone, Disk (and every other format) the five disk lines.
void editComments(Console& console, const ProgramSettings& settings, DiskCatalog& catalog,
                  DiskComments& comments);

// The width of a disk comment line on a label of the size: 54, or 42 on the square sizes 3 and 4.
int diskCommentWidth(LabelSize size);

// A line that begins with "^" becomes the rest of it centred in width characters (halves of a
// blank rounded to even); any other line is left as it is.
void centreComment(std::string& line, int width);

}  // namespace qm
