#pragma once
// The key form: "" (no key), one character (an ordinary key), or "\0" + scan code (extended).

#include <cstdint>
#include <string>

namespace qm {

namespace key {
inline constexpr char ctrlD = 4;
inline constexpr char backspace = 8;
inline constexpr char tab = 9;
inline constexpr char enter = 13;
inline constexpr char ctrlT = 20;
inline constexpr char escape = 27;
inline constexpr char space = 32;
}  // namespace key

// Scan codes of the extended keys the program compares against.
enum class KeyCode : std::uint8_t {
    f1 = 59,
    f2 = 60,
    f3 = 61,
    f4 = 62,
    f5 = 63,
    f6 = 64,
    f7 = 65,
    f8 = 66,
    f9 = 67,
    f10 = 68,
    home = 71,
    up = 72,
    pageUp = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    pageDown = 81,
    insert = 82,
    del = 83,
    ctrlLeft = 115,
    ctrlRight = 116,
};

inline std::string ordinaryKey(char c) { return std::string(1, c); }
inline std::string extendedKey(KeyCode code) {
    return std::string(1, '\0') + static_cast<char>(code);
}
inline std::string extendedKey(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}
inline bool isExtendedKey(const std::string& k) { return k.size() == 2 && k[0] == '\0'; }
inline bool isExtendedKey(const std::string& k, KeyCode code) {
    return isExtendedKey(k) && static_cast<std::uint8_t>(k[1]) == static_cast<std::uint8_t>(code);
}
inline int scanCodeOf(const std::string& k) {
    return isExtendedKey(k) ? static_cast<std::uint8_t>(k[1]) : -1;
}

}  // namespace qm
