#pragma once
// A console on headless devices, with helpers to read the screen back.

#include <string>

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
    int attr(int row, int column) const { return console.screen.at(row, column).attr; }
    unsigned char ch(int row, int column) const { return console.screen.at(row, column).ch; }
    // Number of errorBuzz calls heard (three tones each).
    int buzzes() const { return static_cast<int>(speaker.tones.size()) / 3; }
};

}  // namespace qm::test
