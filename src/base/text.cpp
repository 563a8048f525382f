/*
 * Converts text between the forms the program uses: numbers read from text, trimmed and padded
 * strings, CP437 codes, Unicode code points and UTF-8. The CP437 functions rest on one table from
 * code to code point; the reverse lookup searches a sorted copy of it, built at first use. The
 * functions that read UTF-8 call decodeUtf8 in a loop, decide what to do with malformed or
 * incomplete bytes, and then drop what they used from the front of the view.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qm {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Tests the range by hand, so the result does not depend on the locale and bytes from 80h up pass
// through unchanged.
char toCapital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string toCapitals(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = toCapital(c);
    return result;
}

double numericValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // A digit on either side of the point is enough: "5." and ".5" are numbers, while "-" and "."
    // give 0.
    bool anyDigit = i > digitsStart;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        anyDigit = anyDigit || i > fractionStart;
    }
    if (!anyDigit) return 0.0;
    // from_chars takes no "+" and never consults the locale (a program with LC_NUMERIC set to a
    // comma locale would read "2.5" as 2 through strtod).
    std::string_view number = text.substr(start, i - start);
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    // Only the characters scanned above are passed on, so an exponent is not read: "1e5" gives 1.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large, or too small to tell from 0: a non-zero digit before the point decides.
        const std::string_view whole = number.substr(0, number.find('.'));
        // from_chars leaves value untouched on a range error, so it has to be set here. The sign
        // is applied afterwards, which makes a very long negative number minus infinity.
        value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

int roundHalfEven(double value) {
    // Values beyond the int range (only from hand-edited files) are held at its ends.
    if (std::isnan(value)) return 0;
    // Must come before the cast at the end, since converting a double outside the int range is
    // undefined. The infinity that numericValue gives for too large a number ends here too.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    // floor rounds down for negative values too, so the fraction is never negative. For -2.5 the
    // floor is -3 and the fraction 0.5; -3 is odd, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
    return static_cast<int>(rounded);
}

std::string trimmed(std::string_view text, std::string_view blanks) {
    // The one-character search is the common case, and much the faster (a Read trims every entry).
    const bool oneBlank = blanks.size() == 1;
    const std::size_t first =
        oneBlank ? text.find_first_not_of(blanks[0]) : text.find_first_not_of(blanks);
    // Text made only of blanks, or empty, ends here, so the search from the end below must find a
    // character at or after first.
    if (first == std::string_view::npos) return {};
    const std::size_t last =
        oneBlank ? text.find_last_not_of(blanks[0]) : text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string withoutLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string withoutTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string rightAligned(std::string_view text, std::size_t width) {
    // The comparison guards the unsigned subtraction, which would wrap to a huge count for a text
    // longer than width.
    std::string aligned(text.size() < width ? width - text.size() : 0, ' ');
    aligned += text;
    return aligned;
}

// Laid out by hand: eight code points a row, as the code page is drawn.
// clang-format off
const std::array<char32_t, 256> kCp437ToUnicode = {
    // 0x00-0x1F: the glyphs of the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80-0xFF
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

namespace {

// Code points sorted, each with its CP437 code, for the reverse lookup.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 256>;

// Pairs sort by code point first and by code second, which puts equal code points side by side
// with the highest code last. U+0020 stands there twice, as code 0 and then as 32. Both entries
// stay in the table; unicodeToCp437 does the choosing.
ReverseTable makeReverseTable() {
    ReverseTable table{};
    for (int code = 0; code < 256; ++code) {
        table[code] = {kCp437ToUnicode[code], static_cast<std::uint8_t>(code)};
    }
    // Code 0 also shows as a blank; a typed space must give 32, so sort the pairs and keep the
    // highest code for a code point that appears twice.
    std::sort(table.begin(), table.end());
    return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return kCp437ToUnicode[code]; }

// Picks the shortest form by range: U+00E9 gives C3 A9, U+2588 gives E2 96 88. The code point is
// not checked, so a caller must sort out kNotUtf8 before it gets here.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp437ToUtf8(std::uint8_t code) {
    std::string out;
    appendUtf8(out, kCp437ToUnicode[code]);
    return out;
}

std::string cp437StringToUtf8(std::string_view codes) {
    std::string out;
    // Only a first guess: box-drawing glyphs take three bytes each, and the string grows when they
    // are many.
    out.reserve(codes.size() * 2);
    for (char c : codes) appendUtf8(out, kCp437ToUnicode[static_cast<std::uint8_t>(c)]);
    return out;
}

// clang-format off
// Laid out by hand: the pairs a line, small then capital.
const std::array<CaseLetterPair, 36> kCp437CaseLetters = {{
    {'a', 'A'}, {'b', 'B'}, {'c', 'C'}, {'d', 'D'}, {'e', 'E'}, {'f', 'F'}, {'g', 'G'},
    {'h', 'H'}, {'i', 'I'}, {'j', 'J'}, {'k', 'K'}, {'l', 'L'}, {'m', 'M'}, {'n', 'N'},
    {'o', 'O'}, {'p', 'P'}, {'q', 'Q'}, {'r', 'R'}, {'s', 'S'}, {'t', 'T'}, {'u', 'U'},
    {'v', 'V'}, {'w', 'W'}, {'x', 'X'}, {'y', 'Y'}, {'z', 'Z'},
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
    {0xE5, 0xE4},  // σ Σ
    {0xED, 0xE8},  // φ Φ
}};
// clang-format on

char32_t withoutCase(char32_t codePoint) {
    for (const CaseLetterPair& pair : kCp437CaseLetters) {
        // The table holds CP437 codes, so both sides go through kCp437ToUnicode: U+03A3 matches
        // the pair with capital E4 and gives U+03C3, code E5.
        if (kCp437ToUnicode[pair.capital] == codePoint) return kCp437ToUnicode[pair.small];
    }
    return codePoint;
}

std::string withoutCase(std::string_view utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Character c = decodeUtf8(utf8);
        if (c.length == 0 || c.codePoint == kNotUtf8) {
            // An incomplete character has length 0; taking at least one byte keeps the loop
            // moving. The bytes are copied as they are, so different malformed names do not become
            // equal.
            const std::size_t taken = std::max<std::size_t>(c.length, 1);
            folded.append(utf8.substr(0, taken));
            utf8.remove_prefix(taken);
            continue;
        }
        appendUtf8(folded, withoutCase(c.codePoint));
        utf8.remove_prefix(c.length);
    }
    return folded;
}

int unicodeToCp437(char32_t codePoint) {
    // Built once, at the first call, and only read afterwards.
    static const ReverseTable table = makeReverseTable();
    // upper_bound then step back: of equal code points the last (highest code) wins.
    auto it = std::upper_bound(table.begin(), table.end(),
                               std::pair<char32_t, std::uint8_t>{codePoint, 0xFF});
    // No entry is at or below the code point. This happens for anything under U+0020, the smallest
    // in the table, and stepping back from begin would be undefined.
    if (it == table.begin()) return -1;
    --it;
    return it->first == codePoint ? it->second : -1;
}

std::string utf8StringToCp437(std::string_view utf8) {
    std::string codes;
    codes.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Character c = decodeUtf8(utf8);
        const bool valid = c.length != 0 && c.codePoint != kNotUtf8;
        const int code = valid ? unicodeToCp437(c.codePoint) : -1;
        codes += code < 0 ? '?' : static_cast<char>(code);
        utf8.remove_prefix(std::max<std::size_t>(c.length, 1));
    }
    return codes;
}

// The lead byte sets the length and the first bits, and each further byte adds six. Callers tell
// three results apart: a code point with its length, kNotUtf8 with the bytes to skip, and length 0
// when the text ends too early.
Utf8Character decodeUtf8(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (b0 < 0x80) return {b0, 1};
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return {kNotUtf8, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Reached only when the bytes present so far fit the character, so more input could still
        // complete it.
        if (i >= bytes.size()) return {0, 0};
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The byte that does not fit is left for the next call: C3 41 takes one byte, and the "A"
        // is then read as itself.
        if ((b & 0xC0) != 0x80) return {kNotUtf8, i};
        cp = (cp << 6) | (b & 0x3F);
    }
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The checks need the finished value: C0 AF yields 2Fh, below the two-byte minimum of 80h, and
    // a lead byte such as F5 passes the mask above but ends past U+10FFFF.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kNotUtf8, length};
    return {cp, length};
}

bool isControlByte(char c) {
    // char may be signed, and then bytes from 80h up would compare as negative and count as
    // control bytes.
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7F;
}

bool holdsControlByte(std::string_view text) {
    // Shorter texts cannot fill a word, and text.size() - 8 at the end would wrap.
    if (text.size() < 8) return std::any_of(text.begin(), text.end(), isControlByte);
    // A word's byte is below 20h where subtracting 20h borrows into its high bit while its own
    // high bit is clear; DEL the same way after XOR with 7Fh. The last word overlaps the others.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto wordHolds = [&](std::size_t at) {
        std::uint64_t word;
        // Copied because the position need not be aligned for a 64-bit read. Byte order does not
        // matter, as only the presence of a hit is asked for.
        std::memcpy(&word, text.data() + at, 8);
        // A borrow can run on into the next byte and mark it wrongly, but it starts only at a byte
        // that is itself below 20h, so the answer for the whole word stays right.
        const std::uint64_t below20 = (word - ones * 0x20) & ~word;
        const std::uint64_t del = word ^ (ones * 0x7F);
        return ((below20 | ((del - ones) & ~del)) & highs) != 0;
    };
    // Stops before the word that would reach the end, which the return below covers: 20 bytes are
    // read at 0, 8 and 12, and 8 bytes only at 0.
    for (std::size_t at = 0; at + 8 < text.size(); at += 8) {
        if (wordHolds(at)) return true;
    }
    return wordHolds(text.size() - 8);
}

std::string escapedForTerminal(std::string_view text) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        // Length 0 marks a byte to be escaped. The backslash counts as printable, so a text that
        // already contains "\x1b" in letters looks the same as an escaped ESC.
        std::size_t length = c >= 0x20 && c < 0x7F ? 1 : 0;
        if (c >= 0x80) {
            const Utf8Character u = decodeUtf8(text);
            // The bound on the code point leaves out the C1 controls, U+0080 to U+009F, which are
            // well-formed UTF-8 and would pass otherwise.
            const bool shown = u.length != 0 && u.codePoint != kNotUtf8 && u.codePoint > 0x9F;
            length = shown ? u.length : 0;
        }
        if (length == 0) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
            // Only one byte is used up, even of a longer character. C2 9B gives "\xc2", and then
            // 9B, malformed on its own, gives "\x9b".
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::optional<std::string> typedTextToCp437(std::string_view utf8, std::size_t maxCharacters,
                                            char32_t& refused) {
    std::string codes;
    // Each character adds exactly one code, so the size of codes is the number of characters
    // converted. With a limit of 0 the result is an empty string, not nullopt.
    while (!utf8.empty() && codes.size() < maxCharacters) {
        const Utf8Character c = decodeUtf8(utf8);
        if (c.length == 0 || c.codePoint == kNotUtf8) {
            refused = kNotUtf8;
            return std::nullopt;
        }
        // The glyphs of codes 1 to 31 and 127 would reach the printer as control codes.
        const char32_t cp = c.codePoint;
        const int code = cp >= 0x20 && cp < 0x7F ? static_cast<int>(cp) : unicodeToCp437(cp);
        // One test covers both refusals: -1 for a character CP437 lacks, and the codes of control
        // glyphs, such as U+263A with code 1 or U+2302 with code 7Fh. refused is written only on
        // failure.
        if (code < 0x20 || code == 0x7F) {
            refused = cp;
            return std::nullopt;
        }
        codes += static_cast<char>(code);
        utf8.remove_prefix(c.length);
    }
    return codes;
}

std::string pathCutToFit(std::string_view path, std::size_t width) {
    constexpr std::string_view kCut = "...";
    if (path.size() <= width) return std::string(path);
    // With no room beyond the dots, only as many dots as fit are given. This also keeps the
    // subtraction below from wrapping. A 20-byte path at width 10 keeps its last 7 bytes after the
    // dots.
    if (width <= kCut.size()) return std::string(kCut.substr(0, width));
    // The end of the path holds the file name and the folders nearest to it.
    return std::string(kCut) + std::string(path.substr(path.size() - (width - kCut.size())));
}

}  // namespace qm
