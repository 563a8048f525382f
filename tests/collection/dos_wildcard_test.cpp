/*
 * Checks the matching of DOS wildcards in two ways: against a table of chosen cases, and against a
 * separate definition of a match over every short pattern and name. The exhaustive tests build
 * their inputs as lists of whole characters, give those lists to the definition, and join them
 * into UTF-8 text for the code under test. The literal prefix of a pattern is tested the same way,
 * as a condition that every matching name must meet.
 */
#include "collection/dos_wildcard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/defined_wildcard.h"

namespace qm {
namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(DosWildcard, MatchesWholeNamesWithStarsQuestionMarksAndEitherCase) {
    // The pattern with four stars and a final B is set against a long run of As: it has very many
    // ways to share out the letters, and all must fail. Accented letters appear both as byte
    // escapes and as plain UTF-8; the escapes also allow a lone second byte such as A9, which no
    // whole character is.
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
        // The letters of code page 437 with a capital there, in either case.
        {"café.txt", "CAFÉ.TXT", true},
        {"ÜBER.*", "üBER.DAT", true},
        {"*ç*", "FRANÇAIS.DOC", true},
        {"ÄÅÆÖÑ", "äåæöñ", true},
        {"σ?.TXT", "ΣΦ.TXT", true},
        {"*Φ", "Xφ", true},
        {"à.TXT", "À.TXT", false},  // À is no letter of code page 437
        {"Γ", "γ", false},           // nor is γ
        {"e.TXT", "é.TXT", false},  // an accent is no case
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.matches)
            << "pattern " << c.pattern << " name " << c.name;
    }
}

using test::Characters;
using test::definedDosMatch;

// Every sequence of up to `longest` characters of the alphabet.
std::vector<Characters> everySequence(const Characters& alphabet, std::size_t longest) {
    // The list starts with the empty sequence and grows while it is being read, so the sequences
    // come out shortest first. The loop goes by index because push_back may move the elements.
    // With 6 characters and a longest of 4 it holds 1 + 6 + 36 + 216 + 1296 = 1555 sequences.
    std::vector<Characters> all{{}};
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
    // Six characters on either side give 1555 patterns and 1555 names, about 2.4 million pairs; a
    // longer limit multiplies that quickly.
    const std::vector<Characters> patterns =
        everySequence({"*", "?", ".", "A", "\xC3\xA9", "σ"}, 4);
    const std::vector<Characters> names =
        everySequence({".", "a", "\xC3\xA9", "É", "Σ", "\xE2\x94\x80"}, 4);
    int disagreements = 0;
    for (const Characters& p : patterns) {
        // Compiled once for each pattern and then used for all names, which also shows that one
        // match leaves nothing behind for the next.
        const DosPattern compiled(joined(p));
        for (const Characters& n : names) {
            if (compiled.matches(joined(n)) == definedDosMatch(p, n)) continue;
            // Every disagreement is counted, but only the first ten are printed, so a broken
            // matcher does not flood the output.
            if (++disagreements <= 10)
                ADD_FAILURE() << "pattern " << joined(p) << " name " << joined(n);
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(DosWildcard, LiteralPrefixEndsAtTheFirstWildcardAndBeforeAnyExtension) {
    EXPECT_EQ(literalPrefix("READ?E.*"), "READ");
    EXPECT_EQ(literalPrefix("*.EXE"), "");
    EXPECT_EQ(literalPrefix("CONFIG.SYS"), "CONFIG.SYS");
    // The dot is left out because ".*" also matches a name without an extension; in "README.T*" a
    // T must follow, so there the dot is certain.
    EXPECT_EQ(literalPrefix("README.*"), "README");  // README has no "."
    EXPECT_EQ(literalPrefix("README.T*"), "README.T");
}

// Every name a pattern matches starts with its literal prefix, without case: over every short
// pattern and name.
TEST(DosWildcard, EveryMatchStartsWithTheLiteralPrefix) {
    // The letters differ in case between the two alphabets, so a match on a letter also tests the
    // comparison without case.
    const std::vector<Characters> patterns = everySequence({"*", "?", ".", "A", "b"}, 4);
    const std::vector<Characters> names = everySequence({".", "a", "B"}, 4);
    for (const Characters& p : patterns) {
        const std::string pattern = joined(p);
        const std::string prefix(literalPrefix(pattern));
        for (const Characters& n : names) {
            const std::string name = joined(n);
            if (!definedDosMatch(p, n)) continue;
            // A name shorter than the prefix fails here, and the loop then never reads past its
            // end. Comparing byte by byte is enough because both alphabets are ASCII.
            bool starts = name.size() >= prefix.size();
            for (std::size_t k = 0; starts && k < prefix.size(); ++k)
                starts = std::tolower(name[k]) == std::tolower(prefix[k]);
            EXPECT_TRUE(starts) << "pattern " << pattern << " name " << name;
        }
    }
}

}  // namespace
}  // namespace qm
