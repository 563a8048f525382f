#pragma once
// DOS file names in their directory form: 8 name and 3 extension bytes, blank padded.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/find_record.h"

namespace qm {

using FcbName = std::array<char, 11>;

// Names compared as DOS folds them: ASCII letters in capitals, other bytes kept.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// "readme.txt" -> "README  TXT"; '*' fills the rest of its part with '?'. Parts longer than 8 or 3
// characters are cut, as DOS cuts them.
FcbName toFcbName(std::string_view name);
// '?' in the pattern matches any character, a blank included.
bool fcbMatches(const FcbName& pattern, const FcbName& name);
// A name with '?' or '*' in it: a pattern, never the name of one file.
bool hasWildcard(std::string_view name);
// "MY_DISK LBL" -> "MY_DISK.LBL"; trailing blanks of each part dropped, no dot without extension.
std::string fcbDisplayName(const FcbName& name);

// A path on an emulated drive: "A:\SUB\NAME" -> drive 'A', components {"SUB", "NAME"}.
struct DosPath {
    char drive = 0;  // upper-case letter
    std::vector<std::string> components;
};
// True when the text starts with a drive letter and a colon.
bool isDrivePath(std::string_view path);
// "." components are dropped and ".." goes up one level (never above the root).
DosPath parseDosPath(std::string_view path);

}  // namespace qm
