#include "platform/helper_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "base/unique_fd.h"
#include "platform/child_groups.h"

extern char** environ;

namespace qm {

namespace {

// An anonymous file for a helper's standard error: read after it ends, never a pipe to drain.
UniqueFd errorFile() {
    const char* base = std::getenv("TMPDIR");
    const std::string directory = base && *base ? base : "/tmp";
    return UniqueFd(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

std::string contentOf(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// An anonymous file holding the helper's standard input; none when it cannot be made.
UniqueFd inputFile(const std::string& input) {
    UniqueFd fd(::memfd_create("quillmark-helper-input", MFD_CLOEXEC));
    if (!fd) return fd;
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(fd.get(), input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return UniqueFd();
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd.get(), 0, SEEK_SET);
    return fd;
}

// Starts one helper in a group of its own, registered to end with the program; its pid, or -1
// with the reason in result.
pid_t start(const HelperRun& run, int errorFd, HelperResult& result) {
    const UniqueFd input = inputFile(run.input);
    if (!input) {
        result.errorOutput = run.command[0] + ": no room for its input: " + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    if (run.directory >= 0) posix_spawn_file_actions_addfchdir_np(&actions, run.directory);
    // Signals this program ignores or blocks (SIGPIPE) go back to their defaults in the helper.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none, previous;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(run.command.size() + 1);
    for (const std::string& a : run.command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // No signal may end this program between the start and the registration of the group, or the
    // helper would be left running.
    sigprocmask(SIG_BLOCK, &all, &previous);
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (error == 0) registerChildGroup(pid);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        result.errorOutput = run.command[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

// A descriptor that polls readable once the process has ended, so that the wait takes only the
// helpers' own ends and never reaps another child of the program (a print command's leader is
// kept unreaped on purpose); none on a kernel without pid descriptors.
UniqueFd endDescriptor(pid_t pid) {
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

struct Running {
    std::size_t index;  // of its command
    UniqueFd errorFd;
    UniqueFd endFd;
};

// The helper that ends first; without pid descriptors, the oldest. -1 when a signal came first.
pid_t nextToEnd(const std::map<pid_t, Running>& running) {
    std::vector<pollfd> ends;
    std::vector<pid_t> pids;
    for (const auto& [pid, run] : running) {
        if (!run.endFd) return running.begin()->first;
        ends.push_back({run.endFd.get(), POLLIN, 0});
        pids.push_back(pid);
    }
    if (::poll(ends.data(), ends.size(), -1) < 0) return -1;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (ends[i].revents != 0) return pids[i];
    }
    return -1;
}

}  // namespace

std::string helperProgramPath(const std::string& name) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed) {
        const std::filesystem::path beside = self.parent_path() / name;
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return name;
}

std::vector<HelperResult> runHelperPrograms(const std::vector<HelperRun>& runs, int parallel) {
    std::vector<HelperResult> results(runs.size());
    std::map<pid_t, Running> running;
    auto finishOne = [&] {
        const pid_t pid = nextToEnd(running);
        if (pid < 0) return;
        const auto found = running.find(pid);
        // Its group leaves the table while the helper, ended but not reaped, still holds its id.
        unregisterChildGroup(pid);
        int status = 0;
        pid_t waited = ::waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR) waited = ::waitpid(pid, &status, 0);
        HelperResult& result = results[found->second.index];
        if (found->second.errorFd) result.errorOutput = contentOf(found->second.errorFd.get());
        if (waited < 0) {
            result.errorOutput += "lost track of the process";
        } else if (WIFEXITED(status)) {
            result.exitStatus = WEXITSTATUS(status);
        } else {
            result.errorOutput += "ended by signal " + std::to_string(WTERMSIG(status));
        }
        running.erase(found);
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        while (static_cast<int>(running.size()) >= std::max(parallel, 1)) finishOne();
        if (runs[i].command.empty()) continue;
        UniqueFd errorFd = errorFile();
        const pid_t pid = start(runs[i], errorFd.get(), results[i]);
        if (pid < 0) continue;
        running[pid] = {i, std::move(errorFd), endDescriptor(pid)};
    }
    while (!running.empty()) finishOne();
    return results;
}

std::vector<HelperResult> runHelperPrograms(const std::vector<std::vector<std::string>>& commands,
                                            int parallel) {
    std::vector<HelperRun> runs;
    runs.reserve(commands.size());
    for (const std::vector<std::string>& command : commands) runs.push_back({command, {}, -1});
    return runHelperPrograms(runs, parallel);
}

}  // namespace qm
