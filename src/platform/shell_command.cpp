/*
 * Runs an interactive program in a forked child and waits for it to end. The child puts its
 * signals back to their defaults, then tries the ordered candidates with exec until one starts.
 * Meanwhile the parent ignores the keyboard's signals, and afterwards it hands back the raw wait
 * status.
 */
#include "platform/shell_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace qm {

void restoreDefaultSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::vector<std::string> commandInterpreterCandidates(const std::string& comspec,
                                                      const std::string& shell) {
    std::vector<std::string> candidates;
    for (const std::string& c : {comspec, shell}) {
        if (!c.empty()) candidates.push_back(c);
    }
    candidates.emplace_back("/bin/sh");
    return candidates;
}

int runCommandInterpreter(const std::vector<std::string>& candidates) {
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    // Needed on both ways out of the parent: after a failed fork and after the wait.
    auto restore = [&] {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    };

    const pid_t pid = fork();
    if (pid < 0) {
        // Saved first, since the sigaction calls in restore may change errno.
        const int err = errno;
        restore();
        throw DosError(dos_error::outOfMemory, 0,
                       std::string("cannot start the command interpreter: ") + std::strerror(err));
    }
    if (pid == 0) {
        restoreDefaultSignals();
        for (const std::string& program : candidates) {
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            // Returns just on failure, so the loop going on means that this candidate did not
            // start.
            execvp(program.c_str(), argv);
        }
        std::fprintf(stderr, "quillmark: cannot run %s: %s\n", candidates.front().c_str(),
                     std::strerror(errno));
        // Unlike exit, this skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    // A signal handler can interrupt the wait while the child still runs, so EINTR means wait
    // again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    restore();
    return status;
}

}  // namespace qm
