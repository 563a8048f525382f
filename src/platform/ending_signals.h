#pragma once
// The signals that end the program, for every handler that must act before it ends (give the
// terminal back, end the print commands' process groups), in the interactive program and in
// batch mode alike.

#include <signal.h>

#include <array>

namespace qm {

// Every signal whose default action ends the program, besides the crash signals and the
// real-time signals (which forEachEndingSignal adds: their numbers are known only at run time).
// SIGPIPE is not among them: it is ignored, so that a write fails instead. SIGXFSZ neither: it is
// ignored, so that a write past the file-size limit fails as on a full disk.
constexpr std::array<int, 13> kEndingSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,   SIGUSR1,
                                                SIGUSR2, SIGALRM,   SIGXCPU, SIGVTALRM, SIGPROF,
                                                SIGIO,   SIGSTKFLT, SIGPWR};
// The signals of a fault in the program itself: their handlers trust nothing more than the
// async-signal-safe calls that end what must not outlive the program.
constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};

// Calls action for each ending signal: the list above, then the real-time signals.
template <typename Action>
void forEachEndingSignal(Action action) {
    for (int s : kEndingSignals) action(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
}

}  // namespace qm
