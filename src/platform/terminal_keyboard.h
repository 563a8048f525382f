#pragma once
// Keys from an ncursesw terminal, in the program's form; waiting sleeps in poll(2).

#include <deque>
#include <map>
#include <string>

#include "platform/devices.h"

namespace qm {

class TerminalDisplay;

// Thrown from a key wait when the user quits at the notice that the terminal is too small (q or
// Ctrl+C): the program ends, its terminal restored.
struct QuitAtTooSmallNotice {};

class TerminalKeyboard : public Keyboard {
public:
    // wakeFd becomes readable when a signal wants attention; takeResize says (once) that the
    // terminal was resized. Set up on the current ncurses screen.
    TerminalKeyboard(TerminalDisplay& display, int wakeFd, bool (*takeResize)());
    std::string poll() override;
    bool waitForKey(int timeout_ms) override;

private:
    struct RawInput {
        bool isKeyCode;
        int value;
    };
    void registerKeySequences();
    void serviceResize();
    bool nextRaw(RawInput& input, int wait_ms);
    bool readKey();
    std::string keyOfCode(int code);
    std::string escapeKey();
    void hangUp();

    TerminalDisplay& display_;
    int wakeFd_;
    bool (*takeResize_)();
    bool linuxConsole_;
    std::map<int, std::string> sequenceKeys_;  // key codes of registered and extended sequences
    std::deque<RawInput> pending_;
    std::deque<std::string> keys_;
};

}  // namespace qm
