#include "platform/terminal_speaker.h"

#include <curses.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace qm {

namespace {

constexpr int kPitClock_hz = 1193180;

}  // namespace

int ticksToMilliseconds(int ticks) { return static_cast<int>(std::lround(ticks * 1000.0 / 18.2)); }

TerminalSpeaker::TerminalSpeaker(bool linuxConsole) : linuxConsole_(linuxConsole) {}

void TerminalSpeaker::tone(int hz, int ticks) {
    if (hz <= 0 || ticks <= 0) return;
    const int duration_ms = ticksToMilliseconds(ticks);
    const auto now = Clock::now();
    if (!linuxConsole_) {
        // One bell for tones that follow each other: the three tones of a buzz ring once.
        if (now >= soundingUntil_) {
            beep();
            soundingUntil_ = now;
        }
        soundingUntil_ += std::chrono::milliseconds(duration_ms);
        return;
    }
    // The console plays one tone at a time: let the one sounding end first.
    if (now < soundingUntil_) std::this_thread::sleep_until(soundingUntil_);
    const unsigned long request = (static_cast<unsigned long>(duration_ms) << 16) |
                                  static_cast<unsigned long>(kPitClock_hz / hz);
    if (ioctl(STDOUT_FILENO, KDMKTONE, request) != 0) {
        const std::string bell =
            "\x1b[10;" + std::to_string(hz) + "]\x1b[11;" + std::to_string(duration_ms) + "]\a";
        std::fflush(stdout);  // after what ncurses has written
        (void)!write(STDOUT_FILENO, bell.data(), bell.size());
        bellChanged_ = true;
    }
    soundingUntil_ = Clock::now() + std::chrono::milliseconds(duration_ms);
}

}  // namespace qm
