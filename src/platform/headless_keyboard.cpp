/*
 * Answers timed waits at once and counts them towards a limit.
 */
#include "platform/headless_keyboard.h"

namespace qm {

bool HeadlessKeyboard::waitForKey(int timeout_ms) {
    if (timeout_ms < 0 || ++timedWaits_ > kMostTimedWaits) throw KeyWaitRefused();
    return false;
}

}  // namespace qm
