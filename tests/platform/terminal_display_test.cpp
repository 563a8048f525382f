/*
 * Table-driven checks of pure conversion functions: text attribute to curses look, terminal
 * capabilities to colour depth, notice text to wrapped lines, terminfo strings to bytes, and clock
 * ticks to milliseconds. No test starts curses or opens a terminal, so they can run without one.
 * The one piece of shared state is the process locale, which the glyph width test changes and then
 * sets back.
 */
#include "platform/terminal_display.h"
#include "platform/terminfo_output.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "base/text.h"
#include "platform/terminal_speaker.h"

namespace qm {
namespace {

// One row: the attribute byte and depth go in, look is what must come out. Rows that stop early
// leave the remaining flags at their defaults.
struct LookCase {
    std::uint8_t attribute;
    ColourDepth depth;
    CellLook look;
};

// The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. So 0x9C is
// bright red on blue, blinking: the 9 is blink plus background 1, not a bright background.
TEST(TerminalDisplay, AttributeToLook) {
    using D = ColourDepth;
    const std::vector<LookCase> cases = {
        // BIOS blue (1) is ANSI blue (4), BIOS red (4) is ANSI red (1); bright adds 8.
        {0x1E, D::sixteen, {COLOR_YELLOW + 8, COLOR_BLUE}},
        {0x4F, D::sixteen, {COLOR_WHITE + 8, COLOR_RED}},
        {0x07, D::sixteen, {COLOR_WHITE, COLOR_BLACK}},
        {0x70, D::sixteen, {COLOR_BLACK, COLOR_WHITE}},
        {0x36, D::sixteen, {COLOR_YELLOW, COLOR_CYAN}},
        {0x00, D::sixteen, {COLOR_BLACK, COLOR_BLACK}},
        {0x9C, D::sixteen, {COLOR_RED + 8, COLOR_BLUE, false, true}},  // blink bit
        // Eight colours: bright foregrounds bold.
        {0x1E, D::eight, {COLOR_YELLOW, COLOR_BLUE, true}},
        {0x08, D::eight, {COLOR_BLACK, COLOR_BLACK, true}},
        {0x2A, D::eight, {COLOR_GREEN, COLOR_GREEN, true}},
        {0x2F, D::eight, {COLOR_WHITE, COLOR_GREEN, true}},
        // Monochrome: reverse where the background is the lighter, bold for bright, no colours.
        {0x07, D::monochrome, {-1, -1}},
        {0x0F, D::monochrome, {-1, -1, true}},
        {0x70, D::monochrome, {-1, -1, false, false, true}},
        {0x20, D::monochrome, {-1, -1, false, false, true}},
        {0x1E, D::monochrome, {-1, -1, true}},
        {0x00, D::monochrome, {-1, -1, false, false, false, true}},
        {0x77, D::monochrome, {-1, -1, false, false, false, true}},
        {0xF0, D::monochrome, {-1, -1, false, true, true}},
    };
    for (const auto& c : cases) {
        // The casts make a failure print numbers; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(cellLook(c.attribute, c.depth), c.look)
            << "attribute " << int(c.attribute) << " depth " << int(c.depth);
    }
}

TEST(TerminalDisplay, ColourDepthOfTerminal) {
    EXPECT_EQ(chooseColourDepth(256, 65536, false), ColourDepth::sixteen);
    EXPECT_EQ(chooseColourDepth(16, 256, false), ColourDepth::sixteen);
    EXPECT_EQ(chooseColourDepth(8, 64, false), ColourDepth::eight);
    // The last argument wins over the counts: even 256 colours give monochrome.
    EXPECT_EQ(chooseColourDepth(256, 65536, true), ColourDepth::monochrome);
    EXPECT_EQ(chooseColourDepth(0, 0, false), ColourDepth::monochrome);
}

TEST(TerminalDisplay, TooSmallNoticeSaysTheSizeAndHowToQuitOnTheLinesItHas) {
    const std::string notice = tooSmallNotice(60, 20);
    EXPECT_EQ(notice,
              "Quillmark needs an 80x25 terminal; this one is 60x20. Make it larger, or press q "
              "to quit.");
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {notice, 79,
         {"Quillmark needs an 80x25 terminal; this one is 60x20. Make it larger, or press",
          "q to quit."}},
        {notice, 59,
         {"Quillmark needs an 80x25 terminal; this one is 60x20. Make", "it larger, or press q to quit."}},
        {notice, 20,
         {"Quillmark needs an", "80x25 terminal; this", "one is 60x20. Make", "it larger, or press",
          "q to quit."}},
        {"averyveryverylongword and", 8, {"averyver", "yverylon", "gword", "and"}},
        {"", 10, {}},
    };
    // A line may fill the width exactly: "80x25 terminal; this" has 20 columns. A word longer than
    // the width is cut into full pieces, and "and" does not join "gword" because that would need 9
    // columns of 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(noticeLines(c.text, c.width), c.lines);
    }
}

// What a signal handler writes: the strings without their padding, which only tputs can send.
TEST(TerminfoOutput, PaddingIsTakenOutOfTheBytesOfASignalHandler) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[1;1H$<5>", "\x1b[1;1H"},
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
        {"$<2*/>\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        {"\x1b[?1049l", "\x1b[?1049l"},
        {"cost $5 and $<", "cost $5 and $<"},  // no delay: kept as it is
        {"", ""},
    };
    for (const auto& [capability, bytes] : cases) EXPECT_EQ(withoutPadding(capability), bytes);
}

TEST(TerminalDisplay, EveryGlyphIsOneColumnWide) {
    // ncurses places cells by wcwidth: a glyph of another width would shift the row.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)))), 1) << code;
    }
    // The locale belongs to the whole process, so later tests would inherit UTF-8.
    std::setlocale(LC_CTYPE, "C");
}

TEST(TerminalSpeaker, TicksAsMilliseconds) {
    EXPECT_EQ(ticksToMilliseconds(1), 55);
    // 18 times the rounded 55 would be 990, so rounding must come after the multiplication.
    EXPECT_EQ(ticksToMilliseconds(18), 989);
    EXPECT_EQ(ticksToMilliseconds(0), 0);
}

}  // namespace
}  // namespace qm
