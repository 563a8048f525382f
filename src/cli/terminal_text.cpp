/*
 * Walks the text once, byte by byte: printable ASCII is copied, a byte from 80h up is handed to
 * utf8Length, and a byte that neither lets through is written as \xNN by appendEscaped. After a
 * refused byte the walk goes on with the very next one, so a broken sequence costs only its own
 * bytes.
 */
#include "cli/terminal_text.h"

namespace qm {

namespace {

// The length in bytes of the character at i, or 0 for a byte to be escaped; i must lie inside
// text.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    // Must come before the loop, which reads the following bytes: E2 82 at the end of the text
    // gives 0 here and shows as \xe2\x82.
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(i + 1) >= 0xA0) return 0;  // surrogate
    if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(i + 1) >= 0x90) return 0;  // past U+10FFFF
    if (lead == 0xC2 && byte(i + 1) < 0xA0) return 0;   // U+0080..U+009F, the C1 controls
    return length;
}

void appendEscaped(std::string& out, unsigned char c) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        const std::size_t length = c >= 0x80 ? utf8Length(text, i) : 0;
        if (length == 0) {
            appendEscaped(out, c);
            continue;
        }
        out.append(text.substr(i, length));
        // One less, since the loop's own ++i takes the last step.
        i += length - 1;
    }
    return out;
}

}  // namespace qm
