#pragma once
// DOS wildcards as they are defined, one character of UTF-8 at a time, trying every split: slow,
// plainly right. The matcher and every shortcut of the catalog's search are tested against it.

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace qm::test {

using Characters = std::vector<std::string>;

inline Characters charactersOf(std::string_view utf8) {
    Characters characters;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !characters.empty()) {
            characters.back() += c;
        } else {
            characters.emplace_back(1, c);
        }
    }
    return characters;
}

// Two characters that are one letter of the case table in either case.
inline bool sameLetter(const std::string& a, const std::string& b) {
    const Utf8Character x = decodeUtf8(a);
    const Utf8Character y = decodeUtf8(b);
    return x.length == a.size() && y.length == b.size() && x.codePoint != kNotUtf8 &&
           y.codePoint != kNotUtf8 && withoutCase(x.codePoint) == withoutCase(y.codePoint);
}

inline bool definedMatch(const Characters& pattern, std::size_t p, const Characters& name,
                         std::size_t n) {
    if (p == pattern.size()) return n == name.size();
    if (pattern[p] == "*")
        return definedMatch(pattern, p + 1, name, n) ||
               (n < name.size() && definedMatch(pattern, p, name, n + 1));
    if (n == name.size()) return false;
    const std::string& a = pattern[p];
    const std::string& b = name[n];
    return (a == "?" || a == b || sameLetter(a, b)) && definedMatch(pattern, p + 1, name, n + 1);
}

// The whole rule: a pattern ending in ".*" also matches a name without an extension.
inline bool definedDosMatch(Characters pattern, const Characters& name) {
    if (definedMatch(pattern, 0, name, 0)) return true;
    const bool anyExtension =
        pattern.size() >= 2 && pattern[pattern.size() - 2] == "." && pattern.back() == "*";
    bool hasDot = false;
    for (const std::string& c : name) hasDot = hasDot || c == ".";
    if (!anyExtension || hasDot) return false;
    pattern.resize(pattern.size() - 2);
    return definedMatch(pattern, 0, name, 0);
}

inline bool definedDosMatch(std::string_view pattern, std::string_view name) {
    return definedDosMatch(charactersOf(pattern), charactersOf(name));
}

// A pattern of paths: its names, each matched by the rule above against one name of the path,
// the last ones of the path or, from a leading separator, all of them; a separator at its end is
// "*" after it.
inline bool definedPathMatch(std::string pattern, std::string_view path) {
    for (char& c : pattern)
        if (c == '/') c = '\\';
    const bool fromRoot = !pattern.empty() && pattern[0] == '\\';
    if (pattern.empty() || pattern.back() == '\\') pattern += '*';
    auto namesOf = [](std::string_view text) {
        std::vector<std::string> names;
        std::string name;
        for (char c : text) {
            if (c != '\\') {
                name += c;
            } else if (!name.empty()) {
                names.push_back(name);
                name.clear();
            }
        }
        if (!name.empty()) names.push_back(name);
        return names;
    };
    const std::vector<std::string> wanted = namesOf(pattern);
    const std::vector<std::string> names = namesOf(path);
    if (fromRoot ? names.size() != wanted.size() : names.size() < wanted.size()) return false;
    for (std::size_t k = 1; k <= wanted.size(); ++k)
        if (!definedDosMatch(wanted[wanted.size() - k], names[names.size() - k])) return false;
    return true;
}

}  // namespace qm::test
