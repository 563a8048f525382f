#pragma once
// The headless doubles of the tests and the benchmarks: scripted keys, a clock that only moves
// when told, a speaker that records its tones, a display that shows nothing. Their library
// (quillmark_headless_devices) is linked by the tests and the benchmarks only.

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices.h"

namespace qm {

// Thrown when a routine waits for a key after the script has run out, so a test never hangs.
struct KeyScriptExhausted : std::runtime_error {
    KeyScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class FakeClock : public Clock {
public:
    double secondsSinceMidnight() override { return seconds; }
    CalendarDate today() override { return date; }
    // Moves the clock on, wrapping at midnight.
    void advance(double deltaSeconds);

    double seconds = 36000.0;
    CalendarDate date{1990, 12, 21};
};

class ScriptedKeys : public Keyboard {
public:
    explicit ScriptedKeys(FakeClock* clock = nullptr) : clock_(clock) {}
    // Queues a key that becomes available after delay_ms of waiting (moving the fake clock).
    void push(const std::string& key, int delay_ms = 0) { keys_.push_back({key, delay_ms}); }
    // Queues each character of text as an ordinary key.
    void type(const std::string& text);
    std::string poll() override;
    bool waitForKey(int timeout_ms) override;
    bool empty() const { return keys_.empty(); }
    std::size_t pending() const { return keys_.size(); }

private:
    struct Pending {
        std::string key;
        int delay_ms;
    };
    std::deque<Pending> keys_;
    FakeClock* clock_;
    int idleWaits_ = 0;
};

struct Tone {
    int hz;
    int ticks;
    bool operator==(const Tone&) const = default;
};

class RecordingSpeaker : public Speaker {
public:
    void tone(int hz, int ticks) override { tones.push_back({hz, ticks}); }
    std::vector<Tone> tones;
};

class NullDisplay : public Display {
public:
    void present(const Screen&) override { ++presents; }
    int presents = 0;
};

}  // namespace qm
