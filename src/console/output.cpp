/*
 * Turns text, frames and dividers into character cells of the in-memory screen and reads keys and
 * time for the code that waits on them. There are two ways to write: writeText follows and moves
 * the cursor in the current colours, while videoWrite puts cells at a given place and leaves
 * cursor and colours alone. Boxes and dividers use the second way, printAt the first. Changes stay
 * in memory until the screen is presented, which waitKey and errorBuzz do before they wait or
 * sound. Rows and columns count from 1.
 */
#include "console/output.h"

#include <algorithm>
#include <array>
#include <string>

namespace qm {

namespace {

constexpr int kCellCount = kScreenRows * kScreenColumns;
// Black on black, so the blanks written with it show as a solid dark edge.
constexpr int kShadowAttribute = 0;

struct FrameChars {
    char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// frameStyle 1-4, indexed from 0.
constexpr std::array<FrameChars, 4> kFrames{{
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'},
    {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'},
    {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'},
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'},
}};

// firstEnd is drawn at row1, column1 and secondEnd at row2, column2, so each pair is left then
// right, or top then bottom.
struct DividerChars {
    bool vertical;
    char line, firstEnd, secondEnd;
};

// dividerStyle 1-8, indexed from 0.
constexpr std::array<DividerChars, 8> kDividers{{
    {false, '\xCD', '\xCC', '\xB9'},
    {false, '\xCD', '\xC6', '\xB5'},
    {false, '\xC4', '\xC7', '\xB6'},
    {false, '\xC4', '\xC3', '\xB4'},
    {true, '\xBA', '\xCB', '\xCA'},
    {true, '\xBA', '\xD2', '\xD0'},
    {true, '\xB3', '\xD1', '\xCF'},
    {true, '\xB3', '\xC2', '\xC1'},
}};

// Moves every row up by one and blanks the last row in the given attribute.
void scrollScreenUp(Screen& screen, std::uint8_t attribute) {
    // A forward copy is right for these overlapping ranges because the destination lies before the
    // source.
    std::copy(screen.cells.begin() + kScreenColumns, screen.cells.end(), screen.cells.begin());
    std::fill(screen.cells.end() - kScreenColumns, screen.cells.end(), Cell{' ', attribute});
}

}  // namespace

// Bit 7 is blink, bits 4-6 the background and bits 0-3 the foreground. Foreground 20 on background
// 1 gives 128 + 16 + 4 = 148.
int attributeOf(int foreground, int background) {
    // The second modulo brings negative values into 0-31 as well: -1 becomes 31, which is then
    // foreground 15 with blink.
    int fg = ((foreground % 32) + 32) % 32;
    int blink = 0;
    if (fg >= 16) {
        fg -= 16;
        blink = 128;
    }
    return blink + (background & 7) * 16 + fg;
}

void writeText(Console& console, std::string_view text) {
    Screen& screen = console.screen;
    const auto attribute =
        static_cast<std::uint8_t>(attributeOf(screen.foreground, screen.background));
    int row = std::clamp(screen.cursorRow, 1, kScreenRows);
    // One column past the edge is allowed: it means a wrap is due before the next character.
    int column = std::clamp(screen.cursorColumn, 1, kScreenColumns + 1);
    for (char c : text) {
        // The wrap is taken only when another character follows, so that a text ending in the
        // bottom right cell does not scroll the screen.
        if (column > kScreenColumns) {
            column = 1;
            // Only the last row scrolls; row then stays there, so long texts push the screen up
            // once for each further line.
            if (++row > kScreenRows) {
                scrollScreenUp(screen, attribute);
                row = kScreenRows;
            }
        }
        screen.at(row, column) = Cell{static_cast<std::uint8_t>(c), attribute};
        ++column;
    }
    // The cursor is stored inside the screen. After filling the last column it moves to the next
    // row, but in the bottom right cell it stays put, so the next text begins by overwriting that
    // cell.
    if (column > kScreenColumns) {
        if (row < kScreenRows) {
            ++row;
            column = 1;
        } else {
            column = kScreenColumns;
        }
    }
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

void setColours(Console& console, int foreground, int background) {
    console.screen.foreground = foreground;
    console.screen.background = background;
}

void clearScreen(Console& console) {
    Screen& screen = console.screen;
    // Masking out bit 7 keeps the blanks from carrying the blink of a foreground of 16-31.
    const auto attribute =
        static_cast<std::uint8_t>(attributeOf(screen.foreground, screen.background) & 0x7F);
    screen.cells.fill(Cell{' ', attribute});
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

// The colours stay set after the call. The returned column is the one before clamping to the
// screen; a centred text of 11 characters gives 40 - 5 = 35.
int printAt(Console& console, int row, int column, int foreground, int background,
            std::string_view text) {
    setColours(console, foreground, background);
    if (column == 0) {
        // Texts of 80 or more characters have no centred column; start them at the left edge.
        column = std::max(1, 40 - static_cast<int>(text.size()) / 2);
    }
    console.screen.cursorRow = std::clamp(row, 1, kScreenRows);
    console.screen.cursorColumn = std::clamp(column, 1, kScreenColumns);
    writeText(console, text);
    return column;
}

// Text that runs past the right edge goes on in the next row. Characters before the first cell are
// skipped but still counted, so the rest lands where it would have been.
void videoWrite(Console& console, std::string_view text, int row, int column, int attribute) {
    // Cells follow each other in reading order, as in the PC's video buffer; nothing is written
    // outside the screen.
    int offset = (row - 1) * kScreenColumns + (column - 1);
    const auto attr = static_cast<std::uint8_t>(attribute);
    for (char c : text) {
        if (offset >= 0 && offset < kCellCount) {
            console.screen.cells[offset] = Cell{static_cast<std::uint8_t>(c), attr};
        }
        ++offset;
    }
}

void drawBox(Console& console, int top, int left, int bottom, int right, int frameStyle,
             int foreground, int background, std::string_view title) {
    // Only the low four bits of the foreground are used, so frames and titles do not blink.
    const int attribute = attributeOf(foreground & 15, background);
    // The columns between the two sides: left 10 and right 20 give 9. The floor of 0 matters
    // because a negative count would turn into a huge string length.
    const int width = std::max(0, right - left - 1);
    if (frameStyle == 0) {
        const std::string blanks(std::max(0, right - left + 1), ' ');
        for (int r = top; r <= bottom; ++r) videoWrite(console, blanks, r, left, attribute);
        return;
    }
    if (frameStyle < 0 || frameStyle > 8) return;
    const bool shadow = frameStyle > 4;
    // Styles 5-8 reuse the frames of 1-4: style 6 has a shadow and takes index 1.
    const FrameChars& f = kFrames[(shadow ? frameStyle - 4 : frameStyle) - 1];

    // The shadow falls to the left and below. With left 10 and right 20 its bottom strip covers
    // columns 9 to 18 of the row under the box. A shadowed box needs left of at least 2, as column
    // 0 is the last cell of the row above.
    if (shadow) {
        for (int r = top + 1; r <= bottom; ++r)
            videoWrite(console, " ", r, left - 1, kShadowAttribute);
        videoWrite(console, std::string(std::max(0, right - left), ' '), bottom + 1, left - 1,
                   kShadowAttribute);
    }
    const std::string rule(width, f.horizontal);
    videoWrite(console, f.topLeft + rule + f.topRight, top, left, attribute);
    const std::string middle = f.vertical + std::string(width, ' ') + f.vertical;
    for (int r = top + 1; r <= bottom - 1; ++r) videoWrite(console, middle, r, left, attribute);
    videoWrite(console, f.bottomLeft + rule + f.bottomRight, bottom, left, attribute);
    // Written after the top rule, which it overwrites from the third column past the corner; it is
    // not cut to the box.
    if (!title.empty()) videoWrite(console, title, top, left + 3, attribute);
}

void drawDivider(Console& console, int row1, int column1, int row2, int column2, int dividerStyle,
                 int foreground, int background) {
    if (dividerStyle < 1 || dividerStyle > 8) return;
    const DividerChars& d = kDividers[dividerStyle - 1];
    const int attribute = attributeOf(foreground & 15, background);
    const std::string line(1, d.line);
    if (d.vertical) {
        // The vertical line leaves out both end rows, while the horizontal one covers column1 up
        // to column2 - 1; the end pieces drawn afterwards complete either.
        for (int r = row1 + 1; r <= row2 - 1; ++r) videoWrite(console, line, r, column1, attribute);
    } else {
        videoWrite(console, std::string(std::max(0, column2 - column1), d.line), row1, column1,
                   attribute);
    }
    videoWrite(console, std::string(1, d.firstEnd), row1, column1, attribute);
    videoWrite(console, std::string(1, d.secondEnd), row2, column2, attribute);
}

// This is also the position at which writeText goes on, so placing the cursor decides where the
// next text lands.
void showCursor(Console& console, int row, int column, int startLine, int endLine) {
    Screen& screen = console.screen;
    screen.cursorRow = std::clamp(row, 1, kScreenRows);
    screen.cursorColumn = std::clamp(column, 1, kScreenColumns);
    screen.cursorStart = startLine;
    screen.cursorEnd = endLine;
    screen.cursorVisible = true;
}

void hideCursor(Console& console) { console.screen.cursorVisible = false; }

std::string readKey(Console& console) { return console.keyboard.poll(); }

std::string waitKey(Console& console) {
    console.display.present(console.screen);
    // Only a non-empty poll ends the loop; a wait that returns without a key just leads to another
    // poll.
    for (;;) {
        std::string key = console.keyboard.poll();
        if (!key.empty()) return key;
        console.keyboard.waitForKey(-1);
    }
}

void errorBuzz(Console& console) {
    // The tones may pause the program (the Linux console plays one at a time): the screen is
    // shown as it stands first.
    console.display.present(console.screen);
    console.speaker.tone(1000, 1);
    console.speaker.tone(1500, 1);
    console.speaker.tone(600, 1);
}

float secondsSinceMidnight(Console& console) {
    return static_cast<float>(console.clock.secondsSinceMidnight());
}

// A now below t0 is taken as one passing of midnight: t0 86399.5 and now 0.25 give -86399.25 +
// 86400 = 0.75. Spans of a day or more cannot be told apart.
float elapsedSince(float t0, float now) {
    // In double, so that near midnight the float clock's coarse steps are not compounded.
    const double elapsed = static_cast<double>(now) - static_cast<double>(t0);
    return static_cast<float>(now >= t0 ? elapsed : elapsed + 86400.0);
}

}  // namespace qm
