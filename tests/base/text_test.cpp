/*
 * Checks the text helpers against tables of input and expected result: code page 437 to Unicode
 * and back, number parsing and rounding, blanks, letter case, UTF-8 decoding, and the escaping of
 * text for a terminal. Small ranges are walked in full, such as the 255 non-zero codes and each
 * byte value at each place of a short text. The rest are chosen edge cases, many of them bytes
 * that are not valid UTF-8. The tests share no state; one changes the process locale and sets it
 * to "C" when done.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cwctype>
#include <optional>
#include <set>
#include <utility>

namespace qm {
namespace {

TEST(Cp437, ControlCodesShowTheirGlyphs) {
    std::string glyphs;
    for (int code = 1; code < 32; ++code) glyphs += cp437ToUtf8(static_cast<std::uint8_t>(code));
    EXPECT_EQ(glyphs, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(cp437ToUtf8(127), "⌂");
    // Code 0 shares its blank with code 32, which is why the round trips below start at 1.
    EXPECT_EQ(cp437ToUtf8(0), " ");
}

TEST(Cp437, UpperHalfAsText) {
    EXPECT_EQ(cp437StringToUtf8("\x80\x81\x82\x9c\x9e\x9f"), "Çüé£₧ƒ");
    EXPECT_EQ(cp437StringToUtf8("\xc9\xcd\xbb\xba\xc8\xbc"), "╔═╗║╚╝");
    EXPECT_EQ(cp437StringToUtf8("\xda\xc4\xbf\xb3\xc0\xd9"), "┌─┐│└┘");
    EXPECT_EQ(cp437StringToUtf8("\xb0\xb1\xb2\xdb\xdc\xdf"), "░▒▓█▄▀");
    EXPECT_EQ(cp437StringToUtf8("\xe0\xe1\xe3\xe6\xf8\xfb\xfd\xfe"), "αßπµ°√²■");
    EXPECT_EQ(cp437StringToUtf8("Label 1"), "Label 1");
}

TEST(Cp437, ReverseLookupOfEveryCode) {
    // Every code but 0 (shown as a blank, same as 32) comes back as itself.
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
    }
    EXPECT_EQ(unicodeToCp437(U' '), 32);
    // Skipping code 0 leaves 255 characters. If two codes shared one, the set would be smaller and
    // the reverse lookup could not return both.
    std::set<char32_t> distinct(kCp437ToUnicode.begin() + 1, kCp437ToUnicode.end());
    EXPECT_EQ(distinct.size(), 255u);
}

TEST(Cp437, ReverseLookupOfCharactersCp437Lacks) {
    // The last two are raw control characters. Code 1 is shown as a face glyph, so the lookup
    // knows that glyph but not U+0001 itself.
    for (char32_t cp : {U'€', U'ł', U'あ', U'\U0001F600', char32_t{0x0000}, char32_t{0x0001}}) {
        EXPECT_EQ(unicodeToCp437(cp), -1) << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(unicodeToCp437(U'é'), 130);
    EXPECT_EQ(unicodeToCp437(U'£'), 156);
    EXPECT_EQ(unicodeToCp437(U'ß'), 225);
}

TEST(Cp437, Utf8TextBackToCodes) {
    std::string every;
    for (int code = 1; code < 256; ++code) every += static_cast<char>(code);
    EXPECT_EQ(utf8StringToCp437(cp437StringToUtf8(every)), every);
    EXPECT_EQ(utf8StringToCp437("Aé€\xF0\x9F\x98\x80z"), "A\x82??z");
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // "b" is one. The lone lead byte at the end also becomes a single question mark.
    EXPECT_EQ(utf8StringToCp437("a\xFF" "b\xC3"), "a?b?");  // bytes that are no UTF-8
}

// Text from a file turned into codes as the keyboard turns typed characters: the codes of the
// Comments editor, or the character that stops it.
TEST(Cp437, TypedTextToCodes) {
    // A case either has codes and a refused value of 0, or no codes and the character that stopped
    // the conversion. Unlike utf8StringToCp437, nothing is replaced by a question mark here, and
    // glyphs of control codes are refused although unicodeToCp437 can find them.
    struct Case {
        std::string utf8;
        std::size_t max;
        std::optional<std::string> codes;
        char32_t refused;
    };
    const Case cases[] = {
        {"Caf\u00e9 \u00bd \u2591", 80, "Caf\x82 \xAB \xB0", 0},
        {"plain ASCII ~", 80, "plain ASCII ~", 0},
        {"\u00a0\u00df\u03c0\u25a0", 80, "\xFF\xE1\xE3\xFE", 0},
        {"cut after three \u20ac", 3, "cut", 0},  // what is past the width is not looked at
        {"price 5\u20ac", 80, std::nullopt, U'\u20ac'},
        {"a\tb", 80, std::nullopt, U'\t'},
        {"bell\x07", 80, std::nullopt, 7},
        {"del\x7f", 80, std::nullopt, 0x7F},
        {"smile \u263a", 80, std::nullopt, U'\u263a'},  // the glyph of code 1
        {"house \u2302", 80, std::nullopt, U'\u2302'},  // the glyph of code 127
        {"latin-1 caf\xe9", 80, std::nullopt, kNotUtf8},
        {"overlong \xc0\xaf", 80, std::nullopt, kNotUtf8},
        {"surrogate \xed\xa0\x80", 80, std::nullopt, kNotUtf8},
        {"cut \xc3", 80, std::nullopt, kNotUtf8},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a character refused earlier cannot pass for this one's.
        char32_t refused = 0;
        EXPECT_EQ(typedTextToCp437(c.utf8, c.max, refused), c.codes) << c.utf8;
        EXPECT_EQ(refused, c.refused) << c.utf8;
    }
}

TEST(Cp437, Utf8EncodingLengths) {
    // The four characters take 1, 2, 3 and 4 bytes in turn, and each call must append to what is
    // already there.
    std::string out;
    appendUtf8(out, U'A');
    appendUtf8(out, U'é');
    appendUtf8(out, U'─');
    appendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "Aé─\xF0\x9F\x98\x80");
}

TEST(NumericValue, TakesTheNumberAtTheStart) {
    struct Case {
        const char* text;
        double value;
    };
    // Leading blanks and tabs are skipped, then a sign, digits and one decimal point are taken and
    // the rest is ignored. So "2.0.1" gives 2, "1e3" gives 1 because exponents are not read, and
    // "- 5" gives 0 because a blank may not follow the sign.
    const Case cases[] = {
        {"4.0", 4.0}, {"A", 0.0},    {"2.5", 2.5},   {"", 0.0},      {"  12", 12.0},
        {"\t5", 5.0}, {"-3", -3.0},  {"+7", 7.0},    {".5", 0.5},    {"1.", 1.0},
        {"12abc", 12}, {"-", 0.0},   {".", 0.0},     {"+.", 0.0},    {"1e3", 1.0},
        {"3 4", 3.0}, {"007", 7.0},  {"2.0.1", 2.0}, {"Y", 0.0},     {"- 5", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(numericValue(c.text), c.value) << "text \"" << c.text << "\"";
    }
    // Four hundred nines exceed the range of a double, about 1.8e308. The result must stay huge
    // and keep its sign; the tiny fraction two lines down sinks to 0 instead.
    EXPECT_GT(numericValue(std::string(400, '9')), 1e300);
    EXPECT_LT(numericValue("-" + std::string(400, '9')), -1e300);
    EXPECT_EQ(numericValue("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        int rounded;
    };
    // A half goes to the even side: 18.5 gives 18 but 19.5 gives 20, and -2.5 gives -2. Values
    // outside the range of int stop at its limits, where a plain cast would be undefined.
    const Case cases[] = {
        {18.5, 18}, {19.5, 20}, {0.5, 0},   {1.5, 2},   {2.4, 2},     {2.6, 3},
        {-2.5, -2}, {-3.5, -4}, {-0.4, 0},  {4.0, 4},   {1e300, INT_MAX}, {-1e300, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfEven(c.value), c.rounded) << "value " << c.value;
    }
}

TEST(Blanks, TrimsAndAlignment) {
    struct Case {
        std::string text;
        std::string trimmed, withoutLeading, withoutTrailing, rightAlignedTo7;
    };
    // Tabs are not blanks by default, so "\tX\t" stays whole and gets four blanks to reach 7. Text
    // longer than the width is not cut: README.TXT keeps its ten characters.
    const Case cases[] = {
        {"  A B  ", "A B", "A B  ", "  A B", "  A B  "},
        {"", "", "", "", "       "},
        {"   ", "", "", "", "       "},
        {"README.TXT", "README.TXT", "README.TXT", "README.TXT", "README.TXT"},
        {"\tX\t", "\tX\t", "\tX\t", "\tX\t", "    \tX\t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmed(c.text), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(withoutLeadingBlanks(c.text), c.withoutLeading) << '"' << c.text << '"';
        EXPECT_EQ(withoutTrailingBlanks(c.text), c.withoutTrailing) << '"' << c.text << '"';
        EXPECT_EQ(rightAligned(c.text, 7), c.rightAlignedTo7) << '"' << c.text << '"';
    }
    // The configuration reader's fields also lose their tabs.
    EXPECT_EQ(trimmed(" \tY \t", kBlanksAndTabs), "Y");
}

TEST(Capitals, OnlyTheLettersAToZ) {
    EXPECT_EQ(toCapitals("drivea.cfg"), "DRIVEA.CFG");
    EXPECT_EQ(toCapitals("\x82t\xE9 z{"), "\x82T\xE9 Z{");  // CP437 and Latin-1 letters kept
    // The backquote is the code just before "a", as "{" above is the one just after "z"; both must
    // stay.
    EXPECT_EQ(toCapital('`'), '`');
}

// The table holds exactly the letters of code page 437 whose capital, as Unicode has it, is in
// code page 437 too.
TEST(CaseLetters, AreTheCodePageLettersWithTheirCapitalThereAsUnicodeHasThem) {
    // towupper follows the locale, and the accented and Greek letters need a UTF-8 one for their
    // capitals to be found.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<std::pair<int, int>> expected;
    for (int code = 0x20; code < 256; ++code) {
        const auto small = static_cast<wint_t>(kCp437ToUnicode[static_cast<std::size_t>(code)]);
        const wint_t capital = std::towupper(small);
        const int capitalCode = unicodeToCp437(static_cast<char32_t>(capital));
        // For example é is code 130 and its capital É is code 144, so the pair counts. The capital
        // of á is not in the code page, so á is left out.
        if (capital != small && capitalCode >= 0) expected.emplace(code, capitalCode);
    }
    // The locale belongs to the whole process, so it must not stay changed for the tests that run
    // later.
    std::setlocale(LC_CTYPE, "C");
    std::set<std::pair<int, int>> table;
    for (const CaseLetterPair& pair : kCp437CaseLetters) table.emplace(pair.small, pair.capital);
    EXPECT_EQ(table, expected);
    // The set would hide a pair listed twice; equal sizes show that the table has no duplicates.
    EXPECT_EQ(table.size(), kCp437CaseLetters.size());
}

TEST(CaseLetters, TextLosesItsCaseThroughTheTable) {
    EXPECT_EQ(withoutCase("CAFÉ.TXT"), "café.txt");
    EXPECT_EQ(withoutCase("ÜBER ÇA ÄÅÆÖÑ ΣΦ"), "über ça äåæöñ σφ");
    EXPECT_EQ(withoutCase("À Ÿ Γ Ω ß ─ ☺"), "À Ÿ Γ Ω ß ─ ☺");  // no pair in code page 437
    EXPECT_EQ(withoutCase("A\xC3\xFF\x89Z"), "a\xC3\xFF\x89z");  // bytes that are no UTF-8 stay
    EXPECT_EQ(withoutCase(U'É'), U'é');
    EXPECT_EQ(withoutCase(U'é'), U'é');
}

TEST(Utf8, DecodesOneCharacterAndTellsIncompleteFromMalformed) {
    struct Case {
        std::string bytes;
        char32_t codePoint;
        std::size_t length;
    };
    // A length of 0 asks the caller to wait for more bytes, while a malformed sequence has a
    // length to step over. For C3 41 that is 1, so the "A" after the bad lead byte can still be
    // decoded by itself.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9x", U'é', 2},
        {"\xE2\x94\x80", U'─', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xE2\x94", 0, 0},                  // incomplete: more bytes may come
        {"\xFF", kNotUtf8, 1},                // no lead byte
        {"\x80", kNotUtf8, 1},                // a continuation byte alone
        {"\xC3\x41", kNotUtf8, 1},            // the second byte is no continuation
        {"\xC0\xAF", kNotUtf8, 2},            // overlong
        {"\xE0\x80\xAF", kNotUtf8, 3},        // overlong
        {"\xED\xA0\x80", kNotUtf8, 3},        // a surrogate
        {"\xF4\x90\x80\x80", kNotUtf8, 4},    // past U+10FFFF
    };
    for (const Case& c : cases) {
        const Utf8Character decoded = decodeUtf8(c.bytes);
        EXPECT_EQ(decoded.codePoint, c.codePoint) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes);
    }
}

// Every byte at every place of texts of 1 to 17 bytes, among neighbours that sit at the edges
// of the word-wise test (20h, 7Eh, A0h, FFh ...): the answer is the byte loop's.
TEST(ControlBytes, FoundAtEveryPlaceAmongEveryKindOfNeighbour) {
    // Seventeen bytes are two eight-byte words and one byte over, so the lengths cover whole words
    // as well as leftovers.
    for (const char filler : {'A', ' ', '!', '~', '\x80', '\x9f', '\xa0', '\xff'}) {
        for (std::size_t length = 1; length <= 17; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (int code = 0; code < 256; ++code) {
                    std::string text(length, filler);
                    text[at] = static_cast<char>(code);
                    const bool expected = code < 0x20 || code == 0x7F;
                    // ASSERT stops at the first wrong answer; the loops make 313,344 checks, and a
                    // broken test could otherwise print a message for a great many of them.
                    ASSERT_EQ(holdsControlByte(text), expected)
                        << "byte " << code << " at " << at << " of " << length;
                }
            }
        }
    }
    EXPECT_FALSE(holdsControlByte(""));
    EXPECT_TRUE(isControlByte('\x1b'));
    // Bytes from 80h up are not control bytes here. escapedForTerminal still escapes a stray one,
    // because it is not valid UTF-8.
    EXPECT_FALSE(isControlByte('\x80'));
}

TEST(TerminalText, ControlsAndBytesThatAreNotUtf8AreEscapedAndTextStays) {
    // Literals are split where a digit follows a hexadecimal escape, which would otherwise absorb
    // it. The last case gives its length, 5, because a string built from the bare literal would
    // end at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"disks/backup01.img", "disks/backup01.img"},
        {"x\x1b]2;owned\x07.img", "x\\x1b]2;owned\\x07.img"},
        {"a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b" "31m"},  // CSI as a C1 control in UTF-8
        {"\x9b" "2J", "\\x9b" "2J"},                  // CSI as a raw byte
        {"\x82T\x82", "\\x82T\\x82"},              // CP437 bytes, no UTF-8
        {"end\xe2\x82", "end\\xe2\\x82"},          // cut inside a character
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escapedForTerminal(text), shown) << shown;
}

}  // namespace
}  // namespace qm
