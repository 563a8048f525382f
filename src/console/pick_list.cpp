/*
 * Lets the user move a bar through a scrolling list, optionally mark lines, and choose one with
 * Enter. pickList fits the sizes, draws the frame and divider, and then feeds keys to the movement
 * functions, which change a shared PickWindow and repaint what moved. A step of one line repaints
 * the bar and scrolls if needed, while jumps, pages and mark changes go through redraw.
 * Throughout, current equals first + barRow - 1, and the visible lines stay within 1 to count.
 * Enter is the only way out once the window is up.
 */
#include "console/pick_list.h"

#include <algorithm>
#include <cmath>

#include "base/keys.h"
#include "console/output.h"
#include "console/scroll_region.h"

namespace qm {

namespace {

// Black on light grey in the terms of attributeOf: 7 x 16 + 0.
constexpr int kBarAttribute = 112;
constexpr char kOnlyLine = '\x08';
constexpr char kMoreBelow = '\x19';
constexpr char kBetween = '\x12';
constexpr char kMoreAbove = '\x18';

// Divider style that joins each frame style 1-8 (index 0 unused).
constexpr int kDividerForFrame[9] = {0, 5, 7, 6, 8, 5, 7, 6, 8};

// Keeps references to the console and the caller's items, so both must outlive it. The columns
// follow from left and width: with left 10 and width 20, right is 35, the mark columns are 11 and
// 32, the divider is at 33 and the indicator at 34.
struct PickWindow {
    Console& console;
    int top;
    int left;
    int right;
    int itemForeground;
    int frameForeground;
    int background;
    int rows;
    int width;
    const std::vector<std::string>& items;
    int count;
    std::string marks;
    int current = 1;
    int barRow = 1;
    int first = 1;
    int indicatorRow = 0;

    // Lines longer than the window are cut so that they cannot overwrite the divider and frame.
    std::string bareLine(int k) const {
        return items[k - 1].substr(0, static_cast<std::size_t>(width));
    }
    // Gives exactly width + 2 characters, so writing a line covers whatever stood in its row, mark
    // columns included. The blank count cannot go negative because bareLine has already cut the
    // line.
    std::string displayForm(int k) const {
        const std::string line = bareLine(k);
        const bool marked = marks[k - 1] == '1';
        return (marked ? ">" : " ") + line + std::string(width - line.size(), ' ') +
               (marked ? "<" : " ");
    }
    int normalAttribute() const { return attributeOf(itemForeground, background); }

    void highlight() {
        videoWrite(console, displayForm(current), top + barRow, left + 1, kBarAttribute);
    }
    void unhighlight() {
        videoWrite(console, displayForm(current), top + barRow, left + 1, normalAttribute());
    }
    char indicatorChar() const {
        // Tested first, since a single line is both the first and the last.
        if (count == 1) return kOnlyLine;
        if (current == 1) return kMoreBelow;
        if (current == count) return kMoreAbove;
        return kBetween;
    }
    void updateIndicator() {
        // Row 0 means that no indicator has been drawn yet, so there is none to wipe out.
        if (indicatorRow != 0) {
            printAt(console, top + indicatorRow, right - 1, frameForeground, background, " ");
        }
        if (count == 1 || (current == 1 && first == 1)) {
            indicatorRow = 1;
        } else {
            const float perRow = static_cast<float>(count) / static_cast<float>(rows);
            indicatorRow =
                static_cast<int>(std::floor(static_cast<float>(current) / perRow + 0.5f));
            indicatorRow = std::clamp(indicatorRow, 1, rows);
        }
        printAt(console, top + indicatorRow, right - 1, frameForeground, background,
                std::string(1, indicatorChar()));
    }
    void redraw() {
        for (int i = 1; i <= rows; ++i) {
            printAt(console, top + i, left + 1, itemForeground, background,
                    displayForm(first + i - 1));
        }
        highlight();
        updateIndicator();
    }
    // Scrolls the mark columns and lines, not the divider or the indicator.
    void scrollList(int direction) {
        // The freed row gets the bare text one column too far left and in the frame corner's
        // attribute. The highlight that follows in moveDown and moveUp overwrites the whole row,
        // so it must come after the scroll.
        scrollRegion(console, top + 1, left + 1, top + rows, right - 3, 1, direction,
                     bareLine(current));
    }
};

bool moveDown(PickWindow& w) {
    if (w.current == w.count) return false;
    // Must come before current and barRow change, as it repaints the line they point to, and
    // before the scroll, which would carry the bar's colours along with the row.
    w.unhighlight();
    ++w.current;
    if (++w.barRow > w.rows) {
        w.barRow = w.rows;
        ++w.first;
        w.scrollList(1);
    }
    w.highlight();
    w.updateIndicator();
    return true;
}

bool moveUp(PickWindow& w) {
    if (w.current == 1) return false;
    w.unhighlight();
    --w.current;
    if (--w.barRow < 1) {
        w.barRow = 1;
        --w.first;
        w.scrollList(-1);
    }
    w.highlight();
    w.updateIndicator();
    return true;
}

bool goHome(PickWindow& w) {
    if (w.current == 1) return false;
    w.current = w.barRow = w.first = 1;
    w.redraw();
    return true;
}

bool goEnd(PickWindow& w) {
    if (w.current == w.count) return false;
    w.current = w.count;
    // rows is at most count, so the other branch means that the whole list fits the window.
    if (w.count > w.rows) {
        w.barRow = w.rows;
        w.first = w.count - w.rows + 1;
    } else {
        w.barRow = w.count;
        w.first = 1;
    }
    w.redraw();
    return true;
}

// PgUp and PgDn move as far as they can; hitting an end is reported but still redraws.
bool page(PickWindow& w, int direction) {
    bool withinList = true;
    // The bar keeps its window row while the lines move. With 10 lines, 4 rows, first 5 and barRow
    // 2, PgDn gives first 9, cut back to 7, and current becomes 8; the false result makes the
    // caller buzz.
    w.first += direction * w.rows;
    if (w.first < 1) {
        w.first = 1;
        withinList = false;
    } else if (w.first > w.count - w.rows + 1) {
        w.first = w.count - w.rows + 1;
        withinList = false;
    }
    w.current = w.first + w.barRow - 1;
    w.redraw();
    return withinList;
}

bool extendedKey(PickWindow& w, int scanCode) {
    switch (static_cast<KeyCode>(scanCode)) {
    case KeyCode::down: return moveDown(w);
    case KeyCode::up: return moveUp(w);
    case KeyCode::home: return goHome(w);
    case KeyCode::end: return goEnd(w);
    case KeyCode::pageUp: return page(w, -1);
    case KeyCode::pageDown: return page(w, 1);
    default: return false;
    }
}

}  // namespace

PickListResult pickList(Console& console, int top, int left, int itemForeground,
                        int frameForeground, int background, int frameStyle, int rows, int width,
                        const std::vector<std::string>& items, const std::string& title,
                        const std::string& marks, const std::string& startMarks) {
    const int count = static_cast<int>(items.size());
    // Nothing to choose from: no window, no wait.
    if (count == 0) return {0, 0, {}};
    const bool markingOn = marks == "Y" || marks == "y";
    // No more rows than lines: redraw fills every row from items without a bounds check.
    rows = std::clamp(rows, 1, count);
    width = std::max(width, 0);
    const int bottom = top + rows + 1;
    const int right = left + width + 5;
    drawBox(console, top, left, bottom, right, frameStyle, frameForeground, background, title);
    // Keeps the table index in range; style 0 has no frame for a divider to join.
    if (frameStyle >= 1 && frameStyle <= 8) {
        drawDivider(console, top, right - 2, bottom, right - 2, kDividerForFrame[frameStyle],
                    frameForeground, background);
    }

    std::string startWith(static_cast<std::size_t>(count), '0');
    // startMarks may be shorter or longer than the list: missing characters leave lines unmarked
    // and surplus ones are ignored. With marking off, the result stays all "0".
    for (std::size_t k = 0; markingOn && k < startWith.size() && k < startMarks.size(); ++k)
        if (startMarks[k] == '1') startWith[k] = '1';
    PickWindow w{console,    top,  left,  right, itemForeground, frameForeground,
                 background, rows, width, items, count,          startWith};
    w.redraw();
    for (;;) {
        const std::string k = waitKey(console);
        bool accepted = false;
        // With marking off, Space matches no branch and buzzes like other unused keys.
        if (k.size() == 1 && k[0] == key::space && markingOn) {
            char& mark = w.marks[w.current - 1];
            mark = mark == '1' ? '0' : '1';
            w.redraw();
            accepted = true;
        } else if (k.size() == 1 && k[0] == key::enter) {
            return {w.current, rows, w.marks};
        } else if (isExtendedKey(k)) {
            accepted = extendedKey(w, scanCodeOf(k));
        }
        if (!accepted) errorBuzz(console);
    }
}

}  // namespace qm
