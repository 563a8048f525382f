#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace qm {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A descriptor is closed exactly once, by whoever holds it last, and never when given up.
TEST(UniqueFd, ClosesWhatItHoldsOnceAndOnlyThat) {
    int raw = -1;
    {
        UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = fd.get();
        ASSERT_TRUE(fd);
        UniqueFd moved = std::move(fd);
        EXPECT_FALSE(fd);
        EXPECT_EQ(moved.get(), raw);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int given = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(isOpen(given));
    ::close(given);

    UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int replaced = first.get();
    first = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(isOpen(replaced));
    EXPECT_TRUE(isOpen(first.get()));
    EXPECT_EQ(first.close(), 0);
    EXPECT_FALSE(first);
    EXPECT_EQ(first.close(), 0);  // nothing held: nothing to fail
}

// A failure's errno survives the clean-up that closes the descriptor on the way out.
TEST(UniqueFd, ClosingKeepsErrnoOfTheFailureBefore) {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    errno = ENOSPC;
    fd.reset();
    EXPECT_EQ(errno, ENOSPC);
}

TEST(UniqueFd, APipeCarriesBytesFromItsWriteEndToItsReadEnd) {
    Pipe pipe = makePipe(O_CLOEXEC);
    ASSERT_TRUE(pipe.readEnd);
    ASSERT_TRUE(pipe.writeEnd);
    ASSERT_EQ(::write(pipe.writeEnd.get(), "ab", 2), 2);
    pipe.writeEnd.reset();
    char bytes[4] = {};
    EXPECT_EQ(::read(pipe.readEnd.get(), bytes, sizeof bytes), 2);
    EXPECT_EQ(::read(pipe.readEnd.get(), bytes, sizeof bytes), 0);  // the write end is closed
}

}  // namespace
}  // namespace qm
