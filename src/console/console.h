#pragma once
// The console: the screen model together with the devices it is shown on and read from.

#include "base/screen.h"
#include "platform/devices.h"

namespace qm {

struct Console {
    Console(Display& display_, Keyboard& keyboard_, Clock& clock_, Speaker& speaker_)
        : display(display_), keyboard(keyboard_), clock(clock_), speaker(speaker_) {}
    Screen screen;
    Display& display;
    Keyboard& keyboard;
    Clock& clock;
    Speaker& speaker;
};

}  // namespace qm
