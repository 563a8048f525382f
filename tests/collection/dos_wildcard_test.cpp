/*
 * Checks DOS wildcard matching in three ways: a table of hand-picked cases, a comparison with a
 * slow recursive matcher over all short patterns and names, and a few checks of the plain text
 * before the first wildcard. The comparison builds patterns and names as lists of characters. The
 * code under test gets them joined into UTF-8 strings, while the reference matcher works on the
 * lists and so needs no decoding of its own.
 */
#include "collection/dos_wildcard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace qm {
namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(DosWildcard, MatchesWholeNamesWithStarsQuestionMarksAndEitherCase) {
    const WildcardCase cases[] = {
        {"*.EXE", "GAME.EXE", true},
        {"*.EXE", "GAME.EXE.BAK", false},
        {"*.exe", "GAME.EXE", true},
        {"*.EXE", "EXE", false},
        {"READ?E.*", "README.TXT", true},
        {"READ?E.*", "README", true},  // ".*" also takes a name without an extension
        {"READ?E.*", "READE.TXT", false},
        {"READ?E.*", "READMEE.TXT", false},
        {"*.*", "COMMAND.COM", true},
        {"*.*", "KERNEL", true},
        {"*", "ANYTHING.AT", true},
        {"*BUDGET*", "BUDGET90.WK1", true},
        {"*BUDGET*", "OLDBUDG.WK1", false},
        {"B*9?.WK1", "BUDGET90.WK1", true},
        {"B*9?.WK1", "BUDGET9.WK1", false},
        {"A*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
        {"CONFIG.SYS", "config.sys", true},
        {"CONFIG.SYS", "CONFIG.SY", false},
        {"?", "", false},
        {"", "", true},
        {"*[1]*", "A[1].TXT", true},  // no character classes: brackets are plain characters
        {"*%_*", "X%_Y", true},
        {"\xC3\xA9T?.TXT", "\xC3\xA9T\xC3\xA9.TXT", true},  // "?" is one character of UTF-8
        {"??.TXT", "\xC3\xA9.TXT", false},
        {"*?.TXT", "\xC3\xA9.TXT", true},
        {"*\xA9", "\xC3\xA9", false},  // a star stops between characters, never inside one
        {"*\xA9*", "X\xC3\xA9", false},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.matches)
            << "pattern " << c.pattern << " name " << c.name;
    }
}

// The wildcards as they are defined, one character of UTF-8 at a time, trying every split: slow,
// plainly right.
using Characters = std::vector<std::string>;

bool definedMatch(const Characters& pattern, std::size_t p, const Characters& name, std::size_t n) {
    if (p == pattern.size()) return n == name.size();
    // A star either ends here, taking nothing more, or takes one character and stays in force.
    // "*A" on "BA" takes B, then nothing, and A meets A.
    if (pattern[p] == "*")
        return definedMatch(pattern, p + 1, name, n) ||
               (n < name.size() && definedMatch(pattern, p, name, n + 1));
    if (n == name.size()) return false;
    const std::string& a = pattern[p];
    const std::string& b = name[n];
    // Case is folded only between single-byte characters. The size checks come first, so isalpha
    // is not handed a byte of a multi-byte character, which may be negative as a char.
    const bool sameLetter = a.size() == 1 && b.size() == 1 && std::isalpha(a[0]) &&
                            std::toupper(a[0]) == std::toupper(b[0]);
    return (a == "?" || a == b || sameLetter) && definedMatch(pattern, p + 1, name, n + 1);
}

bool definedDosMatch(Characters pattern, const Characters& name) {
    if (definedMatch(pattern, 0, name, 0)) return true;
    // The second try for a pattern ending in ".*" applies only to a name without a dot: "A.*"
    // fails on "a" as written, then loses its last two characters and matches as "A".
    const bool anyExtension = pattern.size() >= 2 && pattern[pattern.size() - 2] == "." &&
                              pattern.back() == "*";
    bool hasDot = false;
    for (const std::string& c : name) hasDot = hasDot || c == ".";
    if (!anyExtension || hasDot) return false;
    pattern.resize(pattern.size() - 2);
    return definedMatch(pattern, 0, name, 0);
}

// Every sequence of up to `longest` characters of the alphabet.
std::vector<Characters> everySequence(const Characters& alphabet, std::size_t longest) {
    std::vector<Characters> all{{}};
    // The vector serves as its own work queue, growing while it is walked. An index survives the
    // reallocations in push_back, where an iterator would not, and the length limit ends the
    // growth.
    for (std::size_t from = 0; from < all.size(); ++from) {
        if (all[from].size() == longest) continue;
        for (const std::string& c : alphabet) {
            Characters longer = all[from];
            longer.push_back(c);
            all.push_back(std::move(longer));
        }
    }
    return all;
}

std::string joined(const Characters& characters) {
    std::string text;
    for (const std::string& c : characters) text += c;
    return text;
}

TEST(DosWildcard, AgreesWithTheDefinitionOnEveryShortPatternAndName) {
    // Six characters in lengths 0 to 4 give 1 + 6 + 36 + 216 + 1296 = 1555 patterns; the five
    // below give 781 names.
    const std::vector<Characters> patterns =
        everySequence({"*", "?", ".", "A", "b", "\xC3\xA9"}, 4);
    // The three-byte character occurs in no pattern, so only a wildcard can match it.
    const std::vector<Characters> names =
        everySequence({".", "a", "B", "\xC3\xA9", "\xE2\x94\x80"}, 4);
    int disagreements = 0;
    for (const Characters& p : patterns) {
        const DosPattern compiled(joined(p));
        for (const Characters& n : names) {
            if (compiled.matches(joined(n)) == definedDosMatch(p, n)) continue;
            // Only the first ten disagreements are printed, but the count goes on for the final
            // check.
            if (++disagreements <= 10)
                ADD_FAILURE() << "pattern " << joined(p) << " name " << joined(n);
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(DosWildcard, LiteralPrefixEndsAtTheFirstWildcard) {
    EXPECT_EQ(literalPrefix("READ?E.*"), "READ");
    EXPECT_EQ(literalPrefix("*.EXE"), "");
    EXPECT_EQ(literalPrefix("CONFIG.SYS"), "CONFIG.SYS");
}

}  // namespace
}  // namespace qm
