#pragma once
// DOS wildcards over whole file names, as the catalog search uses them.

#include <string>
#include <string_view>

namespace qm {

// True when name matches pattern: "*" stands for any run of characters (none too), "?" for any
// one character, and the letters A to Z match in either case. As in DOS, a pattern ending in ".*"
// also matches a name without an extension ("README.*" and "*.*" find README).
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// The characters of the pattern before its first wildcard: every name it matches starts with
// them (compared without case).
std::string_view literalPrefix(std::string_view pattern);

}  // namespace qm
