#pragma once
// Code page 437: the 256 character codes of the screen and the printer, as Unicode.

#include <array>
#include <cstdint>
#include <string>

namespace qm {

// Unicode code point of each CP437 code; 0-31 and 127 are the glyphs the screen shows for them.
extern const std::array<char32_t, 256> kCp437ToUnicode;

char32_t cp437ToUnicode(std::uint8_t code);
// The UTF-8 bytes of the glyph of one CP437 code.
std::string cp437ToUtf8(std::uint8_t code);
// A string of CP437 codes as UTF-8.
std::string cp437StringToUtf8(const std::string& codes);
// The CP437 code that shows codePoint, or -1 when CP437 has no such character.
int unicodeToCp437(char32_t codePoint);
// UTF-8 text as CP437 codes; a character CP437 lacks, or a byte that is no UTF-8, becomes "?".
std::string utf8StringToCp437(const std::string& utf8);

// Appends the UTF-8 encoding of codePoint.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace qm
