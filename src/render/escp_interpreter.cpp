#include "render/escp_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qm {
namespace {

constexpr std::int64_t kPageLength = 11 * kVerticalUnitsPerInch;  // the default form length
constexpr std::int64_t kDefaultLineSpacing = kVerticalUnitsPerInch / 6;
constexpr double kSameX = 1e-9;

enum class CharacterTable { italic, graphics };

// How the print head stands between bytes.
struct HeadState {
    bool expandedOneLine = false;  // SO: ends with the line
    bool expandedOn = false;       // ESC W 1: stays on
    bool condensed = false;
    bool elite = false;
    bool emphasized = false;
    bool doubleStrike = false;
    bool italic = false;
    ScriptMode script = ScriptMode::normal;
    // Bytes 128 to 159 are control codes until ESC 6; the table is code page 437 unless ESC t 0.
    bool upperControlCodes = true;
    CharacterTable table = CharacterTable::graphics;
    std::int64_t lineSpacing = kDefaultLineSpacing;
    double leftMarginInches = 0;
    double x = 0;
    std::int64_t y = 0;
    // Runs of the current line still in the printer's line buffer (not yet ended by CR or LF):
    // ESC @ and CAN throw them away, as the printer does.
    std::size_t bufferedFrom = 0;
    bool lineHasText = false;

    PrintModes modes() const {
        const bool expanded = expandedOneLine || expandedOn;
        const bool bold = emphasized || doubleStrike;
        return PrintModes{expanded, condensed, elite, bold, italic, script};
    }

    // The italic table defines no characters from 128 to 159, so ESC 6 does not reach them.
    bool takesAsControlCode(std::uint8_t b) const {
        return b >= 0x80 && b < 0xA0 && (upperControlCodes || table == CharacterTable::italic);
    }
};

// Commands this preview recognises but does not show, with the number of parameter bytes that
// follow the command letter; they are skipped whole so their parameters never print as text.
int fixedParameterCount(std::uint8_t command) {
    // Laid out by hand: the commands of each parameter count together.
    // clang-format off
    switch (command) {
    case 0x19: case ' ': case '%': case '-': case '/': case 'I': case 'N': case 'Q': case 'R':
    case 'U': case 'a': case 'i': case 'k': case 'p': case 'q': case 'r': case 's':
    case 'w': case 'x': case 'j':
        return 1;
    case '?': case 'e': case 'f': case 'c':
        return 2;
    case ':': case 'X':
        return 3;
    case '#': case '8': case '9': case '<': case '=': case '>': case 'O': case 'g':
        return 0;
    default:
        return -1;
    }
    // clang-format on
}

class Interpreter {
public:
    Interpreter(std::string_view bytes, const EscpOptions& options)
        : bytes_(bytes), options_(options) {}

    PrintedStream run() {
        while (pos_ < bytes_.size()) {
            step();
        }
        result_.endY = head_.y;
        return std::move(result_);
    }

private:
    std::string_view bytes_;
    EscpOptions options_;
    std::size_t pos_ = 0;
    HeadState head_;
    PrintedStream result_;

    std::int64_t verticalUnitsPerDot() const {
        // 1/216 inch on 9-pin printers, 1/180 inch on 24-pin printers.
        return options_.pins == PrinterPins::nine ? kVerticalUnitsPerInch / 216
                                                  : kVerticalUnitsPerInch / 180;
    }

    // Takes n parameter bytes; false (and the rest counted) when the stream ends first.
    bool takeParameters(std::size_t n, std::size_t commandStart) {
        if (bytes_.size() - pos_ < n) {
            skipToEnd(commandStart);
            return false;
        }
        pos_ += n;
        return true;
    }

    void skipToEnd(std::size_t commandStart) {
        result_.unknownBytes += static_cast<std::int64_t>(bytes_.size() - commandStart);
        result_.truncatedCommand = true;
        pos_ = bytes_.size();
    }

    void countUnknown(std::size_t commandStart) {
        result_.unknownBytes += static_cast<std::int64_t>(pos_ - commandStart);
    }

    std::uint8_t byteAt(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

    void step() {
        std::uint8_t b = byteAt(pos_++);
        if (head_.takesAsControlCode(b)) {
            result_.upperControlBytes.push_back(UpperControlByte{head_.y, b});
            b &= 0x7F;
        }
        switch (b) {
        case 0x00:
        case 0x07:
        case 0x11:
        case 0x13: break;  // NUL, bell, select and deselect change nothing on paper
        case 0x08: backspace(); break;
        case 0x09: horizontalTab(); break;
        case 0x0A:
        case 0x0B: lineFeed(head_.lineSpacing); break;  // VT with no tabs set is LF
        case 0x0C: formFeed(); break;
        case 0x0D: carriageReturn(); break;
        case 0x0E: head_.expandedOneLine = true; break;
        case 0x0F: head_.condensed = true; break;
        case 0x12: head_.condensed = false; break;
        case 0x14: head_.expandedOneLine = false; break;
        case 0x18: cancelLineBuffer(); break;
        case 0x1B: escape(pos_ - 1); break;
        default:
            if (b < 0x20 || b == 0x7F || (b == 0xFF && head_.table == CharacterTable::italic)) {
                result_.unknownBytes += 1;
            } else {
                printCharacter(b);
            }
        }
    }

    void escape(std::size_t start) {
        if (pos_ >= bytes_.size()) {
            skipToEnd(start);
            return;
        }
        std::uint8_t c = byteAt(pos_++);
        switch (c) {
        case 0x0E: head_.expandedOneLine = true; return;
        case 0x0F: head_.condensed = true; return;
        case '0': head_.lineSpacing = kVerticalUnitsPerInch / 8; return;
        case '1': head_.lineSpacing = 7 * kVerticalUnitsPerInch / 72; return;
        case '2': head_.lineSpacing = kDefaultLineSpacing; return;
        case 'E': head_.emphasized = true; return;
        case 'F': head_.emphasized = false; return;
        case 'G': head_.doubleStrike = true; return;
        case 'H': head_.doubleStrike = false; return;
        case 'M': head_.elite = true; return;
        case 'P': head_.elite = false; return;
        case 'T': head_.script = ScriptMode::normal; return;
        case '4': head_.italic = true; return;
        case '5': head_.italic = false; return;
        case '6': head_.upperControlCodes = false; return;
        case '7': head_.upperControlCodes = true; return;
        case '@': reset(); return;
        default: break;
        }
        if (c == '3' || c == 'A' || c == 'J' || c == 'S' || c == 'W' || c == 'l' || c == '!' ||
            c == 't') {
            if (!takeParameters(1, start)) {
                return;
            }
            oneParameterCommand(c, byteAt(pos_ - 1));
            return;
        }
        if (c == '$' || c == '\\') {
            if (!takeParameters(2, start)) {
                return;
            }
            int n = byteAt(pos_ - 2) + 256 * byteAt(pos_ - 1);
            moveHorizontally(c == '$', n);
            return;
        }
        skipUnshownCommand(c, start);
    }

    void oneParameterCommand(std::uint8_t command, std::uint8_t n) {
        switch (command) {
        case '3':
            head_.lineSpacing = n * verticalUnitsPerDot();
            notePinsHint('3', n, 216 / 12, 180 / 12);
            break;
        case 'A':
            // n/72 inch on 9-pin printers, n/60 inch on 24-pin printers
            head_.lineSpacing = options_.pins == PrinterPins::nine ? n * kVerticalUnitsPerInch / 72
                                                                   : n * kVerticalUnitsPerInch / 60;
            notePinsHint('A', n, 72 / 12, 60 / 12);
            break;
        case 't':
            if (n == 0 || n == '0') {
                head_.table = CharacterTable::italic;
            } else if (n <= 3 || (n >= '1' && n <= '3')) {
                // 1 and 3 are code page 437; the user-defined table 2 is drawn from it too.
                head_.table = CharacterTable::graphics;
            }
            break;
        case 'J':  // a paper feed that keeps the horizontal position
            head_.y += n * verticalUnitsPerDot();
            head_.expandedOneLine = false;
            head_.lineHasText = false;
            head_.bufferedFrom = bufferedRunsStart();
            break;
        case 'S':
            if (n == 0 || n == '0') {
                head_.script = ScriptMode::superscript;
            } else if (n == 1 || n == '1') {
                head_.script = ScriptMode::subscript;
            }
            break;
        case 'W':
            if (n == 0 || n == '0') {
                head_.expandedOn = false;
            } else if (n == 1 || n == '1') {
                head_.expandedOn = true;
            }
            break;
        case 'l': setLeftMargin(n); break;
        case '!':
            head_.elite = (n & 0x01) != 0;
            head_.condensed = (n & 0x04) != 0;
            head_.emphasized = (n & 0x08) != 0;
            head_.doubleStrike = (n & 0x10) != 0;
            head_.expandedOn = (n & 0x20) != 0;
            head_.italic = (n & 0x40) != 0;
            break;
        default: break;
        }
    }

    // A spacing of a whole number of twelfths of an inch on one kind of printer only tells which
    // printer the stream was made for.
    void notePinsHint(char command, int n, int nineTwelfth, int twentyFourTwelfth) {
        bool nine = n % nineTwelfth == 0;
        bool twentyFour = n % twentyFourTwelfth == 0;
        if (!result_.pinsHint && nine != twentyFour) {
            result_.pinsHint =
                LineSpacingHint{nine ? PrinterPins::nine : PrinterPins::twentyFour, command, n};
        }
    }

    // ESC $ (from the left margin) and ESC \ (from here) in 1/60 inch steps (ESC \ is signed).
    void moveHorizontally(bool absolute, int n) {
        double target = absolute ? head_.leftMarginInches + n / 60.0
                                 : head_.x + static_cast<std::int16_t>(n) / 120.0;
        if (target >= head_.leftMarginInches && target <= options_.paperWidthInches) {
            head_.x = target;
        }
    }

    void skipUnshownCommand(std::uint8_t c, std::size_t start) {
        int fixed = fixedParameterCount(c);
        if (fixed >= 0) {
            if (takeParameters(static_cast<std::size_t>(fixed), start)) {
                countUnknown(start);
            }
            return;
        }
        switch (c) {
        case 'C':  // page length in lines, or ESC C NUL n in inches
            if (!takeParameters(1, start)) {
                return;
            }
            if (byteAt(pos_ - 1) == 0 && !takeParameters(1, start)) {
                return;
            }
            break;
        case 'B':
        case 'D':
        case 'b':  // tab lists ended by NUL
            if (c == 'b' && !takeParameters(1, start)) {
                return;
            }
            while (pos_ < bytes_.size() && byteAt(pos_) != 0) {
                ++pos_;
            }
            if (!takeParameters(1, start)) {
                return;
            }
            break;
        case 'K':
        case 'L':
        case 'Y':
        case 'Z': skipBitImage(start, 1, c); return;
        case '*': skipBitImage(start, 0, c); return;
        case '^': skipBitImage(start, 2, c); return;
        case '(': {
            if (!takeParameters(3, start)) {
                return;
            }
            std::size_t n = byteAt(pos_ - 2) + 256u * byteAt(pos_ - 1);
            if (!takeParameters(n, start)) {
                return;
            }
            break;
        }
        case '&': skipUserCharacters(start); return;
        default: break;  // an unknown command: the ESC and its letter are skipped
        }
        countUnknown(start);
    }

    // Graphics are not drawn; the data is skipped and the head moves on as it would.
    void skipBitImage(std::size_t start, int bytesPerColumn, std::uint8_t command) {
        int mode = 0;
        if (command == '*' || command == '^') {
            if (!takeParameters(1, start)) {
                return;
            }
            mode = byteAt(pos_ - 1);
        }
        if (!takeParameters(2, start)) {
            return;
        }
        std::size_t columns = byteAt(pos_ - 2) + 256u * byteAt(pos_ - 1);
        if (command == '*') {
            bytesPerColumn = mode >= 32 ? 3 : 1;
        }
        if (!takeParameters(columns * static_cast<std::size_t>(bytesPerColumn), start)) {
            return;
        }
        double dotsPerInch = command == 'K' ? 60 : command == 'Z' ? 240 : 120;
        head_.x = std::min(head_.x + static_cast<double>(columns) / dotsPerInch,
                           options_.paperWidthInches);
        countUnknown(start);
    }

    // ESC & NUL n m, then one definition per character from n to m.
    void skipUserCharacters(std::size_t start) {
        if (!takeParameters(3, start)) {
            return;
        }
        int first = byteAt(pos_ - 2);
        int last = byteAt(pos_ - 1);
        for (int code = first; code <= last; ++code) {
            if (options_.pins == PrinterPins::nine) {
                if (!takeParameters(12, start)) {
                    return;
                }
            } else {
                if (!takeParameters(3, start)) {
                    return;
                }
                if (!takeParameters(std::size_t{3} * byteAt(pos_ - 2), start)) {
                    return;
                }
            }
        }
        countUnknown(start);
    }

    void setLeftMargin(std::uint8_t columns) {
        double margin = columns * cellWidthInches(head_.modes());
        // The printer refuses a margin that leaves less than two columns on the line.
        if (margin + 2 * cellWidthInches(head_.modes()) > options_.paperWidthInches) {
            return;
        }
        head_.leftMarginInches = margin;
        if (!head_.lineHasText) {
            head_.x = margin;
        }
    }

    void reset() {
        cancelLineBuffer();
        std::int64_t y = head_.y;
        head_ = HeadState{};
        head_.y = y;
        head_.bufferedFrom = bufferedRunsStart();
    }

    std::size_t bufferedRunsStart() const {
        if (!result_.lines.empty() && result_.lines.back().y == head_.y) {
            return result_.lines.back().runs.size();
        }
        return 0;
    }

    void cancelLineBuffer() {
        if (!result_.lines.empty() && result_.lines.back().y == head_.y) {
            auto& runs = result_.lines.back().runs;
            runs.resize(std::min(runs.size(), head_.bufferedFrom));
            if (runs.empty()) {
                result_.lines.pop_back();
            }
        }
        head_.x = head_.leftMarginInches;
        head_.lineHasText = false;
    }

    // The line buffer is printed: CR, LF and every other paper move end it.
    void endBufferedLine() {
        head_.x = head_.leftMarginInches;
        head_.expandedOneLine = false;
        head_.lineHasText = false;
        head_.bufferedFrom = bufferedRunsStart();
    }

    void carriageReturn() { endBufferedLine(); }

    void lineFeed(std::int64_t distance) {
        head_.y += distance;
        endBufferedLine();
    }

    void formFeed() {
        head_.y = (head_.y / kPageLength + 1) * kPageLength;
        endBufferedLine();
    }

    void backspace() {
        head_.x = std::max(head_.leftMarginInches, head_.x - cellWidthInches(head_.modes()));
    }

    void horizontalTab() {
        double stop = 8 * cellWidthInches(head_.modes());
        double column = std::floor((head_.x - head_.leftMarginInches) / stop + kSameX) + 1;
        double target = head_.leftMarginInches + column * stop;
        if (target <= options_.paperWidthInches) {
            head_.x = target;
        }
    }

    void printCharacter(std::uint8_t code) {
        PrintModes modes = head_.modes();
        if (code >= 0x80 && head_.table == CharacterTable::italic) {
            code &= 0x7F;  // the upper half of the italic table is the lower half in italics
            modes.italic = true;
        }
        double width = cellWidthInches(modes);
        // A full line is printed and the paper moves on, as when the line buffer fills up.
        if (head_.x + width > options_.paperWidthInches + kSameX &&
            head_.x > head_.leftMarginInches + kSameX) {
            lineFeed(head_.lineSpacing);
            modes.expanded = head_.expandedOn;  // SO ends with the line
            width = cellWidthInches(modes);
        }
        GlyphRun& run = runFor(modes, width);
        run.text.push_back(static_cast<char>(code));
        head_.x += width;
        head_.lineHasText = true;
    }

    GlyphRun& runFor(const PrintModes& modes, double width) {
        if (result_.lines.empty() || result_.lines.back().y != head_.y) {
            result_.lines.push_back(PrintedLine{head_.y, {}});
            head_.bufferedFrom = 0;
        }
        auto& runs = result_.lines.back().runs;
        if (runs.size() > head_.bufferedFrom) {
            GlyphRun& last = runs.back();
            double end =
                last.xInches + last.cellWidthInches * static_cast<double>(last.text.size());
            if (last.modes == modes && last.cellWidthInches == width &&
                std::abs(end - head_.x) < kSameX) {
                return last;
            }
        }
        runs.push_back(GlyphRun{head_.x, width, modes, {}});
        return runs.back();
    }
};

}  // namespace

double cellWidthInches(const PrintModes& modes) {
    double width = modes.elite ? 1.0 / 12.0 : 1.0 / 10.0;
    if (modes.condensed) {
        width = modes.elite ? 1.0 / 20.0 : 1.0 / 17.1;
    }
    return modes.expanded ? 2 * width : width;
}

PrintedStream interpretEscp(std::string_view bytes, const EscpOptions& options) {
    return Interpreter(bytes, options).run();
}

std::string_view controlCodeEffect(std::uint8_t code) {
    switch (code) {
    case 0x08: return "backspace";
    case 0x09: return "tab";
    case 0x0A: return "line feed";
    case 0x0B: return "vertical tab";
    case 0x0C: return "form feed";
    case 0x0D: return "carriage return";
    case 0x0E: return "double width";
    case 0x0F: return "condensed";
    case 0x12: return "condensed off";
    case 0x14: return "double width off";
    case 0x18: return "cancel line";
    case 0x1B: return "ESC, the start of a command";
    default: return "prints nothing";
    }
}

}  // namespace qm
