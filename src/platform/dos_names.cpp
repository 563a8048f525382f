/*
 * Turns DOS names and paths into forms that can be compared and walked without further parsing.
 * toFcbName builds the 11-byte blank-padded form, with '*' already spread into '?', so fcbMatches
 * needs only to walk two arrays of the same length; fcbDisplayName turns that form back into text.
 * parseDosPath works on whole paths and leaves the components in the spelling given, putting only
 * the drive letter in capitals.
 */
#include "platform/dos_names.h"

#include <algorithm>

#include "base/text.h"

namespace qm {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toCapital(x) == toCapital(y);
           });
}

namespace {

void fillPart(std::string_view part, char* out, std::size_t width) {
    std::size_t i = 0;
    for (char c : part) {
        if (i == width) break;
        if (c == '*') {
            std::fill(out + i, out + width, '?');
            return;
        }
        out[i++] = toCapital(c);
    }
}

}  // namespace

FcbName toFcbName(std::string_view name) {
    FcbName fcb;
    fcb.fill(' ');
    // "." and ".." are names of their own, not an empty name with an extension.
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), fcb.begin());
        return fcb;
    }
    // The last dot divides the name, so "A.B.C" has the base "A.B" and the extension "C".
    std::size_t dot = name.rfind('.');
    std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    fillPart(base, fcb.data(), 8);
    fillPart(ext, fcb.data() + 8, 3);
    return fcb;
}

bool fcbMatches(const FcbName& pattern, const FcbName& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && toCapital(pattern[i]) != toCapital(name[i])) return false;
    }
    return true;
}

std::string fcbDisplayName(const FcbName& name) {
    std::string text = withoutTrailingBlanks(std::string_view(name.data(), 8));
    std::string ext = withoutTrailingBlanks(std::string_view(name.data() + 8, 3));
    if (!ext.empty()) text += "." + ext;
    return text;
}

bool isDrivePath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool hasWildcard(std::string_view name) {
    return name.find_first_of("?*") != std::string_view::npos;
}

DosPath parseDosPath(std::string_view path) {
    DosPath result;
    if (isDrivePath(path)) {
        result.drive = toCapital(path[0]);
        path.remove_prefix(2);
    }
    std::size_t start = 0;
    // start equals the size after a trailing separator or for an empty path, and then yields one
    // empty part that is skipped. The last part sets it to size + 1, which ends the loop before
    // substr could get a position past the end.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!result.components.empty()) result.components.pop_back();
        } else if (!part.empty() && part != ".") {
            result.components.emplace_back(part);
        }
        start = end + 1;
    }
    return result;
}

}  // namespace qm
