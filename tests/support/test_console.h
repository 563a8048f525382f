#pragma once
// A console on headless devices, with helpers to read the screen back.

#include <string>

#include "base/text.h"
#include "console/console.h"
#include "platform/headless_devices.h"

namespace qm::test {

struct TestConsole {
    NullDisplay display;
    FakeClock clock;
    ScriptedKeys keys{&clock};
    RecordingSpeaker speaker;
    Console console{display, keys, clock, speaker};

    // Characters of a row (columns from..to inclusive) as CP437 codes.
    std::string text(int row, int from = 1, int to = 80) const {
        return console.screen.rowText(row, from, to);
    }
    // Rows as UTF-8, the CP437 glyphs drawn as they look, a line each.
    std::string rows(int from, int to, int firstColumn = 1, int lastColumn = 80) const {
        std::string out;
        for (int r = from; r <= to; ++r) out += row(r, firstColumn, lastColumn) + "\n";
        return out;
    }
    std::string row(int r, int from = 1, int to = 80) const {
        return cp437StringToUtf8(text(r, from, to));
    }
    int attr(int row, int column) const { return console.screen.at(row, column).attr; }
    unsigned char ch(int row, int column) const { return console.screen.at(row, column).ch; }
    // Number of errorBuzz calls heard (three tones each).
    int buzzes() const { return static_cast<int>(speaker.tones.size()) / 3; }
};

}  // namespace qm::test
