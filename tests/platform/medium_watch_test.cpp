// The wait between the diskettes of a stack: what it does meanwhile, and what ends it.

#include "platform/medium_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/fat_test_image.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pipe for the answers typed, written by the test.
struct Answers {
    Answers() { EXPECT_EQ(::pipe(fds), 0); }
    ~Answers() {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    void type(const std::string& line) const {
        EXPECT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void end() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

// What is due comes at its time, once, however the wait ends after it; what comes due after the
// wait ended is not done; a time gone by is done at once.
TEST(WaitForNextDiskette, DoesWhatIsDueOnceAtItsTime) {
    test::TempDir dir;
    const std::string drive = dir / "drive.img";
    test::writeFile(drive, "an image");
    struct Case {
        const char* what;
        int due_ms;     // from the start of the wait
        int answer_ms;  // when the answer comes
        const char* answer;
        bool ready;
        int calls;
    } cases[] = {
        {"due before Enter", 50, 400, "\n", true, 1},
        {"due before q", 50, 400, "q\n", false, 1},
        {"due after Enter", 5000, 50, "\n", true, 0},
        {"due already", -100, 300, "\n", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        std::ostringstream prompt;
        const Clock::time_point start = Clock::now();
        std::vector<Clock::time_point> calls;
        std::thread typist([&] {
            std::this_thread::sleep_for(milliseconds(c.answer_ms));
            answers.type(c.answer);
        });
        const bool ready = waitForNextDiskette(drive, answers.fds[0], prompt,
                                               start + milliseconds(c.due_ms),
                                               [&] { calls.push_back(Clock::now()); });
        typist.join();
        EXPECT_EQ(ready, c.ready);
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(c.calls));
        if (!calls.empty()) {
            EXPECT_GE(calls[0], start + milliseconds(c.due_ms));
        }
    }
}

// A new image in the drive ends the wait as Enter does, with nothing due or something due.
TEST(WaitForNextDiskette, ANewImageEndsTheWaitAfterWhatIsDue) {
    test::TempDir dir;
    const std::string drive = dir / "drive.img";
    test::writeFile(drive, "the first image");
    Answers answers;
    std::ostringstream prompt;
    int calls = 0;
    std::thread swap([&] {
        std::this_thread::sleep_for(milliseconds(200));
        test::writeFile(dir / "next.img", "the second image, longer");
        std::rename((dir / "next.img").c_str(), drive.c_str());
    });
    EXPECT_TRUE(waitForNextDiskette(drive, answers.fds[0], prompt,
                                    Clock::now() + milliseconds(20), [&] { ++calls; }, 50));
    swap.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(prompt.str(), "Insert the next diskette and press Enter (q to finish) \n");

    answers.end();
    EXPECT_FALSE(waitForNextDiskette(drive, answers.fds[0], prompt));
}

}  // namespace
}  // namespace qm
