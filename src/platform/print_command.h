#pragma once
// A print command ("|lp -d NAME -o raw"): /bin/sh -c command, in a process group of its own
// (ended with the program: platform/child_groups.h), reading one job from a pipe. A queue or a
// converter acts when its input ends, so a job ends by closing the input and waiting for the
// command; whatever it left unread tells that it stopped reading early.

#include <sys/types.h>

#include <string>

#include "platform/dos.h"

namespace qm {

class PrintCommand {
public:
    enum class Ending { exited, timedOut, gaveUp };

    struct Outcome {
        Ending ending = Ending::exited;
        int waitStatus = 0;           // of the command, when it exited
        std::size_t unreadBytes = 0;  // of its input, left in the pipe
    };

    // Starts the command; throws DosError 25 when no process or pipe can be made.
    explicit PrintCommand(const std::string& command);
    // A command still running is stopped with its whole group.
    ~PrintCommand();
    PrintCommand(const PrintCommand&) = delete;
    PrintCommand& operator=(const PrintCommand&) = delete;

    // The write end of the command's input, non-blocking; -1 once the input has ended.
    int input() const { return input_; }
    // Whether the command is still running (it is not reaped before its job is over).
    bool running();
    // Ends the input and waits up to timeout_ms for the command, asking wait (when given)
    // about every 100 ms once quiet_ms have passed. A command that does not end in time, or
    // that the user gives up on, is stopped with its whole group. Anything the command left
    // in its group is ended with it.
    Outcome finish(int timeout_ms, const CommandWait& wait = {}, int quiet_ms = 500);
    // Stops the whole group at once (SIGTERM, then SIGKILL after a second).
    void stop();

private:
    void endGroupAndReap();

    pid_t pid_ = -1;  // the leader, also the group id; -1 once reaped
    int input_ = -1;
    int keptOutput_ = -1;  // a read end of our own: what the command leaves unread stays readable
    bool ended_ = false;   // the leader has ended (a zombie until reaped)
    int waitStatus_ = 0;
};

}  // namespace qm
