#pragma once
// Terminal input as keys in the program's form: ncurses key codes, characters, and the byte
// sequences terminals send. Pure tables and functions; nothing here talks to a terminal.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/keys.h"

namespace qm {

// A key no routine uses: it is refused like any other unwanted key.
inline std::string unknownKey() { return extendedKey(0); }

struct KeySequence {
    std::string bytes;
    std::string key;
};

// The sequences xterm, tmux, screen, rxvt and the Linux console send for the keys the program
// knows; the keyboard registers those the terminal description lacks.
const std::vector<KeySequence>& keySequences();

// Extended terminfo key names (kLFT5 ...) and the key each one is.
struct NamedKeyCapability {
    std::string name;
    std::string key;
};
const std::vector<NamedKeyCapability>& namedKeyCapabilities();

// The key of an ncurses key code (KEY_UP ...); unknownKey() for keys the PC keyboard lacks.
std::string keyFromCursesCode(int code);
// The key of a typed character: ASCII as itself (with the control keys' PC codes), other
// characters as their CP437 code when CP437 has them, unknownKey() otherwise.
std::string keyFromCharacter(char32_t character);

// Length of the escape sequence at the start of bytes (bytes[0] is ESC), 0 while incomplete.
std::size_t escapeSequenceLength(std::string_view bytes);

struct DecodedKey {
    std::string key;
    std::size_t length = 0;  // bytes used; 0 when bytes end inside a key
};
// The first key in bytes as a terminal sends them (UTF-8 text and escape sequences).
// A lone ESC at the end of bytes is the Esc key.
DecodedKey decodeKeyBytes(std::string_view bytes);

}  // namespace qm
