#pragma once
// A file descriptor that closes itself: every layer that owns one (drives, files, printers,
// pipes, the catalog's probe, the renderer's outputs) holds it in this.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qm {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (keeping errno, so that a failure's cause survives its clean-up)
    // and holds fd instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    // Closes now, where the close's own failure matters (a write's error may show only there):
    // 0, or -1 with errno set. Holds nothing afterwards either way.
    int close() noexcept {
        const int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int fd_ = -1;
};

// The two ends of a pipe; both empty, with errno saying why, when none could be made.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// pipe2 with flags (O_CLOEXEC, O_NONBLOCK).
inline Pipe makePipe(int flags) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, flags) != 0) return {};
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace qm
