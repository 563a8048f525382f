// The confinement of the decoding process, tried in forked children: what decoding needs goes
// on, and a call that reaches outside (a file, a socket, a program, a shared mapping, a write to
// a descriptor of the program) kills the process at once.

#include "platform/decoder_confinement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

struct Ending {
    bool exited = false;
    int code = -1;    // the exit status, when it exited
    int signal = 0;   // the signal that ended it, when one did
    std::string said; // what it wrote to its pipe
};

// Runs step in a child confined as the decoding process is, with its pipe to write to and a file
// of the program's open for reading (and one for writing, which it must not touch).
Ending confinedRun(const std::function<int(int pipe, int readable, int writable)>& step,
                   bool filtered = true) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    char readablePath[] = "/tmp/qm-confined-XXXXXX";
    const int readable = ::mkstemp(readablePath);
    EXPECT_EQ(::write(readable, "image bytes", 11), 11);
    ::unlink(readablePath);
    char writablePath[] = "/tmp/qm-confined-XXXXXX";
    const int writable = ::mkstemp(writablePath);
    ::unlink(writablePath);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        limitDecoderResources(10);
        const std::array<int, 1> allowed{ends[1]};
        std::string why;
        if (filtered && !confineDecoder(allowed, why)) ::_exit(90);
        ::_exit(step(ends[1], readable, writable));
    }
    ::close(ends[1]);
    ::close(readable);
    ::close(writable);
    Ending ending;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        ending.said.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ending;
}

TEST(DecoderConfinement, WhatDecodingNeedsGoesOn) {
    const Ending ending = confinedRun([](int pipe, int readable, int) {
        // Memory, as libdsk and the C library take it.
        std::vector<char> tracks(8 << 20, 'x');
        void* mapped = ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED || ::munmap(mapped, 1 << 20) != 0) return 1;
        // The image it has open: seek, stat, read.
        char bytes[16] = {};
        struct stat st {};
        if (::lseek(readable, 0, SEEK_SET) != 0 || ::fstat(readable, &st) != 0 ||
            ::read(readable, bytes, sizeof bytes) != 11)
            return 2;
        if (::setpriority(PRIO_PROCESS, 0, 19) != 0) return 3;
        const std::string report = std::string("ready ") + bytes + " " + tracks[123];
        if (::write(pipe, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
            return 4;
        ::close(readable);
        return 0;
    });
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(ending.said, "ready image bytes x");
}

TEST(DecoderConfinement, ACallThatReachesOutsideKillsTheProcess) {
    struct Case {
        const char* what;
        std::function<int(int pipe, int readable, int writable)> step;
    };
    const std::vector<Case> cases = {
        {"opening a file", [](int, int, int) { return ::open("/etc/hostname", O_RDONLY); }},
        {"making a file",
         [](int, int, int) { return ::open("/tmp/qm-confined-made", O_WRONLY | O_CREAT, 0600); }},
        {"opening a socket", [](int, int, int) { return ::socket(AF_INET, SOCK_STREAM, 0); }},
        {"a local socket", [](int, int, int) { return ::socket(AF_UNIX, SOCK_STREAM, 0); }},
        {"running a program",
         [](int, int, int) {
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return ::execv("/bin/true", argv);
         }},
        {"a new process", [](int, int, int) { return static_cast<int>(::fork()); }},
        {"writing to a descriptor of the program",
         [](int, int, int writable) { return static_cast<int>(::write(writable, "x", 1)); }},
        {"writing into the image",
         [](int, int readable, int) { return static_cast<int>(::pwrite(readable, "x", 1, 0)); }},
        {"a shared mapping of the image",
         [](int, int readable, int) {
             return ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, readable, 0) ==
                            MAP_FAILED
                        ? 1
                        : 0;
         }},
        {"sending a signal", [](int, int, int) { return ::kill(::getpid(), 0); }},
    };
    for (const Case& c : cases) {
        const Ending ending = confinedRun(c.step);
        EXPECT_FALSE(ending.exited) << c.what << ": exited with " << ending.code;
        EXPECT_EQ(ending.signal, SIGSYS) << c.what;
    }
    EXPECT_NE(::access("/tmp/qm-confined-made", F_OK), 0);
}

// The limits hold from the start, before the filter (which leaves no way to look at them): a
// runaway allocation fails, and the processor time is bounded.
TEST(DecoderConfinement, ResourceLimitsBoundMemoryAndTime) {
    const Ending ending = confinedRun([](int, int, int) {
        rlimit cpu{};
        if (::getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_cur != 10) return 1;
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_max != 0) return 2;
        rlimit space{};
        if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return 3;
        // Reserved without backing, as a runaway allocation would start.
        const std::size_t beyond = std::size_t{2} << 30;
        void* mapped = ::mmap(nullptr, beyond, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return mapped == MAP_FAILED ? 0 : 4;
    }, false);
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
    EXPECT_EQ(ending.code, 0);
}

}  // namespace
}  // namespace qm
