/*
 * Waits on two things at once between diskettes: a line on an input descriptor and a change of the
 * medium behind a path. The wait takes a snapshot of the source first, then polls the input in
 * short slices and compares a fresh snapshot with the first after each slice that brought no
 * input. Both questions read their answer through the same line reader and judge it by its first
 * non-blank letter.
 */
#include "platform/medium_watch.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "base/unique_fd.h"

namespace qm {

namespace {

constexpr unsigned kFloppyMajor = 2;

enum class Medium { absent, present, unknown };

struct MediumState {
    // Unknown counts neither as a removal nor as an insertion, so a source that stays unknown
    // leaves the decision to the input.
    Medium medium = Medium::unknown;
    // An image file: which file and which version of it.
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    off_t size = 0;
    bool operator==(const MediumState&) const = default;
};

MediumState stateOf(const std::string& source) {
    MediumState state;
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        state.medium = Medium::absent;
        return state;
    }
    if (S_ISREG(st.st_mode)) {
        state = {Medium::present, st.st_dev, st.st_ino,
                 std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_size};
        return state;
    }
    // A classic drive tells a change only after a seek of the disk; Enter is the signal there.
    if (!S_ISBLK(st.st_mode) || major(st.st_rdev) == kFloppyMajor) return state;
    const UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // Other failures, such as a denied permission, say nothing about the medium and stay
        // unknown.
        state.medium = errno == ENOMEDIUM || errno == ENXIO ? Medium::absent : Medium::unknown;
        return state;
    }
    std::uint64_t size = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &size) == 0)
        state.medium = size == 0 ? Medium::absent : Medium::present;
    return state;
}

// A line of input without its end; nullopt at the end of the input.
std::optional<std::string> readLine(int fd) {
    std::string line;
    for (;;) {
        char c = 0;
        // One byte at a time, so that nothing after the newline is taken from the descriptor and
        // lost to the next question.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A read error counts as the end of the input; a last line without a newline is still
        // returned.
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        line += c;
    }
}

char firstLetter(const std::string& line) {
    const std::size_t at = line.find_first_not_of(" \t\r");
    return at == std::string::npos ? '\0' : line[at];
}

using SteadyClock = std::chrono::steady_clock;

// The wait of poll, at most poll_ms, up to due where it comes sooner.
int pollWait_ms(SteadyClock::time_point due, int poll_ms) {
    // Rounded up, so that poll does not wake just before due and spin: 0.4 ms left waits 1 ms, and
    // a time already past waits 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - SteadyClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, poll_ms));
}

}  // namespace

bool waitForNextDiskette(const std::string& source, int inputFd, std::ostream& prompt,
                         std::optional<SteadyClock::time_point> due,
                         const std::function<void()>& atDue, int poll_ms) {
    prompt << "Insert the next diskette and press Enter (q to finish) " << std::flush;
    const MediumState first = stateOf(source);
    bool emptied = first.medium == Medium::absent;
    bool pending = due.has_value() && atDue;
    const SteadyClock::time_point dueAt = due.value_or(SteadyClock::time_point::max());
    for (;;) {
        if (pending && SteadyClock::now() >= dueAt) {
            // Cleared before the call, so atDue runs at most once per wait.
            pending = false;
            atDue();
        }
        pollfd input{inputFd, POLLIN, 0};
        const int ready = ::poll(&input, 1, pending ? pollWait_ms(dueAt, poll_ms) : poll_ms);
        // An interrupted poll goes on to the medium check below.
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) {
            const std::optional<std::string> line = readLine(inputFd);
            if (!line) {
                prompt << "\n";
                return false;
            }
            const char answer = firstLetter(*line);
            return answer != 'q' && answer != 'Q';
        }
        const MediumState now = stateOf(source);
        if (now.medium == Medium::absent) emptied = true;
        // Only image files can differ here while present; a block device leaves the identity
        // fields at 0, so its change shows only if a poll sees it absent in between.
        const bool replaced = first.medium == Medium::present && !(now == first);
        if (now.medium == Medium::present && (emptied || replaced)) {
            prompt << "\n";
            return true;
        }
    }
}

bool askYesNo(const std::string& question, int inputFd, std::ostream& prompt) {
    prompt << question << std::flush;
    const std::optional<std::string> line = readLine(inputFd);
    if (!line) prompt << "\n";
    // The end of the input and a blank line both count as no.
    const char answer = line ? firstLetter(*line) : '\0';
    return answer == 'y' || answer == 'Y';
}

}  // namespace qm
