/*
 * Moves scripted keys and simulated time together: a wait spends the front key's remaining delay
 * and advances the clock, if there is one, by the same amount, so timed routines run without real
 * waiting.
 */
#include "platform/headless_devices.h"

#include <cmath>

namespace qm {

void FakeClock::advance(double deltaSeconds) {
    seconds = std::fmod(seconds + deltaSeconds, 86400.0);
    // fmod keeps the sign: 10 advanced by -20 gives -10, then 86390.
    if (seconds < 0) seconds += 86400.0;
}

void ScriptedKeys::type(const std::string& text) {
    for (char c : text) push(std::string(1, c));
}

std::string ScriptedKeys::poll() {
    if (keys_.empty() || keys_.front().delay_ms > 0) return {};
    std::string k = keys_.front().key;
    keys_.pop_front();
    // A delivered key restarts the count of empty waits that ends an endless polling loop.
    idleWaits_ = 0;
    return k;
}

bool ScriptedKeys::waitForKey(int timeout_ms) {
    if (keys_.empty()) {
        // An endless wait, or a timed wait that would go on for ever: the script is done.
        if (timeout_ms < 0 || ++idleWaits_ > 100000) throw KeyScriptExhausted();
        if (clock_) clock_->advance(timeout_ms / 1000.0);
        return false;
    }
    Pending& front = keys_.front();
    if (front.delay_ms <= 0) return true;
    int step = (timeout_ms < 0 || timeout_ms > front.delay_ms) ? front.delay_ms : timeout_ms;
    front.delay_ms -= step;
    if (clock_) clock_->advance(step / 1000.0);
    return front.delay_ms <= 0;
}

}  // namespace qm
