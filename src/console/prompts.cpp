/*
 * Asks for a single key or shows a moving notice until one is pressed. promptKey repeats its
 * question until the key is acceptable, sleeping in waitKey; marqueeWait draws a rotated message,
 * presents it and sleeps for a tick between key checks. Both paint through the shared screen and
 * its cursor.
 */
#include "console/prompts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/output.h"

namespace qm {

namespace {

constexpr float kMarqueeTick_s = 0.1f;

// 40 - L/2 style centring, halves to the even neighbour.
int centredStart(int centre, int length) {
    // Halves go to the even column in the default rounding mode: around 40, length 5 gives 37.5
    // and so 38, while length 7 gives 36.5 and so 36.
    return static_cast<int>(std::nearbyint(centre - length / 2.0));
}

bool isAcceptedAnswer(const std::string& key) {
    // The key must not be empty. The cast keeps codes above 127 from turning negative where char
    // is signed.
    const int code = static_cast<unsigned char>(key[0]);
    return code >= 33 && code <= 126;
}

// Waits until one marquee tick has passed since t0 or a key is waiting; true when a key waits.
bool waitOneTick(Console& console, float t0) {
    for (;;) {
        const float elapsed = elapsedSince(t0, secondsSinceMidnight(console));
        if (elapsed >= kMarqueeTick_s) return false;
        // Rounded up and at least 1 ms, so that the loop does not spin on waits of 0 near the end
        // of the tick.
        const int remaining_ms =
            std::max(1, static_cast<int>(std::ceil((kMarqueeTick_s - elapsed) * 1000.0f)));
        if (console.keyboard.waitForKey(remaining_ms)) return true;
    }
}

}  // namespace

std::string promptKey(Console& console, int row, int column, int foreground, int background,
                      std::string_view text) {
    const int attribute = attributeOf(foreground, background);
    setColours(console, foreground, background);
    const std::string shown = std::string(text) + " [ ]";
    const int length = static_cast<int>(shown.size());
    if (column == 0) column = centredStart(40, length);
    // The blank between the brackets is the last but one character: "Quit [ ]" at column 10 has 8
    // characters and its answer at column 16.
    const int answerColumn = column + length - 2;
    for (;;) {
        videoWrite(console, shown, row, column, attribute);
        showCursor(console, row, answerColumn, 7, 7);
        std::string key = waitKey(console);
        if (!isAcceptedAnswer(key)) {
            errorBuzz(console);
            continue;
        }
        // Lands between the brackets because showCursor has just put the cursor there, in the
        // colours set at the start.
        writeText(console, key);
        hideCursor(console);
        return key;
    }
}

void marqueeWait(Console& console, int row, int centreColumn, int foreground, int background,
                 std::string_view message) {
    const int length = static_cast<int>(message.size());
    if (centreColumn == 0) centreColumn = 40;
    const int start = centredStart(centreColumn, length);
    int step = 0;
    for (;;) {
        // step runs from 1 to length and starts over, so "ABC" shows as ABC, BCA, CAB.
        if (++step > length) step = 1;
        std::string rotated;
        if (length > 0) {
            rotated =
                std::string(message.substr(step - 1)) + std::string(message.substr(0, step - 1));
        }
        printAt(console, row, start, foreground, background, rotated);
        console.display.present(console.screen);
        waitOneTick(console, secondsSinceMidnight(console));
        // The result of the wait is not needed: this read both detects the key and removes it.
        if (!readKey(console).empty()) return;
    }
}

}  // namespace qm
