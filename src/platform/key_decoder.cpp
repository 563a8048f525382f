#include "platform/key_decoder.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <tuple>

#include "base/text.h"

namespace qm {

namespace {

constexpr char kEsc = '\x1b';

// Scan codes of a key alone and with Shift, Ctrl and Alt, as the PC keyboard BIOS gives them.
struct PcKey {
    int plain;
    int shift;
    int ctrl;
    int alt;
};

enum : int { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

int scanFor(const PcKey& k, int modifier) {
    switch (modifier) {
    case kShift: return k.shift;
    case kCtrl: return k.ctrl;
    case kAlt: return k.alt;
    default: return k.plain;
    }
}

// The xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl) and the PC modifier it stands for.
constexpr std::array<std::pair<int, int>, 3> kXtermModifiers = {
    {{2, kShift}, {3, kAlt}, {5, kCtrl}}};

constexpr PcKey kUp{72, 72, 141, 152};
constexpr PcKey kDown{80, 80, 145, 160};
constexpr PcKey kRight{77, 77, 116, 157};
constexpr PcKey kLeft{75, 75, 115, 155};
constexpr PcKey kHome{71, 71, 119, 151};
constexpr PcKey kEnd{79, 79, 117, 159};
constexpr PcKey kInsert{82, 82, 146, 162};
constexpr PcKey kDelete{83, 83, 147, 163};
constexpr PcKey kPageUp{73, 73, 132, 153};
constexpr PcKey kPageDown{81, 81, 118, 161};

PcKey functionKey(int n) {  // n = 1..12
    if (n <= 10) return {58 + n, 83 + n, 93 + n, 103 + n};
    return {122 + n, 124 + n, 126 + n, 128 + n};
}

// Keys sent as CSI or SS3 with a final letter (xterm: ESC [ A, ESC O A, ESC [ 1 ; 5 A).
struct LetterKey {
    char final;
    PcKey key;
};
// Laid out by hand: keys in rows.
// clang-format off
const std::array<LetterKey, 10> kLetterKeys = {{
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', functionKey(1)}, {'Q', functionKey(2)}, {'R', functionKey(3)}, {'S', functionKey(4)},
}};
// clang-format on

// Keys sent as CSI number ~ (ESC [ 5 ~), with rxvt's ^ (Ctrl) and $ (Shift) endings.
struct TildeKey {
    int number;
    PcKey key;
};
// Laid out by hand: keys in rows.
// clang-format off
const std::array<TildeKey, 20> kTildeKeys = {{
    {1, kHome}, {2, kInsert}, {3, kDelete}, {4, kEnd}, {5, kPageUp}, {6, kPageDown},
    {7, kHome}, {8, kEnd},
    {11, functionKey(1)}, {12, functionKey(2)}, {13, functionKey(3)}, {14, functionKey(4)},
    {15, functionKey(5)}, {17, functionKey(6)}, {18, functionKey(7)}, {19, functionKey(8)},
    {20, functionKey(9)}, {21, functionKey(10)}, {23, functionKey(11)}, {24, functionKey(12)},
}};
// clang-format on

// The numeric pad in application mode (tmux and xterm send these after keypad_xmit).
// Laid out by hand: keys in rows.
// clang-format off
const std::array<std::pair<char, char>, 17> kKeypadApplication = {{
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'X', '='},
}};
// clang-format on

// Alt+letter and Alt+digit scan codes, in the order of the letters a-z and digits 0-9.
constexpr std::array<int, 26> kAltLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<int, 10> kAltDigitScan = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

std::vector<KeySequence> buildKeySequences() {
    std::vector<KeySequence> table;
    auto add = [&](std::string bytes, std::string key) {
        table.push_back({std::move(bytes), std::move(key)});
    };
    const std::string csi = "\x1b[";
    const std::string ss3 = "\x1bO";

    for (const auto& [final, key] : kLetterKeys) {
        add(csi + final, extendedKey(key.plain));
        add(ss3 + final, extendedKey(key.plain));
        for (const auto& [param, modifier] : kXtermModifiers) {
            add(csi + "1;" + std::to_string(param) + final, extendedKey(scanFor(key, modifier)));
        }
    }
    // Older xterm and PuTTY send Ctrl+arrows as ESC [ 5 D; rxvt as ESC O d (Ctrl), ESC [ d (Shift).
    for (const auto& [letter, lower, key] : std::array<std::tuple<char, char, PcKey>, 4>{
             {{'A', 'a', kUp}, {'B', 'b', kDown}, {'C', 'c', kRight}, {'D', 'd', kLeft}}}) {
        add(csi + "5" + letter, extendedKey(key.ctrl));
        add(ss3 + lower, extendedKey(key.ctrl));
        add(csi + lower, extendedKey(key.shift));
    }
    for (const auto& [number, key] : kTildeKeys) {
        const std::string n = std::to_string(number);
        add(csi + n + "~", extendedKey(key.plain));
        add(csi + n + "^", extendedKey(key.ctrl));
        add(csi + n + "$", extendedKey(key.shift));
        for (const auto& [param, modifier] : kXtermModifiers) {
            add(csi + n + ";" + std::to_string(param) + "~", extendedKey(scanFor(key, modifier)));
        }
    }
    // The Linux console's F1-F5.
    for (int i = 0; i < 5; ++i)
        add(csi + "[" + static_cast<char>('A' + i), extendedKey(functionKey(i + 1).plain));
    for (const auto& [final, character] : kKeypadApplication)
        add(ss3 + final, ordinaryKey(character));
    add(ss3 + "M", ordinaryKey(key::enter));
    add(csi + "E", unknownKey());  // the centre key of the pad
    add(ss3 + "E", unknownKey());
    add(csi + "G", unknownKey());
    add(csi + "Z", extendedKey(15));  // Shift+Tab
    return table;
}

std::vector<NamedKeyCapability> buildNamedCapabilities() {
    std::vector<NamedKeyCapability> table;
    // Laid out by hand: keys in rows.
    // clang-format off
    const std::array<std::pair<const char*, PcKey>, 10> names = {{
        {"LFT", kLeft}, {"RIT", kRight}, {"UP", kUp}, {"DN", kDown}, {"HOM", kHome},
        {"END", kEnd}, {"PRV", kPageUp}, {"NXT", kPageDown}, {"IC", kInsert}, {"DC", kDelete},
    }};
    // clang-format on
    for (const auto& [name, key] : names) {
        for (const auto& [param, modifier] : kXtermModifiers) {
            table.push_back({std::string("k") + name + std::to_string(param),
                             extendedKey(scanFor(key, modifier))});
        }
    }
    return table;
}

const std::map<int, std::string>& cursesKeyTable() {
    static const std::map<int, std::string> table = [] {
        // Laid out by hand: two keys a row.
        // clang-format off
        std::map<int, std::string> t = {
            {KEY_UP, extendedKey(KeyCode::up)},       {KEY_DOWN, extendedKey(KeyCode::down)},
            {KEY_LEFT, extendedKey(KeyCode::left)},   {KEY_RIGHT, extendedKey(KeyCode::right)},
            {KEY_HOME, extendedKey(KeyCode::home)},   {KEY_END, extendedKey(KeyCode::end)},
            {KEY_PPAGE, extendedKey(KeyCode::pageUp)}, {KEY_NPAGE, extendedKey(KeyCode::pageDown)},
            {KEY_IC, extendedKey(KeyCode::insert)},   {KEY_DC, extendedKey(KeyCode::del)},
            {KEY_SR, extendedKey(KeyCode::up)},       {KEY_SF, extendedKey(KeyCode::down)},
            {KEY_SLEFT, extendedKey(KeyCode::left)},  {KEY_SRIGHT, extendedKey(KeyCode::right)},
            {KEY_SHOME, extendedKey(KeyCode::home)},  {KEY_SEND, extendedKey(KeyCode::end)},
            {KEY_SPREVIOUS, extendedKey(KeyCode::pageUp)},
            {KEY_SNEXT, extendedKey(KeyCode::pageDown)},
            {KEY_SIC, extendedKey(KeyCode::insert)},  {KEY_SDC, extendedKey(KeyCode::del)},
            // The keypad corners and centre, when the terminal reports them as such.
            {KEY_A1, extendedKey(KeyCode::home)},     {KEY_A3, extendedKey(KeyCode::pageUp)},
            {KEY_C1, extendedKey(KeyCode::end)},      {KEY_C3, extendedKey(KeyCode::pageDown)},
            {KEY_BEG, extendedKey(KeyCode::home)},
            {KEY_FIND, extendedKey(KeyCode::home)},   {KEY_SELECT, extendedKey(KeyCode::end)},
            {KEY_BACKSPACE, ordinaryKey(key::backspace)},
            {KEY_ENTER, ordinaryKey(key::enter)},
            {KEY_BTAB, extendedKey(15)},
        };
        // clang-format on
        // xterm numbers Shift+F1 as F13, Ctrl+F1 as F25 and Alt+F1 as F49.
        for (int n = 1; n <= 12; ++n) {
            const PcKey key = functionKey(n);
            t[KEY_F(n)] = extendedKey(key.plain);
            t[KEY_F(12 + n)] = extendedKey(key.shift);
            t[KEY_F(24 + n)] = extendedKey(key.ctrl);
            t[KEY_F(48 + n)] = extendedKey(key.alt);
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<KeySequence>& keySequences() {
    static const std::vector<KeySequence> table = buildKeySequences();
    return table;
}

const std::vector<NamedKeyCapability>& namedKeyCapabilities() {
    static const std::vector<NamedKeyCapability> table = buildNamedCapabilities();
    return table;
}

std::string keyFromCursesCode(int code) {
    const auto& table = cursesKeyTable();
    auto it = table.find(code);
    return it != table.end() ? it->second : unknownKey();
}

std::string keyFromCharacter(char32_t c) {
    if (c == 0) return extendedKey(3);  // Ctrl+@, as the BIOS gives it
    if (c == '\n') return ordinaryKey(key::enter);
    if (c == 127) return ordinaryKey(key::backspace);
    if (c < 127) return ordinaryKey(static_cast<char>(c));
    // Glyphs of the control codes cannot be typed as such: they would read as Ctrl keys.
    const int code = unicodeToCp437(c);
    if (code >= 128) return ordinaryKey(static_cast<char>(code));
    return unknownKey();
}

std::size_t escapeSequenceLength(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == '[' || second == 'O') {
        std::size_t i = 2;
        if (second == '[' && i < bytes.size() && bytes[i] == '[') {  // Linux console F1-F5
            return bytes.size() >= 4 ? 4 : 0;
        }
        while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;  // parameters
        if (i < bytes.size() && bytes[i] == '$') return i + 1;  // rxvt's Shift keys end in $
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;  // intermediates
        if (i >= bytes.size()) return 0;
        const auto final = static_cast<unsigned char>(bytes[i]);
        if (final >= 0x40 && final <= 0x7E) {
            if (second == '[' && final == 'M' && i == 2)
                return bytes.size() >= 6 ? 6 : 0;  // X10 mouse
            return i + 1;
        }
        return i;  // malformed: the sequence ends before the stray byte
    }
    if (second == kEsc || second < 0x20) return 1;  // Esc, then another key
    if (second < 0x80) return 2;                    // Alt+character
    const std::size_t length = decodeUtf8(bytes.substr(1)).length;
    return length == 0 ? 0 : 1 + length;
}

DecodedKey decodeKeyBytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes[0] == kEsc) {
        if (bytes.size() == 1) return {ordinaryKey(key::escape), 1};
        const std::size_t length = escapeSequenceLength(bytes);
        if (length == 0) return {};
        if (length == 1) return {ordinaryKey(key::escape), 1};
        const std::string_view sequence = bytes.substr(0, length);
        for (const auto& known : keySequences()) {
            if (known.bytes == sequence) return {known.key, length};
        }
        if (length == 2) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[1])));
            if (c >= 'a' && c <= 'z') return {extendedKey(kAltLetterScan[c - 'a']), 2};
            if (c >= '0' && c <= '9') return {extendedKey(kAltDigitScan[c - '0']), 2};
        }
        return {unknownKey(), length};
    }
    const auto [cp, length] = decodeUtf8(bytes);
    if (length == 0) return {};
    if (cp == kNotUtf8) return {unknownKey(), length};
    return {keyFromCharacter(cp), length};
}

}  // namespace qm
