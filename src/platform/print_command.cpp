#include "platform/print_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/child_groups.h"
#include "platform/shell_command.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStopGrace_ms = 1000;  // after SIGTERM, before SIGKILL
constexpr int kPoll_ms = 20;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void sleep_ms(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

// Whether a process other than the (ended) leader is in the group. /proc tells, since the leader
// is kept unreaped while the group is looked at: its id cannot be taken by another process.
bool groupHasOtherMembers(pid_t group) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return true;  // unknown: treat as there
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid == group) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "re");
        if (stat == nullptr) continue;
        char line[512];
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        if (!read) continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const char* afterName = std::strrchr(line, ')');
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (afterName && std::sscanf(afterName + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 &&
            pgrp == group && state != 'Z') {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

}  // namespace

PrintCommand::PrintCommand(const std::string& command) {
    Pipe ends = makePipe(O_CLOEXEC);
    if (!ends.readEnd)
        throw DosError(dos_error::deviceFault, 0, std::string("pipe: ") + std::strerror(errno));
    Pipe errors = makePipe(O_CLOEXEC);
    if (!errors.readEnd)
        throw DosError(dos_error::deviceFault, 0, std::string("pipe: ") + std::strerror(errno));
    // No signal may end this program between the fork and the registration of the group, or
    // the command would be left running.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        restoreDefaultSignals();
        ::dup2(ends.readEnd.get(), STDIN_FILENO);
        // The command's own output would land on the program's screen; its messages are kept.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::dup2(errors.writeEnd.get(), STDERR_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int forkError = errno;
    if (child > 0) {
        ::setpgid(child, child);  // also here: the group must exist before it is signalled
        registerChildGroup(child);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errors.writeEnd.reset();
    if (child < 0)
        throw DosError(dos_error::deviceFault, 0, std::string("fork: ") + std::strerror(forkError));
    pid_ = child;
    keptOutput_ = std::move(ends.readEnd);
    input_ = std::move(ends.writeEnd);
    errors_ = std::move(errors.readEnd);
    ::fcntl(input_.get(), F_SETFL, ::fcntl(input_.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(errors_.get(), F_SETFL, ::fcntl(errors_.get(), F_GETFL) | O_NONBLOCK);
}

PrintCommand::~PrintCommand() {
    input_.reset();
    stop();
}

void PrintCommand::collectErrorOutput() {
    if (!errors_) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(errors_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errors_.reset();
        if (n <= 0) return;
        errorOutput_.append(buffer, static_cast<std::size_t>(n));
        if (errorOutput_.size() <= kKeptErrorOutput_bytes) continue;
        // The end is kept from the start of a line, unless one line is longer than all of it.
        const std::size_t cut = errorOutput_.size() - kKeptErrorOutput_bytes;
        const bool atLineStart = errorOutput_[cut - 1] == '\n';
        errorOutput_.erase(0, cut);
        const std::size_t newline = errorOutput_.find('\n');
        if (!atLineStart && newline != std::string::npos && newline + 1 < errorOutput_.size())
            errorOutput_.erase(0, newline + 1);
    }
}

const std::string& PrintCommand::errorOutput() {
    collectErrorOutput();
    return errorOutput_;
}

void PrintCommand::waitForInputRoom(int timeout_ms) {
    std::array<pollfd, 2> fds{pollfd{input_.get(), POLLOUT, 0}, pollfd{errors_.get(), POLLIN, 0}};
    ::poll(fds.data(), errors_ ? 2 : 1, timeout_ms);
    collectErrorOutput();
}

bool PrintCommand::running() {
    collectErrorOutput();
    if (pid_ < 0 || ended_) return false;
    siginfo_t info{};
    // WNOWAIT: the leader stays a zombie, so its id (the group's) stays ours until it is reaped.
    const int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid_) {
        ended_ = true;
        waitStatus_ = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0)
                                                 : W_EXITCODE(0, info.si_status);
    } else if (r < 0 && errno == ECHILD) {
        ended_ = true;  // reaped by someone else: nothing left to wait for
    }
    return !ended_;
}

PrintCommand::Outcome PrintCommand::finish(int timeout_ms, const CommandWait& wait, int quiet_ms) {
    Outcome outcome;
    input_.reset();
    const auto start = Clock::now();
    while (running()) {
        const int waited_ms = elapsed_ms(start);
        if (waited_ms >= timeout_ms) {
            outcome.ending = Ending::timedOut;
            stop();
            outcome.errorOutput = errorOutput();
            return outcome;
        }
        if (!wait || waited_ms < quiet_ms) {
            sleep_ms(kPoll_ms);
            continue;
        }
        const int secondsLeft = static_cast<int>(std::ceil((timeout_ms - waited_ms) / 1000.0));
        const auto asked = Clock::now();
        if (!wait(secondsLeft)) {
            outcome.ending = Ending::gaveUp;
            stop();
            outcome.errorOutput = errorOutput();
            return outcome;
        }
        if (elapsed_ms(asked) < kPoll_ms / 2) sleep_ms(kPoll_ms);
    }
    outcome.waitStatus = waitStatus_;
    outcome.errorOutput = errorOutput();
    int unread = 0;
    if (keptOutput_ && ::ioctl(keptOutput_.get(), FIONREAD, &unread) == 0 && unread > 0)
        outcome.unreadBytes = static_cast<std::size_t>(unread);
    endGroupAndReap();
    return outcome;
}

void PrintCommand::stop() {
    if (pid_ < 0) return;
    if (running()) {
        ::kill(-pid_, SIGTERM);
        const auto start = Clock::now();
        while (running() && elapsed_ms(start) < kStopGrace_ms) sleep_ms(kPoll_ms / 2);
        if (running()) ::kill(-pid_, SIGKILL);
        while (running()) sleep_ms(kPoll_ms / 2);
    }
    endGroupAndReap();
}

void PrintCommand::endGroupAndReap() {
    if (pid_ < 0) return;
    // What the command left behind in its group ends with its job.
    if (groupHasOtherMembers(pid_)) {
        ::kill(-pid_, SIGTERM);
        const auto start = Clock::now();
        while (groupHasOtherMembers(pid_) && elapsed_ms(start) < kStopGrace_ms)
            sleep_ms(kPoll_ms / 2);
        ::kill(-pid_, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    unregisterChildGroup(pid_);
    pid_ = -1;
}

}  // namespace qm
