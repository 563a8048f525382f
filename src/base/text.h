#pragma once
// Text conversions every layer uses: capitals, numbers in texts, blanks, code page 437 and UTF-8.
// Texts of the screen and the printer are byte strings of CP437 codes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The letters a to z turned into capitals, every other character kept.
char toCapital(char c);
std::string toCapitals(std::string_view text);

// The number at the start of a text, blanks before it skipped; 0 when there is none.
double numericValue(std::string_view text);
// Nearest integer, halves to the even neighbour (18.5 -> 18, 19.5 -> 20).
int roundHalfEven(double value);

// Blanks are spaces; the configuration reader also passes the tab (kBlanksAndTabs).
inline constexpr std::string_view kBlanks = " ";
inline constexpr std::string_view kBlanksAndTabs = " \t";
// The text without the blanks at both ends, at its start, or at its end.
std::string trimmed(std::string_view text, std::string_view blanks = kBlanks);
std::string withoutLeadingBlanks(std::string_view text);
std::string withoutTrailingBlanks(std::string_view text);
// The text with blanks before it to make width characters; a longer text is kept whole.
std::string rightAligned(std::string_view text, std::size_t width);

// The letters of code page 437 that have their capital there, as code pairs: a to z, the
// accented letters ç ü é ä å æ ö ñ and the Greek σ φ. Names are compared without case through this
// table alone.
struct CaseLetterPair {
    std::uint8_t small;
    std::uint8_t capital;
};
extern const std::array<CaseLetterPair, 36> kCp437CaseLetters;

// The small letter of a capital of that table, as a code point; every other character as it is.
char32_t withoutCase(char32_t codePoint);
// UTF-8 text with every capital of the table turned small; bytes that are no UTF-8 stay.
std::string withoutCase(std::string_view utf8);

// Unicode code point of each CP437 code; 0-31 and 127 are the glyphs the screen shows for them.
extern const std::array<char32_t, 256> kCp437ToUnicode;

char32_t cp437ToUnicode(std::uint8_t code);
// The UTF-8 bytes of the glyph of one CP437 code.
std::string cp437ToUtf8(std::uint8_t code);
// A string of CP437 codes as UTF-8.
std::string cp437StringToUtf8(std::string_view codes);
// The CP437 code that shows codePoint, or -1 when CP437 has no such character.
int unicodeToCp437(char32_t codePoint);
// UTF-8 text as CP437 codes; a character CP437 lacks, or bytes that are no UTF-8, become "?".
std::string utf8StringToCp437(std::string_view utf8);

// Appends the UTF-8 encoding of codePoint.
void appendUtf8(std::string& out, char32_t codePoint);

inline constexpr char32_t kNotUtf8 = static_cast<char32_t>(-1);
struct Utf8Character {
    char32_t codePoint = 0;  // kNotUtf8 when the bytes are malformed
    std::size_t length = 0;  // bytes taken; 0 when the character is incomplete
};
// Decodes the UTF-8 character at the start of bytes (which must not be empty). Overlong forms,
// surrogates and code points past U+10FFFF are malformed; a malformed character takes the bytes
// up to the first that does not belong to it.
Utf8Character decodeUtf8(std::string_view bytes);

// A C0 control byte (below 20h) or DEL (7Fh): what a printer takes for a command.
bool isControlByte(char c);
// Whether text holds such a byte; eight bytes at a time, for the names of every label printed.
bool holdsControlByte(std::string_view text);

// Text from outside (a path, an argument, a value from the environment) on its way to the
// terminal outside the program's screen, so that a name can never set the terminal's title, move
// the cursor or clear the screen: valid UTF-8 stays as it is; C0 and C1 controls, DEL and bytes
// that are not UTF-8 become \xNN ("\x1b]2;x\x07" for ESC ] 2 ; x BEL).
std::string escapedForTerminal(std::string_view text);

// UTF-8 text as the CP437 codes the keyboard gives for it when it is typed: printable ASCII as it
// is, any other character by the code from 128 up that shows it. At most maxCharacters are
// converted; the rest is not looked at. nullopt at the first character that has no such code (a
// control character, the glyph of a control code, a character CP437 lacks), which refused
// names; kNotUtf8 for bytes that are no UTF-8.
std::optional<std::string> typedTextToCp437(std::string_view utf8, std::size_t maxCharacters,
                                            char32_t& refused);

// A path cut to width characters for the screen: "..." and its end, so that the file name stays
// whole with as much of its folder as fits ("...ong/folder/QUILLMRK.CFG").
std::string pathCutToFit(std::string_view path, std::size_t width);

}  // namespace qm
