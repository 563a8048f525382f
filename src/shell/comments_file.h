#pragma once
// The disk comments of batch labels, read from a text file.

#include <string>
#include <vector>

#include "catalog/disk_catalog.h"

namespace qm {

enum class CommentsFileResult { read, cannotOpen, refused };

// Up to five disk comment lines from a UTF-8 text file, as the Comments editor would hold them
// had they been typed: every character as the code page 437 code the keyboard gives for it, each
// line cut to the comment width of labelSize, a "^" at its start centring it; a line that is cut
// gets a note in notes, with its number and length. Refused, with the reason in problem: a file
// that is not a regular file (a named pipe would never end), more than five lines, a character
// that code page 437 lacks (named, with its line), bytes that are no UTF-8. At most 1 MiB is
// read, as of a configuration file.
CommentsFileResult readCommentsFile(const std::string& path, int labelSize, DiskComments& comments,
                                    std::string& problem, std::vector<std::string>& notes);

}  // namespace qm
