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

    // Gives the terminal back in its normal mode (idempotent; also done on SIGINT, SIGTERM,
    // SIGHUP and at exit), then writes finalText (UTF-8) there so it stays readable.
    void restore();
    void setFinalText(const std::string& utf8Text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
