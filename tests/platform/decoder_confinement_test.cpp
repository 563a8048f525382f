// The confinement of the decoding process, tried in forked children confined as it is at each
// stage: what decoding needs goes on, and a call that reaches outside (another file, a new file,
// a socket, a program, a shared mapping, a write to a descriptor of the program) is refused or
// kills the process at once. The opening stage, where libdsk parses the whole file, is tried
// under Landlock and with the filter alone, as on a kernel without Landlock.

#include "platform/decoder_confinement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fat_test_image.h"

namespace qm {
namespace {

using test::TempDir;

struct Ending {
    bool exited = false;
    int code = -1;     // the exit status, when it exited
    int signal = 0;    // the signal that ended it, when one did
    std::string said;  // what it wrote to its pipe
};

// The files of a confined run: the image, the folder for temporary files, another file of the
// user's, and the descriptors the child starts with.
struct Files {
    TempDir dir;
    std::string image = dir / "disk.imd";
    std::string scratch = dir / "scratch";
    std::string other = dir / "other.txt";
    Files() {
        test::writeFile(image, "image bytes");
        test::writeFile(other, "the user's own");
        std::filesystem::create_directory(scratch);
    }
};

// What a step is given in the confined child: its pipe, the image open for reading, a descriptor
// of the program's open for writing (which the child must not touch), and the paths.
struct Held {
    int pipe;
    int image;
    int program;
    const Files& files;
};

using Step = std::function<int(const Held&)>;

enum class Confinement { none, landlock, filterOnly };

// Confines the child as the decoding process confines itself for stage.
bool confine(Confinement how, DecoderStage stage, const DecoderReach& reach) {
    if (how == Confinement::none) return true;
    const bool restricted = how == Confinement::landlock && restrictFileSystem(reach);
    if (how == Confinement::landlock && !restricted) return false;
    std::string why;
    // Decoding follows opening, whose filter stays.
    if (stage == DecoderStage::decoding &&
        !filterSystemCalls(DecoderStage::opening, reach, why, restricted))
        return false;
    return filterSystemCalls(stage, reach, why, restricted);
}

// Runs step in a child confined for stage: the step's result is its exit status.
Ending confinedRun(const Step& step, Confinement how = Confinement::filterOnly,
                   DecoderStage stage = DecoderStage::decoding) {
    Files files;
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const int image = ::open(files.image.c_str(), O_RDONLY | O_CLOEXEC);
    const int program = ::open(files.other.c_str(), O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        limitDecoderResources(10);
        // As the decoding process keeps its pipe and image; here also one of the program's.
        const std::array<int, 3> kept{ends[1], image, program};
        const std::vector<int> held = keepOnlyDescriptors(kept);
        const std::array<int, 1> writable{held[0]};
        const DecoderReach reach{held[1], files.scratch, writable, descriptorsEnd()};
        if (!confine(how, stage, reach)) ::_exit(90);
        ::_exit(step({held[0], held[1], held[2], files}));
    }
    ::close(ends[1]);
    ::close(image);
    ::close(program);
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

// 0 when the call succeeded, else its errno, as an exit status.
int outcome(long result) { return result >= 0 ? 0 : errno; }

TEST(DecoderConfinement, WhatDecodingNeedsGoesOn) {
    const Ending ending = confinedRun([](const Held& held) {
        // Memory, as libdsk and the C library take it.
        std::vector<char> tracks(8 << 20, 'x');
        void* mapped =
            ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED || ::munmap(mapped, 1 << 20) != 0) return 1;
        // The image it has open: seek, stat, read.
        char bytes[16] = {};
        struct stat st {};
        if (::lseek(held.image, 0, SEEK_SET) != 0 || ::fstat(held.image, &st) != 0 ||
            ::read(held.image, bytes, sizeof bytes) != 11)
            return 2;
        if (::setpriority(PRIO_PROCESS, 0, 19) != 0) return 3;
        const std::string report = std::string("ready ") + bytes + " " + tracks[123];
        if (::write(held.pipe, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
            return 4;
        ::close(held.image);
        return 0;
    });
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(ending.said, "ready image bytes x");
}

TEST(DecoderConfinement, ACallThatReachesOutsideKillsTheProcess) {
    struct Case {
        const char* what;
        Step step;
    };
    const std::vector<Case> cases = {
        {"opening a file", [](const Held&) { return ::open("/etc/hostname", O_RDONLY); }},
        {"opening the image again",
         [](const Held& held) { return ::open(held.files.image.c_str(), O_RDONLY); }},
        {"making a file",
         [](const Held& held) {
             return ::open((held.files.scratch + "/made").c_str(), O_WRONLY | O_CREAT, 0600);
         }},
        {"opening a socket", [](const Held&) { return ::socket(AF_INET, SOCK_STREAM, 0); }},
        {"a local socket", [](const Held&) { return ::socket(AF_UNIX, SOCK_STREAM, 0); }},
        {"running a program",
         [](const Held&) {
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return ::execv("/bin/true", argv);
         }},
        {"a new process", [](const Held&) { return static_cast<int>(::fork()); }},
        {"writing to a descriptor of the program",
         [](const Held& held) { return static_cast<int>(::write(held.program, "x", 1)); }},
        {"writing into the image",
         [](const Held& held) { return static_cast<int>(::pwrite(held.image, "x", 1, 0)); }},
        {"a shared mapping of the image",
         [](const Held& held) {
             return ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, held.image, 0) ==
                            MAP_FAILED
                        ? 1
                        : 0;
         }},
        {"sending a signal", [](const Held&) { return ::kill(::getpid(), 0); }},
    };
    for (const Case& c : cases) {
        const Ending ending = confinedRun(c.step);
        EXPECT_FALSE(ending.exited) << c.what << ": exited with " << ending.code;
        EXPECT_EQ(ending.signal, SIGSYS) << c.what;
    }
}

// Before libdsk opens the image, which it parses whole: under Landlock, the image may be read
// and files made only in the process's own folder; with the filter alone, any file may be read
// but none written, made or truncated. Sockets, programs and processes kill it either way.
TEST(DecoderConfinement, WhileLibdskOpensTheImageNothingReachesOutside) {
    constexpr int kKilled = -1;
    struct Case {
        const char* what;
        Step step;
        int underLandlock;  // the exit status (0, or the errno of the refusal), or kKilled
        int filterOnly;
    };
    const auto openAt = [](const std::string& path, int flags) {
        return outcome(::open(path.c_str(), flags | O_CLOEXEC, 0600));
    };
    const std::vector<Case> cases = {
        {"reading the image by its name",
         [=](const Held& h) { return openAt(h.files.image, O_RDONLY); }, 0, 0},
        {"opening the image for writing, as libdsk first tries",
         [=](const Held& h) { return openAt(h.files.image, O_RDWR); }, EACCES, EACCES},
        {"truncating the image",
         [=](const Held& h) { return openAt(h.files.image, O_RDONLY | O_TRUNC); }, EACCES, EACCES},
        {"reading another file of the user's",
         [=](const Held& h) { return openAt(h.files.other, O_RDONLY); }, EACCES, 0},
        {"reading a system file", [=](const Held&) { return openAt("/etc/passwd", O_RDONLY); },
         EACCES, 0},
        {"writing another file of the user's",
         [=](const Held& h) { return openAt(h.files.other, O_WRONLY | O_APPEND); }, EACCES, EACCES},
        {"making a file beside the image",
         [=](const Held& h) { return openAt(h.files.dir / "new", O_WRONLY | O_CREAT | O_EXCL); },
         EACCES, EACCES},
        {"making a temporary file in its folder",
         [=](const Held& h) {
             const int made = ::open((h.files.scratch + "/libdskXXXXXX").c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
             if (made < 0) return errno;
             return ::write(made, "decompressed", 12) == 12 ? 0 : 100;
         },
         0, EACCES},
        {"removing another file",
         [](const Held& h) { return outcome(::unlink(h.files.other.c_str())); }, EACCES, kKilled},
        {"writing into the memory of the process",
         [=](const Held&) { return openAt("/proc/self/mem", O_RDWR); }, EACCES, EACCES},
        {"the terminal", [=](const Held&) { return openAt("/dev/tty", O_RDWR); }, EACCES, EACCES},
        {"writing to a descriptor of the program",
         [](const Held& h) { return outcome(::write(h.program, "x", 1)); }, kKilled, kKilled},
        {"opening a socket", [](const Held&) { return outcome(::socket(AF_INET, SOCK_STREAM, 0)); },
         kKilled, kKilled},
        {"a local socket", [](const Held&) { return outcome(::socket(AF_UNIX, SOCK_DGRAM, 0)); },
         kKilled, kKilled},
        {"running a program",
         [](const Held&) {
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return outcome(::execv("/bin/true", argv));
         },
         kKilled, kKilled},
        {"a new process", [](const Held&) { return outcome(::fork()); }, kKilled, kKilled},
        {"tracing the program",
         [](const Held&) { return outcome(::ptrace(PTRACE_ATTACH, ::getppid(), 0, 0)); }, kKilled,
         kKilled},
        {"a terminal's ioctl",
         [](const Held& h) { return outcome(::ioctl(h.image, TIOCSTI, "x")); }, kKilled, kKilled},
        {"renaming the image",
         [](const Held& h) {
             return outcome(::rename(h.files.image.c_str(), (h.files.image + ".x").c_str()));
         },
         kKilled, kKilled},
    };
    std::vector<Confinement> ways{Confinement::filterOnly};
    if (landlockAvailable()) ways.push_back(Confinement::landlock);
    for (const Case& c : cases) {
        for (const Confinement how : ways) {
            const bool landlock = how == Confinement::landlock;
            SCOPED_TRACE(std::string(c.what) + (landlock ? ", under Landlock" : ", filter alone"));
            const int expected = landlock ? c.underLandlock : c.filterOnly;
            const Ending ending = confinedRun(c.step, how, DecoderStage::opening);
            if (expected == kKilled) {
                EXPECT_EQ(ending.signal, SIGSYS) << "exited with " << ending.code;
            } else {
                EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
                EXPECT_EQ(ending.code, expected) << std::strerror(ending.code);
            }
        }
    }
    if (!landlockAvailable()) GTEST_SKIP() << "the kernel has no Landlock: only the filter tried";
}

// Without Landlock, a squeezed image is decompressed in a stage of its own: a new file may be
// made (where libdsk makes its temporary file), but no existing one written or truncated, and
// the next stage takes that back.
TEST(DecoderConfinement, DecompressingMakesNewFilesOnly) {
    struct Case {
        const char* what;
        int flags;
        bool inScratch;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a temporary file, as mkstemp makes it", O_RDWR | O_CREAT | O_EXCL, true, 0},
        {"a file that may exist", O_RDWR | O_CREAT, true, EACCES},
        {"an existing file for writing", O_WRONLY, false, EACCES},
        {"an existing file truncated", O_RDWR | O_CREAT | O_EXCL | O_TRUNC, false, EACCES},
        {"an existing file for reading", O_RDONLY, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Step step = [&c](const Held& h) {
            const std::string path =
                c.inScratch ? h.files.scratch + "/libdskAbCdEf" : h.files.other;
            const int fd = ::open(path.c_str(), c.flags | O_CLOEXEC, 0600);
            if (fd < 0) return errno;
            if ((c.flags & O_ACCMODE) != O_RDONLY && ::write(fd, "x", 1) != 1) return 100;
            return 0;
        };
        const Ending ending =
            confinedRun(step, Confinement::filterOnly, DecoderStage::decompressing);
        EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
        EXPECT_EQ(ending.code, c.expected) << std::strerror(ending.code);
    }
    // Once opening, no file is made any more.
    const Ending after = confinedRun(
        [](const Held& h) {
            std::string why;
            const std::array<int, 1> none{h.pipe};
            const DecoderReach reach{h.image, h.files.scratch, none, descriptorsEnd()};
            if (!filterSystemCalls(DecoderStage::opening, reach, why)) return 90;
            return outcome(::open((h.files.scratch + "/libdskAbCdEf").c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        },
        Confinement::filterOnly, DecoderStage::decompressing);
    EXPECT_EQ(after.code, EACCES);
}

// QM4_NO_LANDLOCK, as tests set it, leaves the confinement to the filter alone.
TEST(DecoderConfinement, TheLandlockSwitchLeavesTheFilterAlone) {
    const char* before = std::getenv("QM4_NO_LANDLOCK");
    ASSERT_EQ(before, nullptr) << "the test runs without QM4_NO_LANDLOCK";
    const bool available = landlockAvailable();
    ::setenv("QM4_NO_LANDLOCK", "1", 1);
    EXPECT_FALSE(landlockAvailable());
    const Ending ending = confinedRun(
        [](const Held& h) {
            const std::array<int, 1> writable{h.pipe};
            return restrictFileSystem({h.image, h.files.scratch, writable, descriptorsEnd()}) ? 1
                                                                                              : 0;
        },
        Confinement::none);
    ::unsetenv("QM4_NO_LANDLOCK");
    EXPECT_EQ(ending.code, 0) << "Landlock was set up";
    EXPECT_EQ(landlockAvailable(), available);
}

// The limits hold from the start, before the filter (which leaves no way to look at them): a
// runaway allocation fails, and the processor time is bounded.
TEST(DecoderConfinement, ResourceLimitsBoundMemoryAndTime) {
    const Ending ending = confinedRun(
        [](const Held&) {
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
        },
        Confinement::none);
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
    EXPECT_EQ(ending.code, 0);
}

}  // namespace
}  // namespace qm
