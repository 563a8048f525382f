#include "console/scroll_region.h"

#include <algorithm>

#include "console/output.h"

namespace qm {

namespace {

constexpr std::uint8_t kFallbackAttribute = 0x07;

// The BIOS video scroll: lines 0 (or at least the height) blanks the whole rectangle.
void biosScroll(Screen& screen, int top, int left, int bottom, int right, int lines, bool up,
                std::uint8_t fill) {
    const int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    const auto copyRow = [&](int to, int from) {
        for (int c = left; c <= right; ++c) screen.at(to, c) = screen.at(from, c);
    };
    const auto blankRow = [&](int r) {
        for (int c = left; c <= right; ++c) screen.at(r, c) = Cell{' ', fill};
    };
    if (up) {
        for (int r = top; r <= bottom; ++r) {
            if (r + lines <= bottom)
                copyRow(r, r + lines);
            else
                blankRow(r);
        }
    } else {
        for (int r = bottom; r >= top; --r) {
            if (r - lines >= top)
                copyRow(r, r - lines);
            else
                blankRow(r);
        }
    }
}

}  // namespace

void scrollRegion(Console& console, int top, int left, int bottom, int right, int lines,
                  int direction, std::string_view text) {
    if (direction != 1 && direction != -1) return;
    Screen& screen = console.screen;
    // The fill colour is the one shown above and left of the region (the corner of its box).
    const bool cornerOnScreen =
        top >= 2 && left >= 2 && top - 1 <= kScreenRows && left - 1 <= kScreenColumns;
    const std::uint8_t fill =
        cornerOnScreen ? screen.at(top - 1, left - 1).attr : kFallbackAttribute;
    // Clamped to the screen, as the BIOS clamps a rectangle that runs past the last row or column.
    const int t = std::max(top, 1);
    const int l = std::max(left, 1);
    const int b = std::min(bottom, kScreenRows);
    const int r = std::min(right, kScreenColumns);
    if (t > b || l > r) return;
    biosScroll(screen, t, l, b, r, lines, direction == 1, fill);
    videoWrite(console, text, direction == 1 ? bottom : top, left, fill);
}

}  // namespace qm
