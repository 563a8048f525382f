#pragma once
// The process groups of the children that must not outlive the program: its print commands and
// the helpers that draw the catalog page's labels. A signal handler can reach nothing else, so
// they are kept here, apart from every object, and ended from there.

#include <sys/types.h>

namespace qm {

// A child's group, from its start (with the signals blocked, so that none comes between) until
// it has been reaped. False when the table is full: that group is not ended by a signal.
bool registerChildGroup(pid_t group);
void unregisterChildGroup(pid_t group);

// SIGTERM to the group of every child registered, from a signal handler (async-signal-safe).
void endChildGroupsFromSignal();

// For a program without a terminal of its own (batch labels, the catalog commands): every signal
// that ends the program (platform/ending_signals.h) ends the children's groups first, then the
// program as it would have.
void endChildGroupsAtEndingSignals();

}  // namespace qm
