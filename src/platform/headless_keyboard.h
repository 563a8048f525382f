#pragma once
// The keyboard of the modes that have no terminal (batch mode, the catalog commands): no key is
// ever typed.

#include "platform/devices.h"

namespace qm {

// A wait without a time limit is refused (KeyWaitRefused); a timed wait answers at once that no
// key came, and more of them than any wait for a process takes (the rounds of a notice waiting for
// any key) are refused as one without end.
class HeadlessKeyboard : public Keyboard {
public:
    static constexpr int kMostTimedWaits = 100000;
    bool waitForKey(int timeout_ms) override;

private:
    int timedWaits_ = 0;
};

}  // namespace qm
