#pragma once
// Running other programs: the interactive command interpreter for Exit-DOS, and the child side of
// every program the platform starts.

#include <string>
#include <vector>

namespace qm {

// In a freshly forked child: every signal back to its default disposition and none blocked, since
// ignored signals (SIGPIPE) would otherwise pass through exec.
void restoreDefaultSignals();

// $COMSPEC, then $SHELL, then /bin/sh; empty values are skipped.
std::vector<std::string> commandInterpreterCandidates(const std::string& comspec,
                                                      const std::string& shell);

// Starts the first candidate that can be executed, interactively and without arguments, and waits
// for it; SIGINT and SIGQUIT are ignored by this process meanwhile, as system() does. Returns the
// wait status. Throws DosError 7 when no process can be started.
int runCommandInterpreter(const std::vector<std::string>& candidates);

}  // namespace qm
