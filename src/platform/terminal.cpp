#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/child_groups.h"
#include "platform/ending_signals.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_speaker.h"
#include "platform/terminfo_output.h"

// Last: it defines a macro for every capability name.
#include <term.h>

namespace qm {

namespace {

// What the signal handlers, the exit handler and the terminate handler need. Signal handlers
// can reach nothing else, so this is the one piece of global state of the program.
struct SignalState {
    std::atomic<bool> programMode{false};  // the terminal is in the program's mode
    std::atomic<bool> suspended{false};    // handed to a command interpreter
    volatile sig_atomic_t resizePending = 0;
    termios original{};
    std::string restoreBytes;  // escape sequences giving the terminal back
    std::atomic<const std::string*> finalText{nullptr};
    std::atomic<bool> finalTextWritten{false};
    // The program's screen shows the final text and the terminal keeps that screen (it has no
    // alternate screen): written again, it would show twice.
    std::atomic<bool> finalTextOnScreen{false};
    int wakePipe[2] = {-1, -1};
    Terminal* owner = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    bool exitHandlerInstalled = false;
};
SignalState g_state;

void writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: plain writes and tcsetattr.
void restoreFromSignal() {
    if (g_state.programMode.exchange(false) && !g_state.suspended.load()) {
        writeAll(g_state.restoreBytes.data(), g_state.restoreBytes.size());
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_state.original);
}

// screenKept: the program's screen is still on the terminal (not cleared by a signal's restore).
void writeFinalText(bool screenKept) {
    if (g_state.finalTextWritten.exchange(true)) return;
    if (screenKept && g_state.finalTextOnScreen.load()) return;
    const std::string* text = g_state.finalText.load();
    if (text != nullptr && !text->empty()) writeAll(text->data(), text->size());
}

// Every signal that ends the program (platform/ending_signals.h) gives the terminal back first and
// then takes its default action. The crash signals write no final text: nothing more is trusted.
extern "C" void onEndingSignal(int signal) {
    // Ctrl+C in the command interpreter's session is meant for the interpreter.
    if (signal == SIGINT && g_state.suspended.load()) return;
    endChildGroupsFromSignal();
    restoreFromSignal();
    writeFinalText(false);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

extern "C" void onCrashSignal(int signal) {
    endChildGroupsFromSignal();
    restoreFromSignal();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

extern "C" void onResize(int) {
    const int savedErrno = errno;
    g_state.resizePending = 1;
    if (g_state.wakePipe[1] >= 0) (void)!write(g_state.wakePipe[1], "w", 1);
    errno = savedErrno;
}

bool takeResize() {
    if (g_state.resizePending == 0) return false;
    g_state.resizePending = 0;
    return true;
}

void onSuspend(bool suspended) {
    g_state.suspended = suspended;
    if (!suspended) g_state.programMode = true;
}

void restoreAtExit() {
    if (g_state.owner != nullptr) g_state.owner->restore();
}

void restoreAtTerminate() {
    if (g_state.owner != nullptr) g_state.owner->restore();
    if (g_state.previousTerminate != nullptr) g_state.previousTerminate();
    std::abort();
}

// A terminfo string without its padding delays ("$<5>"), for the signal handlers' plain writes.
std::string capabilityBytes(const char* name) { return withoutPadding(capabilityString(name)); }

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The terminal type of a terminal on standard input and output that no other Terminal holds.
std::string usableTerminalType() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        throw TerminalError(
            "Quillmark must run in a terminal (standard input or output is redirected)");
    }
    if (g_state.owner != nullptr) throw TerminalError("The terminal is already in use");
    std::string term = environment("TERM");
    if (term.empty()) throw TerminalError("The terminal type is not set (TERM is empty)");
    return term;
}

// Colours as the terminal has them, none with NO_COLOR.
ColourDepth startColours() {
    if (!has_colors() || !environment("NO_COLOR").empty()) return ColourDepth::monochrome;
    start_color();
    use_default_colors();
    return chooseColourDepth(COLORS, COLOR_PAIRS, false);
}

// What gives the terminal back from a signal handler, which can only write bytes: attributes,
// colours, the cursor, the keypad, the normal screen (or a cleared one), the console's bell.
std::string restoreSequence(bool linuxConsole) {
    std::string bytes = capabilityBytes("sgr0") + capabilityBytes("op") + capabilityBytes("cnorm") +
                        capabilityBytes("Se") + capabilityBytes("rmkx");
    const std::string leaveAlternate = capabilityBytes("rmcup");
    bytes += leaveAlternate.empty() ? capabilityBytes("clear") : leaveAlternate;
    if (linuxConsole) bytes += "\x1b[10]\x1b[11]";
    return bytes;
}

// Why newterm refused the terminal type: a one-line message for the user.
TerminalError terminalTypeError(const std::string& term) {
    int status = 0;
    if (setupterm(term.c_str(), STDOUT_FILENO, &status) == OK) {
        del_curterm(cur_term);
        return TerminalError("The terminal \"" + term + "\" cannot be set up");
    }
    if (status == -1) return TerminalError("The terminal database (terminfo) cannot be found");
    return TerminalError("Unknown terminal type \"" + term + "\" (TERM)");
}

// ncurses flushes its output after every cursor move until the screen has once been through
// endwin (until then it serves low-level terminfo use), so a frame would reach the terminal as
// a write per line. One pass through endwin at the start, before anything is drawn, ends that:
// from then on a frame goes out in one write.
void leaveInitialOutputMode() {
    endwin();
    doupdate();
}

// ncursesw needs a UTF-8 character type for the CP437 glyphs; numbers keep the C locale.
void chooseUtf8Locale() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

void installHandler(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    forEachEndingSignal([&](int s) { sigaddset(&action.sa_mask, s); });
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// Installed before ncurses starts, so that it leaves these signals to us.
void installSignalHandlers() {
    forEachEndingSignal([](int s) { installHandler(s, onEndingSignal, 0); });
    for (int s : kCrashSignals) installHandler(s, onCrashSignal, SA_RESETHAND);
    installHandler(SIGWINCH, onResize, SA_RESTART);
    ::signal(SIGPIPE, SIG_IGN);
}

class SignalBlock {
public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        forEachEndingSignal([&](int s) { sigaddset(&set, s); });
        sigaddset(&set, SIGWINCH);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

}  // namespace

struct Terminal::Impl {
    SCREEN* screen = nullptr;
    std::unique_ptr<TerminalDisplay> display;
    std::unique_ptr<TerminalKeyboard> keyboard;
    std::unique_ptr<TerminalSpeaker> speaker;
    std::string finalText;
    bool restored = false;
    bool alternateScreen = false;
};

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {
    const std::string term = usableTerminalType();
    chooseUtf8Locale();
    if (tcgetattr(STDIN_FILENO, &g_state.original) != 0) {
        throw TerminalError("The terminal settings cannot be read");
    }
    if (pipe2(g_state.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw TerminalError("The terminal cannot be set up (no pipe)");
    }
    installSignalHandlers();

    use_tioctl(TRUE);  // the real size first: a stale LINES or COLUMNS must not win
    impl_->screen = newterm(term.c_str(), stdout, stdin);
    const auto closeWakePipe = [] {
        close(g_state.wakePipe[0]);
        close(g_state.wakePipe[1]);
        g_state.wakePipe[0] = g_state.wakePipe[1] = -1;
    };
    if (impl_->screen == nullptr) {
        closeWakePipe();
        throw terminalTypeError(term);
    }
    if (capabilityString("cup").empty()) {
        endwin();
        delscreen(impl_->screen);
        impl_->screen = nullptr;
        closeWakePipe();
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_state.original);
        throw TerminalError("The terminal type \"" + term +
                            "\" cannot place the cursor; Quillmark needs a full-screen terminal");
    }
    g_state.owner = this;
    g_state.programMode = true;
    g_state.finalTextWritten = false;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    leaveInitialOutputMode();
    if (environment("ESCDELAY").empty()) set_escdelay(25);

    const bool linuxConsole = term.starts_with("linux");
    impl_->display = std::make_unique<TerminalDisplay>(startColours());
    impl_->display->setSuspendListener(onSuspend);
    impl_->keyboard =
        std::make_unique<TerminalKeyboard>(*impl_->display, g_state.wakePipe[0], takeResize);
    impl_->speaker = std::make_unique<TerminalSpeaker>(linuxConsole);

    impl_->alternateScreen = !capabilityString("rmcup").empty();
    g_state.restoreBytes = restoreSequence(linuxConsole);

    if (!g_state.exitHandlerInstalled) {
        std::atexit(restoreAtExit);
        g_state.exitHandlerInstalled = true;
    }
    g_state.previousTerminate = std::set_terminate(restoreAtTerminate);
}

Terminal::~Terminal() {
    restore();
    std::set_terminate(g_state.previousTerminate);
    forEachEndingSignal([](int s) { ::signal(s, SIG_DFL); });
    for (int s : kCrashSignals) ::signal(s, SIG_DFL);
    ::signal(SIGWINCH, SIG_DFL);
    impl_->keyboard.reset();
    impl_->display.reset();
    if (impl_->screen != nullptr) delscreen(impl_->screen);
    close(g_state.wakePipe[0]);
    close(g_state.wakePipe[1]);
    g_state.wakePipe[0] = g_state.wakePipe[1] = -1;
    g_state.owner = nullptr;
    const std::string* text = g_state.finalText.exchange(nullptr);
    delete text;
}

Display& Terminal::display() { return *impl_->display; }
Keyboard& Terminal::keyboard() { return *impl_->keyboard; }
Speaker& Terminal::speaker() { return *impl_->speaker; }

void Terminal::restore() {
    SignalBlock block;
    if (!impl_->restored) {
        impl_->restored = true;
        if (g_state.programMode.exchange(false) && !impl_->display->suspended()) {
            endwin();
            std::fflush(stdout);  // ncurses writes through stdout; the rest goes straight to the fd
            impl_->display->resetCursorStyle();
            // Without an alternate screen the program's screen stays; endwin leaves the cursor
            // on the last row, so it goes back where the program put it.
            if (!impl_->alternateScreen) {
                const Screen& screen = impl_->display->presented();
                putCursorAddress(screen.cursorRow, screen.cursorColumn);
            }
            if (impl_->speaker->bellChanged()) writeAll("\x1b[10]\x1b[11]", 10);
        }
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_state.original);
    }
    writeFinalText(true);
}

void Terminal::setFinalText(const std::string& utf8Text, bool shownOnScreen) {
    SignalBlock block;
    std::string text = utf8Text;
    if (!text.empty() && text.back() != '\n') text += '\n';
    delete g_state.finalText.exchange(new std::string(std::move(text)));
    g_state.finalTextWritten = false;
    g_state.finalTextOnScreen = shownOnScreen && !impl_->alternateScreen;
}

}  // namespace qm
