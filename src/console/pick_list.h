#pragma once
// The scrolling pick list with the mark column and the scroll-position indicator.

#include <string>
#include <vector>

#include "console/console.h"

namespace qm {

struct PickListResult {
    int chosen = 0;     // the highlighted line when Enter was pressed
    int rows = 0;       // the visible rows used (the smaller of rows and count)
    std::string marks;  // count characters, "1" marked, "0" not
};

// items are lines 1..count (items[0] is line 1); marks "Y" (either case) switches marking on.
// With marking on, the lines whose character in startMarks is "1" start marked.
PickListResult pickList(Console& console, int top, int left, int itemForeground,
                        int frameForeground, int background, int frameStyle, int rows, int width,
                        const std::vector<std::string>& items, const std::string& title,
                        const std::string& marks, const std::string& startMarks = {});

}  // namespace qm
