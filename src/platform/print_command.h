#pragma once
// A print command ("|lp -d NAME -o raw"): /bin/sh -c command, in a process group of its own
// (ended with the program: platform/child_groups.h), reading one job from a pipe. A queue or a
// converter acts when its input ends, so a job ends by closing the input and waiting for the
// command; whatever it left unread tells that it stopped reading early. Its standard error is
// kept, its last 4 KiB, to say why it failed.

#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"
#include "platform/dos.h"

namespace qm {

class PrintCommand {
public:
    enum class Ending { exited, timedOut, gaveUp };

    struct Outcome {
        Ending ending = Ending::exited;
        int waitStatus = 0;           // of the command, when it exited
        std::size_t unreadBytes = 0;  // of its input, left in the pipe
        std::string errorOutput;      // the last lines of its standard error
    };

    // The most of the command's standard error that is kept: its end.
    static constexpr std::size_t kKeptErrorOutput_bytes = 4096;

    // Starts the command; throws DosError 25 when no process or pipe can be made.
    explicit PrintCommand(const std::string& command);
    // A command still running is stopped with its whole group.
    ~PrintCommand();
    PrintCommand(const PrintCommand&) = delete;
    PrintCommand& operator=(const PrintCommand&) = delete;

    // The write end of the command's input, non-blocking; -1 once the input has ended.
    int input() const { return input_.get(); }
    // Whether the command is still running (it is not reaped before its job is over). Takes in
    // what it wrote to its standard error meanwhile, so that it never waits on a full pipe.
    bool running();
    // Waits up to timeout_ms for room in the input, taking in the command's standard error.
    void waitForInputRoom(int timeout_ms);
    // The last lines of the command's standard error so far, at most kKeptErrorOutput_bytes.
    const std::string& errorOutput();
    // Ends the input and waits up to timeout_ms for the command, asking wait (when given)
    // about every 100 ms once quiet_ms have passed. A command that does not end in time, or
    // that the user gives up on, is stopped with its whole group. Anything the command left
    // in its group is ended with it.
    Outcome finish(int timeout_ms, const CommandWait& wait = {}, int quiet_ms = 500);
    // Stops the whole group at once (SIGTERM, then SIGKILL after a second).
    void stop();

private:
    void endGroupAndReap();
    void collectErrorOutput();

    pid_t pid_ = -1;  // the leader, also the group id; -1 once reaped
    UniqueFd input_;
    UniqueFd keptOutput_;  // a read end of our own: what the command leaves unread stays readable
    UniqueFd errors_;      // the read end of its standard error, non-blocking
    std::string errorOutput_;
    bool ended_ = false;  // the leader has ended (a zombie until reaped)
    int waitStatus_ = 0;
};

}  // namespace qm
