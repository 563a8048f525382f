#pragma once
// One copy of a disk's label set on the printer channel, and the number of labels it takes.

#include <string>

#include "program.h"

namespace qm {

// Sets labelCount from the entries (those not excluded), the disk comments, the format and the
// size; 0 when the format or the size has no layout (outside 1..4).
void computeLabelCount(Program& program);

// Writes one copy of the label set to program.printerChannel, starting with lineSet. Expects
// labelCount to be set; sets labelNumber and lineCount. Writes nothing when the format or the size
// has no layout. A write failure of the channel is thrown as DosError; a missing channel is a
// device fault (25). For sizes 3 and 4 the stored disk comments are cut to 42 characters.
// Every label is one pitch long; bytes 0-31 and 127 of names and the volume label print as "?".
// Excluded rows go on no label.
// The terminal is brought up to date before each write.
void printLabelSet(Program& program);

// The short date of the heading and of the entries: first six and last two characters
// ("12/21/1990" gives "12/21/90").
std::string shortDate(const std::string& date);

}  // namespace qm
