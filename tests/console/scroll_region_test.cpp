/*
 * Checks scrollRegion on a boxed block of three lines: direction 1 moves the lines up and -1 moves
 * them down, and the given text goes into the freed line. The frame around the region must
 * survive, and other directions must leave the cells alone.
 */
#include "console/scroll_region.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

// A box at rows 4-8, columns 10-20 whose inside holds the lines a, b, c.
struct BoxedLines : TestConsole {
    BoxedLines() {
        drawBox(console, 4, 10, 8, 20, 4, 15, 1);
        // The lines use 0x17 and the frame 0x1F, so a test can tell from which of them a freed
        // line took its attribute.
        videoWrite(console, "aaaaaaaaa", 5, 11, 0x17);
        videoWrite(console, "bbbbbbbbb", 6, 11, 0x17);
        videoWrite(console, "ccccccccc", 7, 11, 0x17);
    }
};

TEST(ScrollRegion, UpMovesLinesAndWritesTheFreedBottomLine) {
    BoxedLines t;
    scrollRegion(t.console, 5, 11, 7, 19, 1, 1, "new");
    EXPECT_EQ(t.text(4, 10, 20), "\xDA" + std::string(9, '\xC4') + "\xBF");
    // The literal is split because a hex escape takes in every hex digit that follows: \xB3
    // directly before b would be read as one longer number.
    EXPECT_EQ(t.text(5, 10, 20), "\xB3" "bbbbbbbbb\xB3");
    EXPECT_EQ(t.text(6, 10, 20), "\xB3" "ccccccccc\xB3");
    EXPECT_EQ(t.text(7, 10, 20), "\xB3" "new      \xB3");
    EXPECT_EQ(t.attr(5, 11), 0x17);
    EXPECT_EQ(t.attr(7, 11), 0x1F);  // the corner's attribute
    EXPECT_EQ(t.attr(7, 19), 0x1F);
}

TEST(ScrollRegion, DownMovesLinesAndWritesTheFreedTopLine) {
    BoxedLines t;
    scrollRegion(t.console, 5, 11, 7, 19, 1, -1, "top");
    EXPECT_EQ(t.text(5, 11, 19), "top      ");
    EXPECT_EQ(t.text(6, 11, 19), "aaaaaaaaa");
    EXPECT_EQ(t.text(7, 11, 19), "bbbbbbbbb");
    EXPECT_EQ(t.text(8, 10, 20), "\xC0" + std::string(9, '\xC4') + "\xD9");
}

TEST(ScrollRegion, TextIsWrittenUncut) {
    BoxedLines t;
    scrollRegion(t.console, 5, 11, 7, 17, 1, 1, "0123456789");
    // The region ends in column 17, but ten characters from column 11 reach column 20 and
    // overwrite the box's right border.
    EXPECT_EQ(t.text(7, 10, 21), "\xB3" "0123456789 ");
    EXPECT_EQ(t.text(6, 18, 19), "bb");  // columns right of the region did not move
}

TEST(ScrollRegion, OtherDirectionsDrawNothing) {
    for (int direction : {0, 2, -2}) {
        BoxedLines t;
        const Screen before = t.console.screen;
        scrollRegion(t.console, 5, 11, 7, 19, 1, direction, "x");
        EXPECT_EQ(t.console.screen.cells, before.cells) << direction;
    }
}

TEST(ScrollRegion, RegionAtTheScreenEdgeDoesNotReadOutside) {
    TestConsole t;
    videoWrite(t.console, "first", 1, 1, 0x70);
    scrollRegion(t.console, 1, 1, 2, 80, 1, 1, "second");
    EXPECT_EQ(t.text(1, 1, 5), "     ");
    EXPECT_EQ(t.text(2, 1, 6), "second");
    // No frame lies outside a region that starts at 1, 1, so the freed line gets 0x07 and not the
    // 0x70 of the text that scrolled away.
    EXPECT_EQ(t.attr(2, 1), 0x07);
}

}  // namespace
}  // namespace qm
