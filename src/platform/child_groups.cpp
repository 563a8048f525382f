#include "platform/child_groups.h"

#include <signal.h>

#include <array>
#include <atomic>

#include "platform/ending_signals.h"

namespace qm {

namespace {

// As many as the print commands and the helpers running at once ever are; lock-free atomics are
// async-signal-safe.
std::array<std::atomic<pid_t>, 128> g_childGroups{};

extern "C" void onSignalEndingChildren(int signal) {
    endChildGroupsFromSignal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

bool registerChildGroup(pid_t group) {
    for (auto& slot : g_childGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group)) return true;
    }
    return false;
}

void unregisterChildGroup(pid_t group) {
    for (auto& slot : g_childGroups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

void endChildGroupsFromSignal() {
    for (auto& slot : g_childGroups) {
        const pid_t group = slot.load();
        if (group > 0) ::kill(-group, SIGTERM);
    }
}

void endChildGroupsAtEndingSignals() {
    struct sigaction action {};
    action.sa_handler = onSignalEndingChildren;
    sigemptyset(&action.sa_mask);
    forEachEndingSignal([&](int s) { sigaddset(&action.sa_mask, s); });
    // A signal ignored from the start (nohup) ends nothing, and stays ignored.
    const auto install = [&](int signal) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
        sigaction(signal, &action, nullptr);
    };
    forEachEndingSignal(install);
    action.sa_flags = SA_RESETHAND;
    for (int s : kCrashSignals) install(s);
}

}  // namespace qm
