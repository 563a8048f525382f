#pragma once
// Screen output, keys and sound: the primitives every screen of the program is built from.
// Texts are byte strings of CP437 codes.

#include <string>
#include <string_view>

#include "console/console.h"

namespace qm {

// (background AND 7) x 16 + foreground; foregrounds 16-31 give foreground-16 with blink.
int attributeOf(int foreground, int background);

// Writes through the text output at the cursor in the current colours; the cursor advances,
// wrapping to the next row, and the screen scrolls up past the last row.
void writeText(Console& console, std::string_view text);
void setColours(Console& console, int foreground, int background);
// Clears the whole screen in the current colours; cursor to the top left.
void clearScreen(Console& console);

// Sets the colours, centres when column is 0 (40 - floor(length/2)), moves the cursor and writes.
// Returns the column used (the value written back to the caller's column).
int printAt(Console& console, int row, int column, int foreground, int background,
            std::string_view text);

// Writes into consecutive cells with one attribute; touches no cursor or colour.
void videoWrite(Console& console, std::string_view text, int row, int column, int attribute);

// frameStyle 0 (blank area), 1-4 (frames), 5-8 (frames with a shadow).
void drawBox(Console& console, int top, int left, int bottom, int right, int frameStyle,
             int foreground, int background, std::string_view title = {});

// dividerStyle 1-4 horizontal, 5-8 vertical.
void drawDivider(Console& console, int row1, int column1, int row2, int column2, int dividerStyle,
                 int foreground, int background);

// Cursor position, visibility and shape (scan lines start..end of the cell).
void showCursor(Console& console, int row, int column, int startLine, int endLine);
void hideCursor(Console& console);

// The next waiting key in the key form, or "" at once.
std::string readKey(Console& console);
// Shows the screen, then sleeps until a key arrives and returns it.
std::string waitKey(Console& console);

// Three tones: 1000, 1500, 600 Hz, one timer tick each.
void errorBuzz(Console& console);

// The clock in seconds since midnight, and the time elapsed since t0 across midnight.
float secondsSinceMidnight(Console& console);
float elapsedSince(float t0, float now);

}  // namespace qm
