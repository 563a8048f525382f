#pragma once
// Tones on a terminal: real tones on the Linux console, the terminal bell elsewhere.

#include <chrono>

#include "platform/devices.h"

namespace qm {

class TerminalSpeaker : public Speaker {
public:
    explicit TerminalSpeaker(bool linuxConsole);
    void tone(int hz, int ticks) override;
    // Whether the console's bell pitch and length were changed (and must be reset at exit).
    bool bellChanged() const { return bellChanged_; }

private:
    using Clock = std::chrono::steady_clock;
    bool linuxConsole_;
    bool bellChanged_ = false;
    Clock::time_point soundingUntil_{};  // end of the tones already sounding or counted
};

// Milliseconds of a number of timer ticks (18.2 a second).
int ticksToMilliseconds(int ticks);

}  // namespace qm
