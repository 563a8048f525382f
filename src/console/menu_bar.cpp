/*
 * Shows a row of menu items with a description line below and returns the item chosen.
 * layOutMenuBar finds the items by the three-blank gaps around them and works out widths and
 * position; runMenuBar draws the window once, then redraws both lines through drawMenuBar before
 * waiting for a key. The layout stays fixed during the loop, and the selection is the one thing
 * that changes. Item numbers are 1-based throughout, as are the gap positions.
 */
#include "console/menu_bar.h"

#include <algorithm>

#include "base/keys.h"
#include "base/text.h"
#include "console/menu_bar_layout.h"
#include "console/output.h"
#include "console/palette.h"

namespace qm {

namespace {

constexpr int kHighlightForeground = colour::black;
constexpr int kHighlightBackground = colour::lightGrey;
constexpr int kDescriptionForeground = colour::yellow;
constexpr int kMenuFrameStyle = 6;

// True where three blanks begin at the 0-based index. A run of four blanks matches twice and would
// count as an extra item, so items must be separated by exactly three.
bool isGap(const std::string& line, std::size_t index) {
    return index + 2 < line.size() && line[index] == ' ' && line[index + 1] == ' ' &&
           line[index + 2] == ' ';
}

// Returns a reference, hence the static empty string for an item without a description.
const std::string& descriptionOf(const std::vector<std::string>& descriptions, int item) {
    static const std::string none;
    return item >= 1 && item <= static_cast<int>(descriptions.size()) ? descriptions[item - 1]
                                                                      : none;
}

void drawMenuBar(Console& console, const MenuBarLayout& layout, int row, int foreground,
                 int background, const std::vector<std::string>& descriptions, int selection) {
    printAt(console, row, layout.menuLeft, foreground, background, layout.displayedLine);
    // The bar covers the item and one blank on either side. In "   File   Edit   " item 1 has gaps
    // at 1 and 8, so from is 3 and length 6, which cuts out " File ".
    const int from = layout.start(selection) + 2;
    const int length = layout.end(selection) - layout.start(selection) - 1;
    printAt(console, row, layout.menuLeft + layout.start(selection) + 1, kHighlightForeground,
            kHighlightBackground, layout.displayedLine.substr(from - 1, length));
    std::string description = descriptionOf(descriptions, selection);
    // Padding wipes out a longer description shown before; it ends one column short of the
    // window's right frame.
    description.resize(std::max<std::size_t>(description.size(), layout.menuWidth - 1), ' ');
    printAt(console, row + 1, layout.menuLeft + 3, kDescriptionForeground, background, description);
}

}  // namespace

MenuBarLayout layOutMenuBar(const std::string& menuLine,
                            const std::vector<std::string>& itemDescriptions) {
    MenuBarLayout layout;
    for (std::size_t i = 0; i < menuLine.size(); ++i) {
        if (!isGap(menuLine, i)) continue;
        layout.gapPositions.push_back(static_cast<int>(i) + 1);
        if (i + 3 < menuLine.size()) layout.hotLetters += toCapital(menuLine[i + 3]);
    }
    // An item lies between two gaps, so the line must begin and end with one: the gaps 1, 8 and 15
    // of "   File   Edit   " make two items.
    layout.itemCount = std::max(0, static_cast<int>(layout.gapPositions.size()) - 1);
    // Text behind the last gap has added a letter without being an item. Cutting the string keeps
    // letter n belonging to item n.
    layout.hotLetters.resize(std::min<std::size_t>(layout.hotLetters.size(), layout.itemCount));

    int fullWidth = static_cast<int>(menuLine.size());
    for (int item = 1; item <= layout.itemCount; ++item) {
        // The 4 extra columns keep the longest description inside the padded width that
        // drawMenuBar prints.
        fullWidth =
            std::max(fullWidth, static_cast<int>(descriptionOf(itemDescriptions, item).size()) + 4);
    }
    layout.displayedLine = menuLine;
    layout.displayedLine.resize(fullWidth, ' ');
    layout.menuWidth = fullWidth - 1;
    layout.menuLeft = roundHalfEven((kScreenColumns - layout.menuWidth) / 2.0);
    return layout;
}

int runMenuBar(Console& console, const std::string& menuLine, int row, int foreground,
               int background, const std::vector<std::string>& itemDescriptions,
               const std::string& title) {
    const MenuBarLayout layout = layOutMenuBar(menuLine, itemDescriptions);
    drawBox(console, row - 1, layout.windowLeft(), row + 2, layout.windowRight(), kMenuFrameStyle,
            foreground, background, title);
    if (layout.itemCount == 0) return 0;  // a line without items offers nothing to choose

    int selection = 1;
    const int last = layout.itemCount;
    for (;;) {
        drawMenuBar(console, layout, row, foreground, background, itemDescriptions, selection);
        // This variable hides nothing in key::enter below, because a name before :: is looked up
        // among namespaces and types, not variables.
        const std::string key = waitKey(console);
        if (key == ordinaryKey(key::enter)) return selection;
        if (key == ordinaryKey(key::escape) || isExtendedKey(key, KeyCode::up)) return 0;
        if (key == ordinaryKey(key::space) || isExtendedKey(key, KeyCode::right)) {
            selection = selection == last ? 1 : selection + 1;
        } else if (isExtendedKey(key, KeyCode::left)) {
            selection = selection == 1 ? last : selection - 1;
        } else if (isExtendedKey(key, KeyCode::down)) {
            return selection;
        } else if (!isExtendedKey(key) && key.size() == 1) {
            // Both sides are capitals, so case does not matter. When items share a first letter,
            // the leftmost one is found.
            const std::size_t found = layout.hotLetters.find(toCapital(key[0]));
            if (found == std::string::npos) {
                errorBuzz(console);
                continue;
            }
            selection = static_cast<int>(found) + 1;
            // The choice returns at once, so the bar is moved to the chosen item here rather than
            // at the top of the loop.
            drawMenuBar(console, layout, row, foreground, background, itemDescriptions, selection);
            return selection;
        } else {
            errorBuzz(console);
        }
    }
}

}  // namespace qm
