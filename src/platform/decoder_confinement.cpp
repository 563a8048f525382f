#include "platform/decoder_confinement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/unique_fd.h"

namespace qm {

namespace {

// Room beyond what the process maps at its start: libdsk holds the whole file and the decoded
// tracks, a few tens of megabytes at most; the sanitizers' quarantine takes more.
constexpr std::uint64_t kAddressMarginBytes = std::uint64_t{1} << 30;

// The size of the address space now, from /proc; 0 when it cannot be told.
std::uint64_t addressSpaceBytes() {
    const UniqueFd fd(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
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

// The parts of Landlock's interface newer than the oldest headers this builds with.
constexpr std::uint64_t kAccessFsTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kAccessFsIoctlDev = 1ULL << 15;  // ABI 5
constexpr std::uint64_t kAccessNetTcp = 0x3;             // ABI 4: binding and connecting TCP
constexpr std::uint64_t kScopes = 0x3;  // ABI 6: abstract Unix sockets and signals out of it

// struct landlock_ruleset_attr as ABI 6 has it; an older kernel takes it while the fields it
// does not know are 0.
struct RulesetAttr {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

int landlockAbi() {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// Everything the kernel's ABI lets Landlock restrict; a rule allows back what is needed.
RulesetAttr everythingHandledBy(int abi) {
    RulesetAttr attr;
    attr.handledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) attr.handledAccessFs |= kAccessFsTruncate;
    if (abi >= 4) attr.handledAccessNet = kAccessNetTcp;
    if (abi >= 5) attr.handledAccessFs |= kAccessFsIoctlDev;
    if (abi >= 6) attr.scoped = kScopes;
    return attr;
}

bool allowBeneath(int ruleset, int fd, std::uint64_t access) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = fd;
    return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

bool addRules(int ruleset, const DecoderReach& reach, const RulesetAttr& handled) {
    // A file of the kernel's own (the memory file that holds a decompressed image) is outside
    // the file system that Landlock restricts, and takes no rule.
    if (reach.image >= 0 && !allowBeneath(ruleset, reach.image, LANDLOCK_ACCESS_FS_READ_FILE) &&
        errno != EBADFD)
        return false;
    if (reach.scratch.empty()) return true;
    const UniqueFd folder(::open(reach.scratch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    const std::uint64_t access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                 (handled.handledAccessFs & kAccessFsTruncate);
    return allowBeneath(ruleset, folder.get(), access);
}

// A condition on argument n of a call (libseccomp's SCMP_An, with both data given).
scmp_arg_cmp argument(unsigned n, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return {n, op, a, b};
}

// The flags of an opening that writes, makes or truncates a file.
constexpr scmp_datum_t kAccessAndCreation = O_ACCMODE | O_CREAT;

struct FilterRelease {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// A filter that kills the process at any call it does not allow.
class Filter {
public:
    Filter() : filter_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}

    // A call this architecture does not have (_llseek on x86-64) is no rule to add.
    void allow(int call) {
        if (filter_) (void)seccomp_rule_add(filter_.get(), SCMP_ACT_ALLOW, call, 0);
    }
    template <typename... Conditions>
    void allowIf(int call, Conditions... conditions) {
        add(SCMP_ACT_ALLOW, call, conditions...);
    }
    template <typename... Conditions>
    void refuseIf(int err, int call, Conditions... conditions) {
        add(SCMP_ACT_ERRNO(static_cast<std::uint32_t>(err)), call, conditions...);
    }

    bool install(std::string& why) {
        if (!filter_) {
            why = "the system-call filter cannot be made";
            return false;
        }
        if (failed_ == 0) failed_ = seccomp_load(filter_.get());
        if (failed_ < 0) {
            why = std::string("the system-call filter cannot be installed: ") +
                  std::strerror(-failed_);
            return false;
        }
        return true;
    }

private:
    template <typename... Conditions>
    void add(std::uint32_t action, int call, Conditions... conditions) {
        if (!filter_) return;
        const int r =
            seccomp_rule_add(filter_.get(), action, call, sizeof...(conditions), conditions...);
        if (r < 0 && failed_ == 0) failed_ = r;
    }

    std::unique_ptr<void, FilterRelease> filter_;
    int failed_ = 0;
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

void allowDecoding(Filter& filter, std::span<const int> writable) {
    for (int call : kAllowed) filter.allow(call);
    // Private memory only: a shared mapping of an open file would write to it.
    filter.allowIf(SCMP_SYS(mmap),
                   argument(3, SCMP_CMP_MASKED_EQ, MAP_SHARED | MAP_PRIVATE, MAP_PRIVATE));
    for (int fd : writable) {
        filter.allowIf(SCMP_SYS(write), argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
        filter.allowIf(SCMP_SYS(writev), argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
    }
    // Asking which signal stack is in use (the address sanitizer asks before _exit).
    filter.allowIf(SCMP_SYS(sigaltstack), argument(0, SCMP_CMP_EQ, 0));
    filter.allowIf(SCMP_SYS(setpriority), argument(0, SCMP_CMP_EQ, PRIO_PROCESS),
                   argument(1, SCMP_CMP_EQ, 0));
}

// fstat is newfstatat or statx on an empty path.
void allowStatOfDescriptors(Filter& filter) {
    filter.allowIf(SCMP_SYS(newfstatat), argument(3, SCMP_CMP_EQ, AT_EMPTY_PATH));
    filter.allowIf(SCMP_SYS(statx), argument(2, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
}

// Without Landlock: an opening for reading goes on; one that would write to, truncate or make a
// file is refused as the file system refuses it, so that libdsk, which tries to open its images
// for writing first, opens them for reading. While decompressing, a new file may be made (as
// mkstemp makes it), never an existing one opened for writing.
void allowOpeningForReading(Filter& filter, bool newFiles) {
    const auto flags = [](scmp_datum_t mask, scmp_datum_t value) {
        return argument(2, SCMP_CMP_MASKED_EQ, mask, value);
    };
    filter.allowIf(SCMP_SYS(openat), flags(kAccessAndCreation | O_TRUNC, O_RDONLY));
    for (scmp_datum_t access : {O_WRONLY, O_RDWR, O_ACCMODE})
        filter.refuseIf(EACCES, SCMP_SYS(openat), flags(kAccessAndCreation, access));
    filter.refuseIf(EACCES, SCMP_SYS(openat), flags(O_TRUNC, O_TRUNC));
    if (newFiles) {
        filter.allowIf(SCMP_SYS(openat), flags(O_CREAT | O_EXCL | O_TRUNC, O_CREAT | O_EXCL));
        filter.refuseIf(EACCES, SCMP_SYS(openat), flags(O_CREAT | O_EXCL, O_CREAT));
    } else {
        filter.refuseIf(EACCES, SCMP_SYS(openat), flags(O_CREAT, O_CREAT));
    }
}

// What libdsk does while it opens an image: it stats it by name, opens it and its configuration
// files (in the user's home folder: it asks who the user is), and makes, writes and removes
// temporary files (as Landlock allows them).
void allowOpening(Filter& filter, DecoderStage stage, const DecoderReach& reach,
                  bool fileSystemRestricted) {
    for (int call : {SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(newfstatat), SCMP_SYS(statx),
                     SCMP_SYS(getrandom), SCMP_SYS(getuid), SCMP_SYS(geteuid)})
        filter.allow(call);
    filter.allowIf(SCMP_SYS(fcntl), argument(1, SCMP_CMP_EQ, F_GETFL));
    filter.allowIf(SCMP_SYS(fcntl), argument(1, SCMP_CMP_EQ, F_GETFD));
    if (fileSystemRestricted) {
        filter.allow(SCMP_SYS(openat));
        filter.allow(SCMP_SYS(unlink));
        filter.allow(SCMP_SYS(unlinkat));
    } else {
        allowOpeningForReading(filter, stage == DecoderStage::decompressing);
    }
    // The filter of the next stage, which can only take more away.
    filter.allowIf(SCMP_SYS(prctl), argument(0, SCMP_CMP_EQ, PR_SET_NO_NEW_PRIVS));
    filter.allowIf(SCMP_SYS(seccomp), argument(0, SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER));
    // The decompressed file is found in its folder.
    if (stage == DecoderStage::decompressing) filter.allow(SCMP_SYS(getdents64));
    // The descriptors opened from now on: its temporary files, opened for writing only where
    // they may be.
    const auto opened = static_cast<scmp_datum_t>(reach.descriptorsEnd);
    filter.allowIf(SCMP_SYS(write), argument(0, SCMP_CMP_GE, opened));
    filter.allowIf(SCMP_SYS(writev), argument(0, SCMP_CMP_GE, opened));
}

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

std::vector<int> keepOnlyDescriptors(std::span<const int> kept) {
    const int first = STDERR_FILENO + 1;
    int above = first + static_cast<int>(kept.size());
    for (int fd : kept) above = std::max(above, fd + 1);
    // Copies above every place they go to first, so that no move overwrites one still to move.
    std::vector<int> moved(kept.begin(), kept.end());
    for (int& fd : moved)
        if (fd >= 0) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, above);
    int next = first;
    for (int& fd : moved)
        if (fd >= 0) fd = ::dup3(fd, next++, O_CLOEXEC);
    ::close_range(static_cast<unsigned>(next), ~0U, 0);
    return moved;
}

int descriptorsEnd() {
    DIR* folder = ::opendir("/proc/self/fd");
    // Without /proc no descriptor counts as opened once confined.
    if (folder == nullptr) return static_cast<int>(::sysconf(_SC_OPEN_MAX));
    int end = 0;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != own) end = std::max(end, fd + 1);
    }
    ::closedir(folder);
    return end;
}

bool landlockAvailable() {
    const char* off = std::getenv("QM4_NO_LANDLOCK");
    return (off == nullptr || *off == '\0') && landlockAbi() >= 1;
}

bool restrictFileSystem(const DecoderReach& reach) {
    if (!landlockAvailable()) return false;
    const RulesetAttr handled = everythingHandledBy(landlockAbi());
    const UniqueFd ruleset(
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0)));
    if (!ruleset) return false;
    return addRules(ruleset.get(), reach, handled) &&
           ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0;
}

bool filterSystemCalls(DecoderStage stage, const DecoderReach& reach, std::string& why,
                       bool fileSystemRestricted) {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no new privileges: ") + std::strerror(errno);
        return false;
    }
    Filter filter;
    allowDecoding(filter, reach.writable);
    if (stage == DecoderStage::decoding)
        allowStatOfDescriptors(filter);
    else
        allowOpening(filter, stage, reach, fileSystemRestricted);
    return filter.install(why);
}

}  // namespace qm
