// Random bytes as terminal input: decoded key after key, as the keyboard does. Never a crash,
// every step uses at least one byte and no more than there are, and every key has the key form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// "" is no key; otherwise one character, or "\0" and a scan code.
bool hasKeyForm(const std::string& key) { return key.size() == 1 || (key.size() == 2 && key[0] == '\0'); }

void decodeAll(std::string_view input) {
    const std::size_t size = input.size();
    std::size_t steps = 0;
    while (!input.empty()) {
        check(++steps <= size);
        const qm::DecodedKey decoded = qm::decodeKeyBytes(input);
        if (input[0] == '\x1b') {
            const std::size_t length = qm::escapeSequenceLength(input);
            check(length <= input.size());
            // A lone ESC at the end is the Esc key; otherwise the sequence length decides.
            check(decoded.length == (input.size() == 1 ? 1 : length));
        }
        if (decoded.length == 0) {
            // Input that ends inside a key: the keyboard waits for the rest or, when it does not
            // come, refuses what came. Either way no key comes out of these bytes.
            check(decoded.key.empty());
            return;
        }
        check(decoded.length <= input.size());
        check(hasKeyForm(decoded.key));
        // A key is made of its own bytes: read alone they give the same key, or are incomplete
        // when the byte that followed told where a malformed sequence ended.
        const qm::DecodedKey alone = qm::decodeKeyBytes(input.substr(0, decoded.length));
        check(alone.length == 0 || (alone.key == decoded.key && alone.length == decoded.length));
        input.remove_prefix(decoded.length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decodeAll(bytes);
    // Read from any point on, as when the start of the input was lost.
    if (size > 1) decodeAll(bytes.substr(data[0] % size));
    // ncurses key codes and typed characters taken from the same bytes.
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        const std::uint32_t value = static_cast<std::uint32_t>(data[i]) | static_cast<std::uint32_t>(data[i + 1]) << 8 |
                                    static_cast<std::uint32_t>(data[i + 2]) << 16 |
                                    static_cast<std::uint32_t>(data[i + 3]) << 24;
        const std::string fromCode = qm::keyFromCursesCode(static_cast<int>(value & 0xFFFF));
        check(hasKeyForm(fromCode));
        const std::string fromCharacter = qm::keyFromCharacter(static_cast<char32_t>(value % 0x110000));
        check(hasKeyForm(fromCharacter));
    }
    return 0;
}
