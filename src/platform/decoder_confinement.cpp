#include "platform/decoder_confinement.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

namespace {

// Room beyond what the process maps at its start: libdsk holds the whole file and the decoded
// tracks, a few tens of megabytes at most; the sanitizers' quarantine takes more.
constexpr std::uint64_t kAddressMarginBytes = std::uint64_t{1} << 30;

// The size of the address space now, from /proc; 0 when it cannot be told.
std::uint64_t addressSpaceBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    const unsigned long long pages = std::strtoull(text, nullptr, 10);
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void lowerLimit(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (::getrlimit(resource, &now) != 0) return;
    const rlimit lowered{std::min(soft, now.rlim_max), std::min(hard, now.rlim_max)};
    ::setrlimit(resource, &lowered);
}

// A condition on argument n of a call (libseccomp's SCMP_An, with both data given).
scmp_arg_cmp argument(unsigned n, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return {n, op, a, b};
}

struct FilterRelease {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// Whatever the process has open it may read, seek, stat and close.
constexpr int kAllowed[] = {
    SCMP_SYS(read),        SCMP_SYS(readv),         SCMP_SYS(pread64),
    SCMP_SYS(preadv),      SCMP_SYS(lseek),         SCMP_SYS(_llseek),
    SCMP_SYS(fstat),       SCMP_SYS(fstat64),       SCMP_SYS(close),
    SCMP_SYS(brk),         SCMP_SYS(munmap),        SCMP_SYS(mremap),
    SCMP_SYS(mprotect),    SCMP_SYS(madvise),       SCMP_SYS(futex),
    SCMP_SYS(sched_yield), SCMP_SYS(clock_gettime), SCMP_SYS(getpid),
    SCMP_SYS(gettid),      SCMP_SYS(rt_sigreturn),  SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),        SCMP_SYS(exit_group),
};

}  // namespace

void limitDecoderResources(int cpuSeconds) {
    lowerLimit(RLIMIT_CORE, 0, 0);
    const auto seconds = static_cast<rlim_t>(cpuSeconds);
    lowerLimit(RLIMIT_CPU, seconds, seconds + 1);
    const std::uint64_t mapped = addressSpaceBytes();
    if (mapped != 0) {
        const auto bytes = static_cast<rlim_t>(mapped + kAddressMarginBytes);
        lowerLimit(RLIMIT_AS, bytes, bytes);
    }
}

void closeOtherDescriptors(std::span<const int> kept) {
    std::vector<int> keep(kept.begin(), kept.end());
    keep.push_back(STDERR_FILENO);
    std::sort(keep.begin(), keep.end());
    int from = STDERR_FILENO + 1;
    for (int fd : keep) {
        if (fd >= from) {
            if (fd > from)
                ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(fd - 1), 0);
            from = fd + 1;
        }
    }
    ::close_range(static_cast<unsigned>(from), ~0U, 0);
}

bool confineDecoder(std::span<const int> writable, std::string& why) {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no new privileges: ") + std::strerror(errno);
        return false;
    }
    std::unique_ptr<void, FilterRelease> filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!filter) {
        why = "the system-call filter cannot be made";
        return false;
    }
    void* f = filter.get();
    // A call this architecture does not have (_llseek on x86-64) is no rule to add.
    for (int call : kAllowed) (void)seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0);
    int failed = 0;
    const auto rule = [&](int call, unsigned count, auto... conditions) {
        const int r = seccomp_rule_add(f, SCMP_ACT_ALLOW, call, count, conditions...);
        if (r < 0 && failed == 0) failed = r;
    };
    // fstat is newfstatat or statx on an empty path.
    rule(SCMP_SYS(newfstatat), 1, argument(3, SCMP_CMP_EQ, AT_EMPTY_PATH));
    rule(SCMP_SYS(statx), 1, argument(2, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    // Private memory only: a shared mapping of an open file would write to it.
    rule(SCMP_SYS(mmap), 1, argument(3, SCMP_CMP_MASKED_EQ, MAP_SHARED | MAP_PRIVATE, MAP_PRIVATE));
    for (int fd : writable) {
        rule(SCMP_SYS(write), 1, argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
        rule(SCMP_SYS(writev), 1, argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
    }
    // Asking which signal stack is in use (the address sanitizer asks before _exit).
    rule(SCMP_SYS(sigaltstack), 1, argument(0, SCMP_CMP_EQ, 0));
    rule(SCMP_SYS(setpriority), 2, argument(0, SCMP_CMP_EQ, PRIO_PROCESS),
         argument(1, SCMP_CMP_EQ, 0));
    if (failed == 0) failed = seccomp_load(f);
    if (failed < 0) {
        why = std::string("the system-call filter cannot be installed: ") + std::strerror(-failed);
        return false;
    }
    return true;
}

}  // namespace qm
