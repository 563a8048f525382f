#pragma once
// The Comments command: the five disk comment lines and, in format 4, a comment per file.

#include <string>

#include "program.h"

namespace qm {

// In format 4 a File/Disk menu comes first; File edits the file comments in catalog order until
// the last entry or a comment of "*" alone, Disk (and every other format) the five disk lines.
void editComments(Program& program);

// A line that begins with "^" becomes the rest of it centred in width characters (halves of a
// blank rounded to even); any other line is left as it is.
void centreComment(std::string& line, int width);

}  // namespace qm
