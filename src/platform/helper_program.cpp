#include "platform/helper_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace qm {

namespace {

// An anonymous file for a helper's standard error: read after it ends, never a pipe to drain.
int errorFile() {
    const char* base = std::getenv("TMPDIR");
    const std::string directory = base && *base ? base : "/tmp";
    return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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

// Starts one helper; its pid, or -1 with the reason in result.
pid_t start(const std::vector<std::string>& command, int errorFd, HelperResult& result) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    // Signals this program ignores or blocks (SIGPIPE) go back to their defaults in the helper.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        result.errorOutput = command[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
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

std::vector<HelperResult> runHelperPrograms(const std::vector<std::vector<std::string>>& commands,
                                            int parallel) {
    std::vector<HelperResult> results(commands.size());
    struct Running {
        std::size_t index;
        int errorFd;
    };
    std::map<pid_t, Running> running;
    auto finishOne = [&] {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0 && errno == EINTR) return;
        if (pid < 0) {  // no children left to wait for: none of these can be reported
            for (auto& [lost, run] : running) {
                if (run.errorFd >= 0) ::close(run.errorFd);
                results[run.index].errorOutput = "lost track of the process";
            }
            running.clear();
            return;
        }
        const auto found = running.find(pid);
        if (found == running.end()) return;
        HelperResult& result = results[found->second.index];
        if (found->second.errorFd >= 0) {
            result.errorOutput = contentOf(found->second.errorFd);
            ::close(found->second.errorFd);
        }
        if (WIFEXITED(status)) {
            result.exitStatus = WEXITSTATUS(status);
        } else {
            result.errorOutput += "ended by signal " + std::to_string(WTERMSIG(status));
        }
        running.erase(found);
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        while (static_cast<int>(running.size()) >= std::max(parallel, 1)) finishOne();
        if (commands[i].empty()) continue;
        const int errorFd = errorFile();
        const pid_t pid = start(commands[i], errorFd, results[i]);
        if (pid < 0) {
            if (errorFd >= 0) ::close(errorFd);
            continue;
        }
        running[pid] = {i, errorFd};
    }
    while (!running.empty()) finishOne();
    return results;
}

}  // namespace qm
