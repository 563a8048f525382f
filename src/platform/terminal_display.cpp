/*
 * Shows a PC text screen through ncurses. A presented screen is stored, compared row by row with
 * the copy last drawn, and just the changed rows are rebuilt, with attribute bytes turned into
 * curses attributes and colour pairs. A terminal that is too small gets a notice instead, until a
 * resize finds room. While suspended, new screens and sizes are recorded without drawing, and
 * resuming ends in a full redraw. ncurses must be running before an object is made, since the
 * constructor reads its LINES and COLS.
 */
#include "platform/terminal_display.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text.h"
#include "platform/terminfo_output.h"

namespace qm {

namespace {

// BIOS colour order (blue first) to ANSI order (red first).
constexpr std::array<int, 8> kAnsiOfBios = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Brightness of the 16 text colours (luma of their CGA RGB values), for monochrome.
constexpr std::array<int, 16> kLuma = {0,  19,  100, 119, 51,  70,  101, 170,
                                       85, 104, 185, 204, 136, 155, 235, 255};

// DECSCUSR styles: blinking block and blinking underline, as the PC cursor blinks.
constexpr int kBlockStyle = 1;
constexpr int kUnderlineStyle = 3;

// tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
// capability. Both become null here, so callers need one test.
const char* capability(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

}  // namespace

// Bits 0-3 are the text colour, bits 4-6 the background and bit 7 blinking. With sixteen colours
// 0x1E gives foreground 14, which is kAnsiOfBios[6] + 8 = 11, and background 1, which is 4. With
// eight colours the same foreground becomes 3 with bold.
CellLook cellLook(std::uint8_t attribute, ColourDepth depth) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    switch (depth) {
    case ColourDepth::sixteen:
        look.foreground = kAnsiOfBios[foreground & 7] + (foreground & 8);
        look.background = kAnsiOfBios[background];
        break;
    case ColourDepth::eight:
        look.foreground = kAnsiOfBios[foreground & 7];
        look.background = kAnsiOfBios[background];
        look.bold = (foreground & 8) != 0;
        break;
    // Contrast stands in for colour: 0x70 has luma 170 behind 0 and is reversed, 0x1F has 19
    // behind 255 and is bold, and 0x11 is hidden because both colours are equal. Reversed cells
    // drop the bold.
    case ColourDepth::monochrome:
        look.foreground = -1;
        look.background = -1;
        look.hidden = foreground == background;
        look.reverse = !look.hidden && kLuma[background] > kLuma[foreground];
        look.bold = !look.hidden && !look.reverse && (foreground & 8) != 0;
        break;
    }
    return look;
}

// Pair 0 is ncurses' default pair, so a colour needs at least a second one. A terminal with 256
// colours is still used as sixteen.
ColourDepth chooseColourDepth(int colours, int pairs, bool noColour) {
    if (noColour || colours < 8 || pairs < 2) return ColourDepth::monochrome;
    return colours >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
}

std::string tooSmallNotice(int columns, int rows) {
    return "Quillmark needs an 80x25 terminal; this one is " + std::to_string(columns) + "x" +
           std::to_string(rows) + ". Make it larger, or press q to quit.";
}

// Packs words into lines greedily: "press q to quit." at width 8 gives "press q" and "to quit.",
// the latter exactly 8 long. A width below 1 counts as 1, so that the cutting loop below ends.
std::vector<std::string> noticeLines(const std::string& notice, int width) {
    std::vector<std::string> lines;
    const auto most = static_cast<std::size_t>(std::max(width, 1));
    std::string line;
    for (std::size_t at = 0; at <= notice.size();) {
        std::size_t end = notice.find(' ', at);
        if (end == std::string::npos) end = notice.size();
        std::string word = notice.substr(at, end - at);
        // After the last word this is one past the size, which ends the loop.
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > most) {
            lines.push_back(std::move(line));
            // A moved-from string has no certain content, so it is emptied explicitly.
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Cuts a word that is wider than a line: "terminal" at width 3 pushes "ter" and "min" and
        // leaves "al" for the next word to join.
        for (; line.size() > most; line.erase(0, most)) lines.push_back(line.substr(0, most));
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

TerminalDisplay::TerminalDisplay(ColourDepth depth) : depth_(depth) {
    tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
}

short TerminalDisplay::pairFor(int foreground, int background) {
    // Unique as long as the background is below 256: 11 on 4 gives 2820. Monochrome's -1 never
    // gets here, as drawRow uses pair 0 for it.
    const int key = foreground * 256 + background;
    auto it = pairs_.find(key);
    if (it != pairs_.end()) return it->second;
    // Pairs are made as colours come into use; a terminal with few pairs falls back to pair 0.
    // Colour numbers are below 256, so they fit ncurses' short.
    if (nextPair_ >= COLOR_PAIRS ||
        init_pair(nextPair_, static_cast<short>(foreground), static_cast<short>(background)) == ERR)
        return 0;
    // Recorded after init_pair has succeeded, so a colour that failed is not cached and is tried
    // again next time.
    pairs_[key] = nextPair_;
    return nextPair_++;
}

void TerminalDisplay::drawRow(int row) {
    std::array<cchar_t, kScreenColumns> line{};
    for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = screen_.at(row, column);
        const CellLook look = cellLook(cell.attr, depth_);
        attr_t attrs = A_NORMAL;
        if (look.bold) attrs |= A_BOLD;
        if (look.blink) attrs |= A_BLINK;
        if (look.reverse) attrs |= A_REVERSE;
        const short pair = depth_ == ColourDepth::monochrome
                               ? short{0}
                               : pairFor(look.foreground, look.background);
        const wchar_t text[2] = {look.hidden ? L' ' : static_cast<wchar_t>(cp437ToUnicode(cell.ch)),
                                 L'\0'};
        setcchar(&line[column - 1], text, attrs, pair, nullptr);
    }
    // A line write neither wraps nor scrolls, so the bottom right cell is safe too.
    mvadd_wchnstr(row - 1, 0, line.data(), kScreenColumns);
}

void TerminalDisplay::setCursorShape(bool block) {
    const int style = block ? kBlockStyle : kUnderlineStyle;
    if (style == cursorShape_) return;
    cursorShape_ = style;
    if (const char* set = capability("Ss")) {
        const char* bytes = tiparm(set, style);
        if (bytes != nullptr) putCapability(bytes);  // after the frame ncurses has written
    }
}

void TerminalDisplay::placeCursor() {
    if (!screen_.cursorVisible) {
        // The cursor is hidden, so ncurses may leave it wherever the last write ended.
        leaveok(stdscr, TRUE);
        return;
    }
    leaveok(stdscr, FALSE);
    // move fails outside the window and would leave the cursor at its old place, so a position off
    // the screen is pulled to the nearest edge.
    const int row = std::clamp(screen_.cursorRow, 1, kScreenRows);
    const int column = std::clamp(screen_.cursorColumn, 1, kScreenColumns);
    move(row - 1, column - 1);
}

void TerminalDisplay::draw(bool everything) {
    if (tooSmall_) {
        drawNotice();
        return;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(row - 1) * kScreenColumns;
        const auto first = screen_.cells.begin() + offset;
        // drawn_ is empty after a notice or a resize, which makes this a full redraw even when
        // everything is false.
        if (everything || !drawn_ ||
            !std::equal(first, first + kScreenColumns, drawn_->cells.begin() + offset)) {
            drawRow(row);
        }
    }
    drawn_ = screen_;
    placeCursor();
    // Hide the cursor before the cells change and show it once it is in place.
    const bool block = screen_.cursorStart <= 1;
    // Values for curs_set: 0 hidden, 1 normal, 2 very visible. A cursorStart of 0 or 1 means a
    // block; without "Ss" to set the shape, 2 is the nearest substitute.
    const int visibility = !screen_.cursorVisible ? 0 : (block && !capability("Ss")) ? 2 : 1;
    if (visibility == 0 && cursorVisibility_ != 0) {
        curs_set(0);
        cursorVisibility_ = 0;
    }
    wnoutrefresh(stdscr);
    doupdate();
    if (visibility != 0) {
        setCursorShape(block);
        if (visibility != cursorVisibility_) {
            curs_set(visibility);
            cursorVisibility_ = visibility;
        }
        doupdate();
    }
}

void TerminalDisplay::drawNotice() {
    erase();
    // Not into the last column: a write there would scroll a terminal without margins.
    const std::vector<std::string> lines = noticeLines(tooSmallNotice(COLS, LINES), COLS - 1);
    for (int row = 0; row < LINES && row < static_cast<int>(lines.size()); ++row)
        mvaddstr(row, 0, lines[static_cast<std::size_t>(row)].c_str());
    leaveok(stdscr, TRUE);
    if (cursorVisibility_ != 0) {
        curs_set(0);
        cursorVisibility_ = 0;
    }
    // The notice has overwritten the rows, so the next real frame must not be compared with the
    // old one.
    drawn_.reset();
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalDisplay::present(const Screen& screen) {
    // Kept even while suspended, so that resume shows the latest screen.
    screen_ = screen;
    if (!suspended_) draw(false);
}

void TerminalDisplay::resize() {
    winsize size{};
    // ncurses' own size stands when the ioctl fails or reports a zero dimension.
    int rows = LINES;
    int columns = COLS;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    resize_term(rows, columns);
    tooSmall_ = rows < kScreenRows || columns < kScreenColumns;
    // The new size is recorded, but the terminal belongs to another program now; resume calls this
    // again to draw.
    if (suspended_) return;
    // After a resize the terminal's contents are unknown: clear once and draw it all.
    clearok(curscr, TRUE);
    erase();
    drawn_.reset();
    draw(true);
}

void TerminalDisplay::suspend() {
    if (suspended_) return;
    // Saves the program's terminal modes for reset_prog_mode in resume, so it must come before
    // endwin switches to the normal ones.
    def_prog_mode();
    endwin();
    // Pushes out what ncurses left in stdout, so that the cursor sequences below arrive after it.
    std::fflush(stdout);
    resetCursorStyle();
    // Without an alternate screen the terminal keeps the program's screen, and endwin leaves the
    // cursor on its last row: it goes where the screen has it (home, after a clear).
    if (capabilityString("rmcup").empty()) {
        putCursorAddress(std::clamp(screen_.cursorRow, 1, kScreenRows),
                         std::clamp(screen_.cursorColumn, 1, kScreenColumns));
    }
    suspended_ = true;
    if (suspendListener_ != nullptr) suspendListener_(true);
}

void TerminalDisplay::resume() {
    if (!suspended_) return;
    suspended_ = false;
    // Called before the program's modes return, so that the listener's state already covers a
    // signal arriving during the switch.
    if (suspendListener_ != nullptr) suspendListener_(false);
    reset_prog_mode();
    // The other program may have changed the cursor. -1 matches no style or visibility, so the
    // next visible cursor is set up again in full.
    cursorShape_ = -1;
    cursorVisibility_ = -1;
    resize();
}

void TerminalDisplay::resetCursorStyle() const {
    // Negative, as resume leaves it, means that no style has been chosen since, so there is
    // nothing to undo.
    if (cursorShape_ < 0) return;
    if (const char* reset = capability("Se")) putCapability(reset);
}

}  // namespace qm
