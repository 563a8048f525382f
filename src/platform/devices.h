#pragma once
// The adapter interfaces the console toolkit runs on. Each has a do-nothing default so that a
// headless double overrides only what it needs.

#include <stdexcept>
#include <string>

namespace qm {

struct Screen;

// Thrown by the keyboard of a console without a terminal when a routine waits for a key: no key
// can come, so the wait (a question of the error trap, a notice's "any key") is refused instead
// of lasting for ever.
struct KeyWaitRefused : std::runtime_error {
    KeyWaitRefused() : std::runtime_error("a key was waited for, and there is no keyboard") {}
};

// Keys in the program's form: "" none, one character, or "\0" + scan code.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Next waiting key, or "" at once when none is waiting.
    virtual std::string poll() { return {}; }
    // Sleeps until a key is waiting or timeout_ms has passed (-1: no limit). True when a key waits.
    virtual bool waitForKey(int timeout_ms) {
        (void)timeout_ms;
        return false;
    }
};

struct CalendarDate {
    int year = 1980;
    int month = 1;
    int day = 1;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since local midnight, 0 <= s < 86400, in steps of one timer tick (1/18.2 s).
    virtual double secondsSinceMidnight() { return 0.0; }
    virtual CalendarDate today() { return {}; }
};

class Speaker {
public:
    virtual ~Speaker() = default;
    // Sounds a tone of hz for a number of timer ticks (1/18.2 s each).
    virtual void tone(int hz, int ticks) {
        (void)hz;
        (void)ticks;
    }
};

class Display {
public:
    virtual ~Display() = default;
    // Makes the terminal show the screen; called just before the program waits for a key.
    virtual void present(const Screen& screen) { (void)screen; }
    // Hands the terminal to another program (the command interpreter) and takes it back.
    virtual void suspend() {}
    virtual void resume() {}
};

}  // namespace qm
