#pragma once
// The 80x25 text screen as the program sees it: CP437 codes, attribute bytes, cursor, colours.

#include <array>
#include <cstdint>
#include <string>

namespace qm {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Screen {
    std::array<Cell, static_cast<std::size_t>(kScreenRows) * kScreenColumns> cells{};
    // Cursor of the text output, 1-based.
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = true;
    int cursorStart = 6;  // first scan line of the cursor shape
    int cursorEnd = 7;    // last scan line
    // Current colours of the text output; foreground 16-31 means blink.
    int foreground = 7;
    int background = 0;

    Cell& at(int row, int column) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
    const Cell& at(int row, int column) const {
        return cells[(row - 1) * kScreenColumns + (column - 1)];
    }
    // Characters of one row from..to (inclusive), as CP437 codes.
    std::string rowText(int row, int fromColumn = 1, int toColumn = kScreenColumns) const;
};

}  // namespace qm
