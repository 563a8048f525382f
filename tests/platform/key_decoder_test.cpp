/*
 * Checks how terminal input becomes the program's key strings, by raw bytes through decodeKeyBytes
 * and by curses codes through keyFromCursesCode. decodeKeyBytes takes the first key in a buffer
 * and returns it with the number of bytes used; the caller erases those and calls again. A length
 * of 0 means that the key is not complete yet, while complete input that is no known key gives
 * unknownKey() and is still used up. The decoder's own sequence table is run back through it to
 * show that the two agree.
 */
#include "platform/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

std::string ext(KeyCode code) { return extendedKey(code); }
std::string ch(char c) { return ordinaryKey(c); }

struct ByteCase {
    const char* terminal;
    // A std::string because one case is a single NUL byte, which a C string could not hold.
    std::string bytes;
    std::string key;
};

// What xterm (normal and application cursor mode), tmux, rxvt and the Linux console send.
const std::vector<ByteCase> kByteCases = {
    {"xterm", "\x1b[A", ext(KeyCode::up)},
    {"xterm app", "\x1bOA", ext(KeyCode::up)},
    {"xterm app", "\x1bOB", ext(KeyCode::down)},
    {"xterm app", "\x1bOD", ext(KeyCode::left)},
    {"xterm", "\x1b[C", ext(KeyCode::right)},
    {"xterm", "\x1b[H", ext(KeyCode::home)},
    {"xterm app", "\x1bOF", ext(KeyCode::end)},
    {"tmux", "\x1b[1~", ext(KeyCode::home)},
    {"tmux", "\x1b[4~", ext(KeyCode::end)},
    {"rxvt", "\x1b[7~", ext(KeyCode::home)},
    {"rxvt", "\x1b[8~", ext(KeyCode::end)},
    {"xterm", "\x1b[2~", ext(KeyCode::insert)},
    {"xterm", "\x1b[3~", ext(KeyCode::del)},
    {"xterm", "\x1b[5~", ext(KeyCode::pageUp)},
    {"xterm", "\x1b[6~", ext(KeyCode::pageDown)},
    {"xterm", "\x1bOP", ext(KeyCode::f1)},
    {"xterm", "\x1bOS", ext(KeyCode::f4)},
    {"rxvt", "\x1b[11~", ext(KeyCode::f1)},
    {"xterm", "\x1b[15~", ext(KeyCode::f5)},
    {"xterm", "\x1b[17~", ext(KeyCode::f6)},
    {"xterm", "\x1b[20~", ext(KeyCode::f9)},
    {"xterm", "\x1b[21~", ext(KeyCode::f10)},
    {"linux", "\x1b[[A", ext(KeyCode::f1)},
    {"linux", "\x1b[[E", ext(KeyCode::f5)},
    {"linux", "\x1b[D", ext(KeyCode::left)},
    {"xterm", "\x1b[1;5D", ext(KeyCode::ctrlLeft)},
    {"xterm", "\x1b[1;5C", ext(KeyCode::ctrlRight)},
    {"putty", "\x1b[5D", ext(KeyCode::ctrlLeft)},
    {"putty", "\x1b[5C", ext(KeyCode::ctrlRight)},
    {"rxvt", "\x1bOd", ext(KeyCode::ctrlLeft)},
    {"rxvt", "\x1bOc", ext(KeyCode::ctrlRight)},
    {"xterm", "\x1b[1;2D", ext(KeyCode::left)},  // Shift+Left is Left to the BIOS
    {"xterm", "\x1b[1;5H", extendedKey(119)},    // Ctrl+Home
    {"xterm", "\x1b[5;5~", extendedKey(132)},    // Ctrl+PgUp
    {"xterm", "\x1b[23~", extendedKey(133)},     // F11
    {"xterm", "\x1b[1;2P", extendedKey(84)},     // Shift+F1
    {"xterm", "\x1b[Z", extendedKey(15)},        // Shift+Tab
    {"tmux app keypad", "\x1bOM", ch(key::enter)},
    {"tmux app keypad", "\x1bOq", ch('1')},
    {"tmux app keypad", "\x1bOp", ch('0')},
    {"tmux app keypad", "\x1bOm", ch('-')},
    {"xterm", "\x1bq", extendedKey(16)},  // Alt+Q
    {"xterm", "\x1b" "a", extendedKey(30)},  // Alt+A
    {"xterm", "\x1b" "1", extendedKey(120)},  // Alt+1
    {"any", "\x1b", ch(key::escape)},
    {"any", "\r", ch(key::enter)},
    {"any", "\n", ch(key::enter)},
    {"any", "\x7f", ch(key::backspace)},
    {"any", "\b", ch(key::backspace)},
    {"any", "\t", ch(key::tab)},
    {"any", "\x04", ch(key::ctrlD)},
    {"any", "\x14", ch(key::ctrlT)},
    {"any", "\x01", ch(1)},
    {"any", "\x1a", ch(26)},
    {"any", std::string(1, '\0'), extendedKey(3)},
    {"any", " ", ch(key::space)},
    {"any", "q", ch('q')},
    {"any", "~", ch('~')},
    {"utf-8", "é", ch('\x82')},
    {"utf-8", "£", ch('\x9c')},
    {"utf-8", "Ä", ch('\x8e')},
    {"utf-8", "ß", ch('\xe1')},
    {"utf-8", "½", ch('\xab')},
    // Not in CP437, not a key of the PC keyboard, or not a key at all: refused.
    {"utf-8", "€", unknownKey()},
    {"utf-8", "ł", unknownKey()},
    {"utf-8", "☺", unknownKey()},
    {"utf-8", "\xF0\x9F\x98\x80", unknownKey()},
    {"bad utf-8", "\xff", unknownKey()},
    {"bad utf-8", "\xc0\xaf", unknownKey()},
    {"xterm", "\x1b[24;5~", extendedKey(138)},  // Ctrl+F12
    {"xterm unknown", "\x1b[99~", unknownKey()},
    {"xterm mouse", "\x1b[<0;10;5M", unknownKey()},
    {"x10 mouse", "\x1b[M !!", unknownKey()},
    {"xterm focus", "\x1b[I", unknownKey()},
    {"keypad centre", "\x1b[E", unknownKey()},
};

TEST(KeyDecoder, BytesTerminalsSendGiveTheseKeys) {
    for (const auto& c : kByteCases) {
        const DecodedKey decoded = decodeKeyBytes(c.bytes);
        EXPECT_EQ(decoded.key, c.key) << c.terminal << " " << testing::PrintToString(c.bytes);
        // The length is checked for refused input as well. If \x1b[99~ were refused after its
        // first two bytes, the rest would arrive as the typed keys 9, 9 and ~.
        EXPECT_EQ(decoded.length, c.bytes.size()) << c.terminal << " " << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, EveryRegisteredSequenceDecodesToItsKey) {
    std::set<std::string> seen;
    for (const auto& s : keySequences()) {
        // The same bytes listed twice could stand for two keys, and the result would depend on
        // which entry is found first.
        EXPECT_TRUE(seen.insert(s.bytes).second) << "twice: " << testing::PrintToString(s.bytes);
        // The length has to cover the whole sequence; anything shorter would leave its tail to be
        // decoded as further keys.
        EXPECT_EQ(escapeSequenceLength(s.bytes), s.bytes.size()) << testing::PrintToString(s.bytes);
        EXPECT_EQ(decodeKeyBytes(s.bytes).key, s.key) << testing::PrintToString(s.bytes);
    }
}

TEST(KeyDecoder, KeysFollowOneAnother) {
    // A burst (tmux send-keys, a paste) holds several keys; each is taken in turn.
    std::string bytes = "a\x1b[B\x1b\x1b[1;5Cé\r";
    std::vector<std::string> keys;
    // The fourteen bytes split into pieces of 1, 3, 1, 6, 2 and 1. The third is an ESC followed by
    // another ESC: it is Escape by itself and not Alt with the next key.
    while (!bytes.empty()) {
        const DecodedKey decoded = decodeKeyBytes(bytes);
        // Stops the test at once, since erasing zero bytes would repeat the loop for ever.
        ASSERT_GT(decoded.length, 0u);
        keys.push_back(decoded.key);
        bytes.erase(0, decoded.length);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{ch('a'), ext(KeyCode::down), ch(key::escape),
                                              ext(KeyCode::ctrlRight), ch('\x82'), ch(key::enter)}));
}

TEST(KeyDecoder, IncompleteInputWaitsForMore) {
    // Besides cut escape sequences there are UTF-8 characters short of a byte, \xc3 of two and
    // \xe2\x82 of three, and an X10 mouse report with one of the three bytes that follow M. A lone
    // ESC is not among them, as it decodes at once as Escape.
    for (const std::string bytes : {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xc3", "\xe2\x82", "\x1b[M!"}) {
        EXPECT_EQ(decodeKeyBytes(bytes).length, 0u) << testing::PrintToString(bytes);
    }
    // A stray byte ends a malformed sequence, which is refused; the byte stays for the next key.
    EXPECT_EQ(decodeKeyBytes("\x1b[1\x01").length, 3u);
    EXPECT_EQ(decodeKeyBytes("\x1b[1\x01").key, unknownKey());
}

TEST(KeyDecoder, CursesKeyCodes) {
    // Shifted function keys are numbered on from F12, so KEY_F(13) is Shift+F1 and gives 84, like
    // \x1b[1;2P in the byte table. KEY_A1 and KEY_C3 are the upper left and lower right keys of
    // the keypad, hence Home and PgDn.
    const std::vector<std::pair<int, std::string>> cases = {
        {KEY_UP, ext(KeyCode::up)},          {KEY_DOWN, ext(KeyCode::down)},
        {KEY_LEFT, ext(KeyCode::left)},      {KEY_RIGHT, ext(KeyCode::right)},
        {KEY_HOME, ext(KeyCode::home)},      {KEY_END, ext(KeyCode::end)},
        {KEY_PPAGE, ext(KeyCode::pageUp)},   {KEY_NPAGE, ext(KeyCode::pageDown)},
        {KEY_IC, ext(KeyCode::insert)},      {KEY_DC, ext(KeyCode::del)},
        {KEY_F(1), ext(KeyCode::f1)},        {KEY_F(10), ext(KeyCode::f10)},
        {KEY_F(11), extendedKey(133)},       {KEY_F(13), extendedKey(84)},
        {KEY_BACKSPACE, ch(key::backspace)}, {KEY_ENTER, ch(key::enter)},
        {KEY_A1, ext(KeyCode::home)},        {KEY_C3, ext(KeyCode::pageDown)},
        {KEY_MOUSE, unknownKey()},           {KEY_PRINT, unknownKey()},
    };
    for (const auto& [code, key] : cases) EXPECT_EQ(keyFromCursesCode(code), key) << code;
}

TEST(KeyDecoder, NamedCapabilitiesIncludeCtrlArrows) {
    // Looking up an absent name in the map yields an empty string, so a missing capability shows
    // as a mismatch.
    std::map<std::string, std::string> byName;
    for (const auto& cap : namedKeyCapabilities()) byName[cap.name] = cap.key;
    // The digit at the end is the xterm modifier, 5 for Ctrl and 2 for Shift, as in \x1b[1;5D.
    // Shift with Left gives plain Left, the same as in the byte table.
    EXPECT_EQ(byName["kLFT5"], ext(KeyCode::ctrlLeft));
    EXPECT_EQ(byName["kRIT5"], ext(KeyCode::ctrlRight));
    EXPECT_EQ(byName["kHOM5"], extendedKey(119));
    EXPECT_EQ(byName["kLFT2"], ext(KeyCode::left));
}

}  // namespace
}  // namespace qm
