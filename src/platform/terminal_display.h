#pragma once
// The screen model shown on an ncursesw terminal: CP437 glyphs, colour pairs, the cursor.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/screen.h"
#include "platform/devices.h"

namespace qm {

enum class ColourDepth { monochrome, eight, sixteen };

// How one attribute byte is drawn: terminal (ANSI) colour numbers and video attributes.
struct CellLook {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;  // drawn as a blank (monochrome text in its own background)
    bool operator==(const CellLook&) const = default;
};
CellLook cellLook(std::uint8_t attribute, ColourDepth depth);

// The colour depth for a terminal with this many colours and pairs, honouring NO_COLOR.
ColourDepth chooseColourDepth(int colours, int pairs, bool noColour);

// The notice shown while the terminal is smaller than the screen; q or Ctrl+C there quits.
std::string tooSmallNotice(int columns, int rows);
// The notice broken at blanks into lines of at most width characters.
std::vector<std::string> noticeLines(const std::string& notice, int width);

class TerminalDisplay : public Display {
public:
    // Set up on the current ncurses screen, after start_color.
    explicit TerminalDisplay(ColourDepth depth);
    void present(const Screen& screen) override;
    void suspend() override;
    void resume() override;

    // Takes the terminal's new size and draws everything again.
    void resize();
    bool tooSmall() const { return tooSmall_; }
    bool suspended() const { return suspended_; }
    // The screen last presented.
    const Screen& presented() const { return screen_; }
    // Resets the cursor style after endwin, when it was changed.
    void resetCursorStyle() const;
    // Called with true when the terminal is handed to another program, false when taken back.
    void setSuspendListener(void (*listener)(bool suspended)) { suspendListener_ = listener; }

private:
    void draw(bool everything);
    void drawNotice();
    void drawRow(int row);
    void placeCursor();
    void setCursorShape(bool block);
    short pairFor(int foreground, int background);

    ColourDepth depth_;
    Screen screen_;
    std::optional<Screen> drawn_;  // what the terminal shows, when it shows the screen
    bool tooSmall_ = false;
    bool suspended_ = false;
    int cursorVisibility_ = -1;  // last curs_set value
    int cursorShape_ = -1;       // last DECSCUSR style sent
    std::map<int, short> pairs_;
    short nextPair_ = 1;
    void (*suspendListener_)(bool) = nullptr;
};

}  // namespace qm
