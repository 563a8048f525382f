/*
 * Delivers finished bytes to one of three places told from the target's text: a file, standard
 * output or a shell command's input. deliverOutput asks targetKind once and hands the bytes to one
 * writer, and the three writers share one write loop that reports failure through errno. Each
 * writer turns a failure into a RenderError, so a normal return means that the bytes were taken in
 * full and, for a command, that it ended with status 0.
 */
#include "render/output_target.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/unique_fd.h"
#include "render/cairo_output.h"

extern char** environ;

namespace qm {
namespace {

// False (errno set) when the descriptor stopped taking bytes.
bool writeAll(int fd, std::string_view bytes) {
    // write may take only a part, so the rest is offered again: of 10 bytes with 4 taken, the next
    // round offers 6. Empty bytes succeed without a call.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file is made anew beside its place, under a name of this job's own, and never through a
// symbolic link: a link planted where the part would go is not followed.
void writeFile(const std::string& path, std::string_view bytes) {
    // The part lies in the target's own directory, so the rename stays within one file system. For
    // process 4321, out.pdf is built as out.pdf.part-4321; a leftover of that name goes first, as
    // O_EXCL would fail on it.
    const std::string part = path + ".part-" + std::to_string(::getpid());
    ::unlink(part.c_str());
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        throw RenderError("cannot write " + path + ": " + std::strerror(errno));
    }
    bool written = writeAll(fd.get(), bytes);
    // Kept before close can change errno; a failing close is reported only when the write itself
    // went well.
    int error = errno;
    if (fd.close() != 0 && written) {
        written = false;
        error = errno;
    }
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(part, ignored);
        throw RenderError("cannot write " + path + ": " + std::strerror(error));
    }
    std::error_code renamed;
    // The rename replaces an old file in one step; until then that file is untouched, whatever
    // failed before.
    std::filesystem::rename(part, path, renamed);
    if (renamed) {
        std::filesystem::remove(part, ignored);
        throw RenderError("cannot write " + path + ": " + renamed.message());
    }
}

void writeStandardOutput(std::string_view bytes) {
    if (!writeAll(STDOUT_FILENO, bytes)) {
        throw RenderError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

// The command gets the bytes on its standard input and keeps this program's output and error.
void writeCommand(const std::string& command, std::string_view bytes) {
    // Close-on-exec keeps the write end out of the command, which would otherwise hold its own
    // input open and never see it end.
    Pipe ends = makePipe(O_CLOEXEC);
    if (!ends.readEnd) {
        throw RenderError(std::string("cannot start the print command: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends.readEnd.get(), STDIN_FILENO);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int spawned =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the read end open, a command that quit would leave the pipe a reader, and
    // a full pipe would block the write instead of failing it.
    ends.readEnd.reset();
    if (spawned != 0) {
        throw RenderError("cannot start the print command: " + std::string(std::strerror(spawned)));
    }
    // A command that stops reading must make the write fail, not end this program.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // Set only after the spawn, because a command started with SIGPIPE ignored would inherit that.
    sigaction(SIGPIPE, &ignore, &previous);
    bool written = writeAll(ends.writeEnd.get(), bytes);
    int error = errno;
    // Closing is what tells the command its input has ended; waiting first would hang on a command
    // that reads to the end.
    ends.writeEnd.reset();
    sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Judged before the write's result, because a command that dies early spoils both and its
    // status tells the cause.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
        throw RenderError("the print command \"" + command + "\" failed (" + how + ")");
    }
    if (!written) {
        throw RenderError("the print command \"" + command +
                          "\" stopped reading: " + std::strerror(error));
    }
}

}  // namespace

TargetKind targetKind(const std::string& target) {
    if (target == "-") {
        return TargetKind::standardOutput;
    }
    if (!target.empty() && target.front() == '|') {
        return TargetKind::command;
    }
    return TargetKind::file;
}

void deliverOutput(const std::string& target, std::string_view bytes) {
    switch (targetKind(target)) {
    case TargetKind::standardOutput: writeStandardOutput(bytes); return;
    // The bar is dropped: "|lp -d LASER" runs "lp -d LASER".
    case TargetKind::command: writeCommand(target.substr(1), bytes); return;
    case TargetKind::file: writeFile(target, bytes); return;
    }
}

}  // namespace qm
