#pragma once
// The geometry of a bar menu, worked out from its item line and descriptions.

#include <string>
#include <vector>

namespace qm {

struct MenuBarLayout {
    int itemCount = 0;
    std::vector<int> gapPositions;  // 1-based positions of the gaps in the item line
    std::string hotLetters;         // one capital per item
    std::string displayedLine;      // the item line padded to the full width
    int menuWidth = 0;              // W
    int menuLeft = 0;

    int start(int item) const { return gapPositions[item - 1]; }
    int end(int item) const { return gapPositions[item]; }
    // The window's frame, shadow not counted.
    int windowLeft() const { return menuLeft - 2; }
    int windowRight() const { return menuLeft + menuWidth + 2; }
};

MenuBarLayout layOutMenuBar(const std::string& menuLine,
                            const std::vector<std::string>& itemDescriptions);

}  // namespace qm
