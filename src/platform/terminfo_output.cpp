/*
 * Looks up terminfo strings and writes them through tputs, which turns padding marks into delays.
 * The lookups read the terminal ncurses has set up, so that must come first.
 */
#include "platform/terminfo_output.h"

#include <curses.h>

#include <cstdio>

// Last: it defines a macro for every capability name.
#include <term.h>

namespace qm {

namespace {

int putByte(int byte) { return std::putchar(byte); }

}  // namespace

std::string capabilityString(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

std::string withoutPadding(const std::string& capability) {
    std::string bytes;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability.compare(i, 2, "$<") == 0) {
            const std::size_t close = capability.find('>', i);
            if (close != std::string::npos) {
                // Stops on the '>' and the loop steps past it: "ab$<5>c" gives "abc".
                i = close;
                continue;
            }
        }
        bytes += capability[i];
    }
    return bytes;
}

void putCapability(const std::string& capability) {
    if (capability.empty()) return;
    std::fflush(stdout);
    tputs(capability.c_str(), 1, putByte);
    std::fflush(stdout);
}

bool putCursorAddress(int row, int column) {
    const std::string cup = capabilityString("cup");
    if (cup.empty()) return false;
    // Terminfo counts rows and columns from 0, so 1,1 is passed as 0,0.
    const char* bytes = tiparm(cup.c_str(), row - 1, column - 1);
    if (bytes == nullptr) return false;
    putCapability(bytes);
    return true;
}

}  // namespace qm
