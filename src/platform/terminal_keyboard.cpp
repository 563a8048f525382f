#include "platform/terminal_keyboard.h"

#include <curses.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "platform/key_decoder.h"
#include "platform/terminal_display.h"

// Last: it defines a macro for every capability name.
#include <term.h>

namespace qm {

namespace {

// The rest of an escape sequence arrives in the same burst; give it this long.
constexpr int kSequenceTail_ms = 25;

// On the Linux console Ctrl+Left sends what Left sends; the shift state tells them apart.
bool ctrlHeldOnConsole() {
    char request = TIOCL_GETSHIFTSTATE;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &request) != 0) return false;
    return (request & (1 << KG_CTRL)) != 0;
}

bool waitReadable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(TerminalDisplay& display, int wakeFd, bool (*takeResize)())
    : display_(display), wakeFd_(wakeFd), takeResize_(takeResize) {
    const char* term = std::getenv("TERM");
    linuxConsole_ = term != nullptr && std::string(term).starts_with("linux");
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    registerKeySequences();
}

void TerminalKeyboard::registerKeySequences() {
    for (const auto& capability : namedKeyCapabilities()) {
        const char* bytes = tigetstr(capability.name.c_str());
        if (bytes == nullptr || bytes == reinterpret_cast<const char*>(-1)) continue;
        const int code = key_defined(bytes);
        if (code > 0) sequenceKeys_.emplace(code, capability.key);
    }
    // Sequences the terminal description lacks get key codes of their own, above those ncurses
    // gives the terminal's extended keys (KEY_MAX plus the index of the extended string).
    int nextCode = KEY_MAX + 1 + cur_term->type.ext_Strings;
    for (const auto& sequence : keySequences()) {
        const int code = key_defined(sequence.bytes.c_str());
        if (code > 0) {
            if (keyFromCursesCode(code) == unknownKey()) sequenceKeys_.emplace(code, sequence.key);
            continue;
        }
        if (code < 0) continue;  // a prefix of a longer binding, or the other way round
        while (sequenceKeys_.contains(nextCode)) ++nextCode;
        if (define_key(sequence.bytes.c_str(), nextCode) == OK)
            sequenceKeys_[nextCode++] = sequence.key;
    }
}

void TerminalKeyboard::serviceResize() {
    if (takeResize_ != nullptr && takeResize_()) display_.resize();
}

bool TerminalKeyboard::nextRaw(RawInput& input, int wait_ms) {
    if (!pending_.empty()) {
        input = pending_.front();
        pending_.pop_front();
        return true;
    }
    for (;;) {
        wint_t character = 0;
        const int result = wget_wch(stdscr, &character);
        if (result == KEY_CODE_YES) {
            input = {true, static_cast<int>(character)};
            return true;
        }
        if (result == OK) {
            input = {false, static_cast<int>(character)};
            return true;
        }
        if (wait_ms <= 0 || !waitReadable(STDIN_FILENO, wait_ms)) return false;
        wait_ms = 0;
    }
}

std::string TerminalKeyboard::keyOfCode(int code) {
    if (auto it = sequenceKeys_.find(code); it != sequenceKeys_.end()) return it->second;
    std::string key = keyFromCursesCode(code);
    if (linuxConsole_ && (code == KEY_LEFT || code == KEY_RIGHT) && ctrlHeldOnConsole()) {
        key = extendedKey(code == KEY_LEFT ? KeyCode::ctrlLeft : KeyCode::ctrlRight);
    }
    return key;
}

// ncurses gave a bare ESC: either the Esc key, or a sequence it does not know, whose bytes
// follow at once. The whole sequence is one key, so its bytes never act as keys of their own.
std::string TerminalKeyboard::escapeKey() {
    std::string bytes = "\x1b";
    std::vector<std::pair<RawInput, std::size_t>> taken;  // each input and where its bytes start
    while (escapeSequenceLength(bytes) == 0) {
        RawInput next{};
        if (!nextRaw(next, bytes.size() == 1 ? 0 : kSequenceTail_ms)) break;
        if (next.isKeyCode) {
            pending_.push_front(next);
            break;
        }
        taken.push_back({next, bytes.size()});
        appendUtf8(bytes, static_cast<char32_t>(next.value));
    }
    std::size_t length = escapeSequenceLength(bytes);
    if (length == 0) length = bytes.size();  // cut short: refuse what came
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (it->second >= length) pending_.push_front(it->first);
    }
    return decodeKeyBytes(std::string_view(bytes).substr(0, length)).key;
}

bool TerminalKeyboard::readKey() {
    RawInput input{};
    while (nextRaw(input, 0)) {
        std::string key;
        if (input.isKeyCode) {
            if (input.value == KEY_RESIZE) {
                display_.resize();
                continue;
            }
            key = keyOfCode(input.value);
        } else if (input.value == 27) {
            key = escapeKey();
        } else {
            key = keyFromCharacter(static_cast<char32_t>(input.value));
        }
        // Keys typed while the screen cannot be seen would act blindly: they are dropped, but
        // for the ones the notice offers to quit with.
        if (display_.tooSmall() && (key == "q" || key == "Q" || key == "\x03"))
            throw QuitAtTooSmallNotice{};
        if (display_.tooSmall() || key.empty()) continue;
        keys_.push_back(std::move(key));
        return true;
    }
    return false;
}

std::string TerminalKeyboard::poll() {
    serviceResize();
    if (keys_.empty() && !readKey()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

bool TerminalKeyboard::waitForKey(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        serviceResize();
        if (!keys_.empty() || readKey()) return true;
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return false;
            wait_ms = static_cast<int>(left);
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            hangUp();
        }
        if (wakeFd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (read(wakeFd_, drain, sizeof drain) > 0) {}
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hangUp();
        if ((fds[0].revents & POLLIN) != 0) {
            int waiting = 0;
            // Readable with nothing to read: the terminal has gone.
            if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) hangUp();
        }
    }
}

void TerminalKeyboard::hangUp() {
    // The terminal is gone: end as a hang-up does, restoring what can be restored.
    std::raise(SIGHUP);
    std::_Exit(129);
}

}  // namespace qm
