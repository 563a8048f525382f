#pragma once
// Reads an ESC/P printer stream the way a 9-pin (or 24-pin) Epson printer does and returns what
// lands on the paper: runs of characters with their position, pitch and print modes. Nothing here
// knows how the runs are drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Vertical positions are counted in 1/1080 inch, a unit that holds 1/216 (9-pin line spacing),
// 1/180 (24-pin), 1/72 and 1/6 inch exactly, so label boundaries never drift.
inline constexpr std::int64_t kVerticalUnitsPerInch = 1080;

enum class PrinterPins { nine, twentyFour };

enum class ScriptMode { normal, superscript, subscript };

struct PrintModes {
    bool expanded = false;   // double width (SO for one line, or ESC W 1)
    bool condensed = false;  // SI: 17.1 cpi from pica, 20 cpi from elite
    bool elite = false;      // ESC M: 12 cpi
    bool bold = false;       // ESC E emphasized or ESC G double strike
    bool italic = false;     // ESC 4, or a character from the upper half of the italic table
    ScriptMode script = ScriptMode::normal;

    bool operator==(const PrintModes&) const = default;
};

// Characters printed side by side with the same modes; text holds the printer's character codes
// (code page 437), each advancing cellWidthInches.
struct GlyphRun {
    double xInches = 0;
    double cellWidthInches = 0;
    PrintModes modes;
    std::string text;
};

// Everything printed at one vertical position of the print head.
struct PrintedLine {
    std::int64_t y = 0;  // top of the line, in kVerticalUnitsPerInch units from the first line
    std::vector<GlyphRun> runs;
};

// A byte from 128 to 159 that the printer took as the control code of its low seven bits:
// Epson printers do so until ESC 6, again after ESC 7 or ESC @, and always in the italic table.
struct UpperControlByte {
    std::int64_t y = 0;  // where the print head stood when the byte came
    std::uint8_t byte = 0;
};

// The first line spacing command whose value is a whole number of twelfths of an inch on one
// kind of printer only (ESC 3 18 on a 9-pin printer, ESC 3 15 on a 24-pin one).
struct LineSpacingHint {
    PrinterPins pins = PrinterPins::nine;
    char command = '3';  // ESC 3 n (n/216 or n/180 inch) or ESC A n (n/72 or n/60 inch)
    int value = 0;
};

struct PrintedStream {
    std::vector<PrintedLine> lines;  // in paper order, each y once
    std::int64_t endY = 0;           // print head position after the last byte
    std::int64_t unknownBytes = 0;   // bytes skipped as commands this interpreter does not know
    bool truncatedCommand = false;   // the stream ends inside an escape sequence
    std::vector<UpperControlByte> upperControlBytes;  // in stream order
    std::optional<LineSpacingHint> pinsHint;
};

struct EscpOptions {
    PrinterPins pins = PrinterPins::nine;
    double paperWidthInches = 8.0;  // a narrow-carriage printer wraps lines longer than this
};

PrintedStream interpretEscp(std::string_view bytes, const EscpOptions& options = {});

// What a control code (0 to 31) does on the paper, as a warning names it ("line feed").
std::string_view controlCodeEffect(std::uint8_t code);

// The width of one character cell for the given modes.
double cellWidthInches(const PrintModes& modes);

}  // namespace qm
