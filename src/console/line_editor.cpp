/*
 * Runs a one-line text field until Enter is pressed. editLine draws the label and field, then
 * loops: it waits for a key, passes it by kind to extendedCommand, typeCharacter or
 * controlCommand, and buzzes when the key is not accepted. The handlers work on one shared Field,
 * whose text and cursor must stay in step: the text holds at most width characters, and the cursor
 * stands between fieldStart and the column just after the text. The caller's string is written
 * only on Enter.
 */
#include "console/line_editor.h"

#include <string>

#include "base/keys.h"
#include "console/output.h"

namespace qm {

namespace {

constexpr char kFieldOpen = '\x10';   // right-pointing triangle before the field
constexpr char kFieldClose = '\x11';  // left-pointing triangle after it

struct Field {
    Console& console;
    int row;
    int fieldStart;
    int fieldEnd;
    int width;
    int foreground;
    int background;
    std::string text;
    int cursor;
    bool insertMode = true;

    int position() const { return cursor - fieldStart; }
    int length() const { return static_cast<int>(text.size()); }
    bool afterText() const { return position() >= length(); }
    bool onCharacter() const { return position() >= 0 && position() < length(); }

    void print(int column, const std::string& s) {
        printAt(console, row, column, foreground, background, s);
    }
    // Rewrites the field padded with blanks to its width, so that the tail of a longer earlier
    // text disappears. The text must not exceed width, or the blank count would be negative. An
    // empty text also brings the cursor back to fieldStart, which Escape relies on.
    void redraw() {
        if (text.empty()) cursor = fieldStart;
        print(fieldStart, text + std::string(width - length(), ' '));
    }
};

// Position of the first blank at 1-based positions from..to, or 0.
int findBlank(const std::string& text, int from, int to) {
    for (int k = from; k <= to; ++k) {
        if (text[k - 1] == ' ') return k;
    }
    return 0;
}

// Uses the same 1-based positions as findBlank. The 0 for "no blank" doubles as the offset of the
// field's start, so Ctrl+Left can add the result without a test.
int findBlankLeftwards(const std::string& text, int from) {
    for (int k = from; k >= 1; --k) {
        if (text[k - 1] == ' ') return k;
    }
    return 0;
}

bool typeCharacter(Field& f, char c) {
    // Once width characters are in and the cursor is behind them, it stands at fieldEnd + 1 and
    // this test refuses the key. Appending therefore needs no length check of its own.
    if (f.cursor < f.fieldStart || f.cursor > f.fieldEnd) return false;
    const int p = f.position();
    if (f.afterText()) {
        f.text += c;
        f.print(f.cursor, std::string(1, c));
        ++f.cursor;
    } else if (!f.insertMode) {
        f.text[p] = c;
        f.print(f.cursor, std::string(1, c));
        ++f.cursor;
    } else {
        // Inserting lengthens the text with the cursor still inside the field, so a full text has
        // to be caught here.
        if (f.length() >= f.width) return false;
        f.text.insert(f.text.begin() + p, c);
        ++f.cursor;
        f.redraw();
    }
    return true;
}

bool extendedCommand(Field& f, int scanCode) {
    const int p = f.position();
    switch (static_cast<KeyCode>(scanCode)) {
    case KeyCode::left:
        if (f.cursor <= f.fieldStart) return false;
        --f.cursor;
        return true;
    case KeyCode::right:
        if (f.afterText()) return false;
        ++f.cursor;
        return true;
    case KeyCode::insert: f.insertMode = !f.insertMode; return true;
    case KeyCode::del:
        if (!f.onCharacter()) return false;
        f.text.erase(p, 1);
        f.redraw();
        return true;
    case KeyCode::home:
        if (f.text.empty()) return false;
        f.cursor = f.fieldStart;
        return true;
    case KeyCode::end:
        if (f.text.empty()) return false;
        f.cursor = f.fieldStart + f.length();
        return true;
    case KeyCode::ctrlLeft: {
        if (f.text.empty() || p < 2) return false;
        // The search starts at p - 1 to skip a blank directly before the cursor. A 1-based blank
        // position is also the 0-based offset of the character after it: in "ab cd" with p = 5 the
        // blank is found at 3 and the cursor lands on "c"; from there the search gives 0, the
        // start of the text.
        f.cursor = f.fieldStart + findBlankLeftwards(f.text, p - 1);
        f.redraw();
        return true;
    }
    case KeyCode::ctrlRight: {
        if (f.afterText()) return false;
        // The last character is left out of the search: a blank there would lead to the end of the
        // text, which is where a result of 0 leads too.
        const int j = findBlank(f.text, p + 1, f.length() - 1);
        f.cursor = f.fieldStart + (j ? j : f.length());
        f.redraw();
        return true;
    }
    default: return false;
    }
}

// Accepted even with the cursor behind the text, where nothing is erased, so Ctrl+D does not buzz
// there.
bool deleteToEnd(Field& f) {
    if (f.onCharacter()) f.text.erase(f.position());
    f.redraw();
    return true;
}

bool controlCommand(Field& f, char code) {
    switch (code) {
    case key::escape:
        f.text.clear();
        f.redraw();
        return true;
    case key::backspace:
        if (f.cursor <= f.fieldStart || f.cursor <= 1) return false;
        f.text.erase(f.position() - 1, 1);
        --f.cursor;
        f.redraw();
        return true;
    case key::ctrlD: return deleteToEnd(f);
    case key::ctrlT: {
        if (f.afterText()) return false;
        const int p = f.position();
        const int j = findBlank(f.text, p + 1, f.length() - 1);
        if (!j) return deleteToEnd(f);
        // Erases up to and including the blank: in "ab cd" with p = 0, j is 3 and three characters
        // go, leaving "cd".
        f.text.erase(p, j - p);
        f.redraw();
        return true;
    }
    default: return false;
    }
}

}  // namespace

EditLineResult editLine(Console& console, int row, int column, int width, int foreground,
                        int background, std::string_view label, std::string& text,
                        const FieldRules& rules) {
    setColours(console, foreground, background);
    const bool editForm = width < 0;
    if (editForm) width = -width;
    const int labelSpace = label.empty() ? 0 : static_cast<int>(label.size()) + 2;
    // Label, gap and field are centred together. A 4-character label and width 20 give labelSpace
    // 6 and column 40 - 13 = 27, so the field covers columns 33 to 52 with its triangles at 32 and
    // 53.
    if (column == 0) column = 40 - (width + labelSpace) / 2;

    Field f{
        console,    row, column + labelSpace, column + labelSpace + width - 1, width, foreground,
        background, {},  column + labelSpace};
    if (!label.empty()) f.print(column, std::string(label));
    f.print(f.fieldStart - 1, kFieldOpen + std::string(width, ' ') + kFieldClose);
    if (editForm) {
        f.text = text.substr(0, width);
        f.print(f.fieldStart, f.text);
        f.cursor = f.fieldStart + f.length();
    }

    for (;;) {
        showCursor(console, row, f.cursor, f.insertMode ? 6 : 1, 7);
        const std::string k = waitKey(console);
        hideCursor(console);
        console.screen.cursorStart = 6;
        console.screen.cursorEnd = 7;

        bool done = false;
        bool accepted;
        if (isExtendedKey(k)) {
            accepted = extendedCommand(f, scanCodeOf(k));
        } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32) {
            accepted = rules.refused.find(k[0]) == std::string_view::npos && typeCharacter(f, k[0]);
        } else if (k.size() == 1) {
            done = k[0] == key::enter;
            accepted = done || controlCommand(f, k[0]);
        } else {
            accepted = false;
        }
        if (done) break;
        if (!accepted) errorBuzz(console);
    }
    text = f.text;
    return {column, width};
}

}  // namespace qm
