/*
 * Checks the two ways the console waits for the user: a question that echoes one accepted key in
 * brackets, and a notice that rotates until a key arrives. Tests queue scripted keys, with delays
 * where timing matters, before making the call, because it blocks until the script supplies a key
 * it accepts. They then read back the simulated screen, the buzzer count and whether the key queue
 * was emptied. Rotation is judged from frames captured together with a fake clock, so no real time
 * has to pass.
 */
#include "console/prompts.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/keys.h"
#include "console/output.h"
#include "platform/headless_keyboard.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

const std::string kPrinterQuestion =
    " Printer not ready! Place printer online  --  [C]ontinue [A]bort";
const std::string kDiskQuestion = "Disk not found in drive A! -- [C]ontinue [A]bort";

// The width centred is the question plus four cells for " [c]": 64 + 4 = 68, and 40 - 68/2 gives
// column 6. The key then lands at 6 + 64 + 2 = 72. Changing the question's length moves every
// column below, hence the size assertion first.
TEST(PromptKey, CentredPrinterQuestionWaitsInColumn72) {
    ASSERT_EQ(kPrinterQuestion.size(), 64u);
    TestConsole t;
    t.keys.push("c");
    EXPECT_EQ(promptKey(t.console, 12, 0, 15, 4, kPrinterQuestion), "c");
    EXPECT_EQ(t.ch(12, 5), ' ');
    EXPECT_EQ(t.text(12, 6, 73), kPrinterQuestion + " [c]");
    // Background 4 in the high half and foreground 15 in the low half make 0x4F.
    EXPECT_EQ(t.attr(12, 6), 0x4F);
    EXPECT_EQ(t.attr(12, 72), 0x4F);
    EXPECT_FALSE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.console.screen.cursorColumn, 73);
    EXPECT_EQ(t.console.screen.foreground, 15);
    EXPECT_EQ(t.console.screen.background, 4);
    EXPECT_EQ(t.buzzes(), 0);
}

// Here 48 + 4 = 52 cells start at 40 - 26 = 14, and the key is echoed at 14 + 48 + 2 = 64. The
// capital comes back as typed, without case folding.
TEST(PromptKey, DiskQuestionStartsInColumn14AndEchoesIn64) {
    ASSERT_EQ(kDiskQuestion.size(), 48u);
    TestConsole t;
    t.keys.push("A");
    EXPECT_EQ(promptKey(t.console, 10, 0, 14, 1, kDiskQuestion), "A");
    EXPECT_EQ(t.text(10, 14, 65), kDiskQuestion + " [A]");
    EXPECT_EQ(t.ch(10, 64), 'A');
    EXPECT_EQ(t.ch(10, 13), ' ');
}

TEST(PromptKey, RefusedKeysBuzzAndRewriteThePrompt) {
    TestConsole t;
    t.keys.push(" ");
    t.keys.push(ordinaryKey(key::enter));
    t.keys.push(extendedKey(KeyCode::left));
    t.keys.push(ordinaryKey(key::escape));
    t.keys.push("\x7F");
    // The question offers no x, yet it is accepted: the prompt filters out kinds of key, not
    // choices, so callers must check the answer themselves.
    t.keys.push("x");
    promptKey(t.console, 3, 20, 7, 0, "Go?");
    EXPECT_EQ(t.buzzes(), 5);
    EXPECT_EQ(t.text(3, 20, 26), "Go? [x]");
    EXPECT_TRUE(t.keys.empty());
}

// The refused space is the whole script, so the next wait throws and leaves the screen as it stood
// while waiting. An accepted key would have hidden the cursor again.
TEST(PromptKey, CursorIsASingleScanLineWhileWaiting) {
    TestConsole t;
    t.keys.push(" ");
    try {
        promptKey(t.console, 5, 0, 7, 0, kPrinterQuestion);
    } catch (const KeyScriptExhausted&) {
    }
    EXPECT_TRUE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.console.screen.cursorRow, 5);
    EXPECT_EQ(t.console.screen.cursorColumn, 72);
    EXPECT_EQ(t.console.screen.cursorStart, 7);
    EXPECT_EQ(t.console.screen.cursorEnd, 7);
    EXPECT_EQ(t.buzzes(), 1);
}

// On a console without a keyboard (batch mode, the catalog commands) a question and a notice
// waiting for any key are refused at once, instead of waiting for ever; the keyboard answers
// timed waits that no key came, as long as they stay short of a wait without end.
TEST(HeadlessKeyboard, RefusesAWaitThatNoKeyCanEnd) {
    Display display;
    HeadlessKeyboard keys;
    FakeClock clock;
    Speaker speaker;
    Console console{display, keys, clock, speaker};
    EXPECT_THROW(promptKey(console, 12, 0, 15, 4, kDiskQuestion), KeyWaitRefused);
    EXPECT_THROW(marqueeWait(console, 12, 0, 14, 4, " Any key to continue...  "), KeyWaitRefused);

    // A new keyboard, so that waits made by the two calls above cannot use up part of the count
    // tested here.
    HeadlessKeyboard fresh;
    EXPECT_EQ(fresh.poll(), "");
    for (int i = 0; i < HeadlessKeyboard::kMostTimedWaits; ++i) ASSERT_FALSE(fresh.waitForKey(100));
    EXPECT_THROW(fresh.waitForKey(0), KeyWaitRefused);
    // A negative wait is refused on a keyboard with no earlier waits, so this refusal does not
    // depend on the count.
    EXPECT_THROW(HeadlessKeyboard().waitForKey(-1), KeyWaitRefused);
}

// Records the marquee row and the clock each time the screen is shown.
struct FrameRecorder : Display {
    FrameRecorder(FakeClock& clock_, int row_, int from_, int to_)
        : clock(clock_), row(row_), from(from_), to(to_) {}
    void present(const Screen& screen) override {
        frames.push_back(screen.rowText(row, from, to));
        times.push_back(clock.seconds);
    }
    // Held by reference so that each frame gets the time at which it is shown; the clock must
    // outlive the recorder.
    FakeClock& clock;
    int row, from, to;
    std::vector<std::string> frames;
    std::vector<double> times;
};

// Member order matters: the clock is built before the keys and display that refer to it, and the
// console last, as it binds to the other four.
struct MarqueeConsole {
    explicit MarqueeConsole(int row, int from, int to) : display(clock, row, from, to) {}
    FakeClock clock;
    ScriptedKeys keys{&clock};
    RecordingSpeaker speaker;
    FrameRecorder display;
    Console console{display, keys, clock, speaker};
};

// The messages have 65 and 55 characters, so the exact starts are 40 - 32.5 = 7.5 and 40 - 27.5 =
// 12.5. Expecting 8 and 12 rules out both always rounding up and always rounding down.
TEST(MarqueeWait, StartColumnRoundsHalvesToEven) {
    struct Case {
        std::string message;
        int start;
    };
    for (const Case& c :
         {Case{" You must READ a disk before printing!   Any key to continue...  ", 8},
          Case{" You must READ a disk first!   Any key to continue...  ", 12}}) {
        TestConsole t;
        t.keys.push("k");
        marqueeWait(t.console, 13, 0, 14, 4, c.message);
        EXPECT_EQ(t.ch(13, c.start - 1), ' ') << c.message.size();
        EXPECT_EQ(t.text(13, c.start, c.start + static_cast<int>(c.message.size()) - 1), c.message);
        EXPECT_EQ(t.attr(13, c.start), 0x4E);
        EXPECT_TRUE(t.keys.empty());  // the key is consumed
    }
}

TEST(MarqueeWait, RotatesOneCharacterPerTenthOfASecond) {
    MarqueeConsole m(7, 38, 40);  // 40 - 1.5 gives 38, the even neighbour
    // Frames fall at 0, 100, 200 and 300 ms, before the key at 350 ms; the fourth shows the
    // three-letter text back at its start.
    m.keys.push("z", 350);
    marqueeWait(m.console, 7, 0, 7, 0, "ABC");
    EXPECT_EQ(m.display.frames, (std::vector<std::string>{"ABC", "BCA", "CAB", "ABC"}));
    for (std::size_t i = 1; i < m.display.times.size(); ++i) {
        EXPECT_NEAR(m.display.times[i] - m.display.times[i - 1], 0.1, 0.01);
    }
    EXPECT_TRUE(m.keys.empty());
}

TEST(MarqueeWait, KeepsRotatingAfterMidnight) {
    MarqueeConsole m(7, 38, 40);  // 40 - 1.5 gives 38, the even neighbour
    // The clock counts seconds of the day and wraps 0.05 s after the start. A plain difference
    // across the wrap would be hugely negative and stall the rotation. Five frames fit before 450
    // ms, and the last, four steps on, reads like one step: "BCA".
    m.clock.seconds = 86399.95;
    m.keys.push("z", 450);
    marqueeWait(m.console, 7, 40, 7, 0, "ABC");
    ASSERT_EQ(m.display.frames.size(), 5u);
    EXPECT_EQ(m.display.frames[4], "BCA");
    EXPECT_GT(m.display.times[0], 86399.0);
    EXPECT_LT(m.display.times[1], 1.0);
    EXPECT_LT(m.display.times[4], 1.0);
}

TEST(MarqueeWait, EmptyMessagePrintsNothingAndReturnsAtFirstKey) {
    TestConsole t;
    // A row full of dots would reveal even a blank written by mistake.
    printAt(t.console, 13, 1, 7, 0, std::string(80, '.'));
    t.console.screen.cursorVisible = false;
    t.keys.push(extendedKey(KeyCode::f1), 250);
    marqueeWait(t.console, 13, 0, 2, 1, "");
    EXPECT_EQ(t.text(13), std::string(80, '.'));
    EXPECT_TRUE(t.keys.empty());
    EXPECT_FALSE(t.console.screen.cursorVisible);
    // The colours are set even though nothing is printed.
    EXPECT_EQ(t.console.screen.foreground, 2);
    EXPECT_EQ(t.console.screen.background, 1);
}

}  // namespace
}  // namespace qm
