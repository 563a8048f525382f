#pragma once
// The real terminal: ncursesw set up on standard input and output, restored on every way out.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/devices.h"

namespace qm {

// The terminal cannot be used (not a terminal, unknown TERM): a one-line message for the user.
struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Terminal {
public:
    // Takes over the terminal; throws TerminalError when it cannot.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Display& display();
    Keyboard& keyboard();
    Speaker& speaker();

    // Gives the terminal back in its normal mode (idempotent; also done at exit and on every
    // signal that ends the program), then writes the final text (UTF-8) there so that it stays
    // readable.
    void restore();
    // shownOnScreen: the program's screen shows the text already. A terminal without an
    // alternate screen (the Linux console) keeps that screen, so the text is not written again
    // there and the cursor stays where the screen has it.
    void setFinalText(const std::string& utf8Text, bool shownOnScreen = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
