#include "collection/dos_wildcard.h"

#include <gtest/gtest.h>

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
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.matches)
            << "pattern " << c.pattern << " name " << c.name;
    }
}

TEST(DosWildcard, LiteralPrefixEndsAtTheFirstWildcard) {
    EXPECT_EQ(literalPrefix("READ?E.*"), "READ");
    EXPECT_EQ(literalPrefix("*.EXE"), "");
    EXPECT_EQ(literalPrefix("CONFIG.SYS"), "CONFIG.SYS");
}

}  // namespace
}  // namespace qm
