// A small program on the real terminal layer for the end-to-end tests of that layer: it shows
// CP437 glyphs and colours, and lists the keys it reads on row 10. q quits, t sets a final
// text first, b buzzes, c shows the cursor.
#include <cstdio>
#include <string>

#include "base/keys.h"
#include "base/screen.h"
#include "platform/terminal.h"

namespace {

void put(qm::Screen& screen, int row, int column, const std::string& text, std::uint8_t attr) {
    // Text beyond column 80 is dropped, not wrapped. Rows and columns count from 1.
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= qm::kScreenColumns; ++i) {
        screen.at(row, column + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
    }
}

// Left appears as [0,75] and a as [97]. The key must not be empty, which main ensures before the
// call. The unsigned cast keeps codes above 127 from showing as negative.
std::string describe(const std::string& key) {
    if (qm::isExtendedKey(key)) return "[0," + std::to_string(qm::scanCodeOf(key)) + "]";
    return "[" + std::to_string(static_cast<unsigned char>(key[0])) + "]";
}

}  // namespace

int main() {
    try {
        qm::Terminal terminal;
        qm::Screen screen;
        for (auto& cell : screen.cells) cell = {' ', 0x1F};
        put(screen, 1, 1, "\xc9\xcd\xcd Probe \xcd\xcd\xbb", 0x1E);
        std::string controls;
        // The loop starts at 1, so NUL is left out of the row of control code glyphs.
        for (int code = 1; code < 32; ++code) controls += static_cast<char>(code);
        put(screen, 3, 1, controls + "\x7f", 0x4E);
        put(screen, 4, 1, "\x82\x9c\xb0\xb1\xb2\xdb\xe1\xfe", 0x70);
        put(screen, 25, 71, "bottom end", 0x2F);
        screen.cursorVisible = false;
        std::string log;
        for (;;) {
            // The 80 blanks clear the rest of the row after a short log; put cuts off the surplus.
            put(screen, 10, 1, log + std::string(80, ' '), 0x1F);
            terminal.display().present(screen);
            terminal.keyboard().waitForKey(-1);
            const std::string key = terminal.keyboard().poll();
            // A wait may end without a key, and the loop then starts again.
            if (key.empty()) continue;
            // q leaves before the log is extended, whereas t, b and c act and are then listed too.
            if (key == "q") break;
            if (key == "t") terminal.setFinalText("Probe finished.");
            if (key == "b") {
                terminal.speaker().tone(1000, 1);
                terminal.speaker().tone(1500, 1);
                terminal.speaker().tone(600, 1);
            }
            if (key == "c") {
                screen.cursorVisible = true;
                screen.cursorRow = 12;
                screen.cursorColumn = 5;
            }
            log += describe(key);
            // Keeps the newest 80 characters, which may cut the oldest entry in the middle.
            if (log.size() > 80) log.erase(0, log.size() - 80);
        }
        terminal.setFinalText("Probe finished.");
    } catch (const qm::TerminalError& error) {
        // The terminal belongs to the try block, so it has been destroyed by the time this message
        // is printed.
        std::fprintf(stderr, "terminal_probe: %s\n", error.what());
        return 2;
    }
    return 0;
}
