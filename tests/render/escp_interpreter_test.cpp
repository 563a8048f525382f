/*
 * Feeds ESC/P byte streams to interpretEscp and compares the lines, runs and positions it returns
 * with what should land on the paper. Most cases sit in one table, where describe() flattens the
 * result to text so that a row can state position, cell width, modes and characters together. The
 * separate tests cover what that text leaves out: pin counts, the hint drawn from line spacing,
 * the listed upper control bytes, wrapping, page feeds and the end position. A last test checks
 * ordering and bounds on random streams.
 */
#include "render/escp_interpreter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace qm {
namespace {

using namespace std::string_literals;

// 90 units, the feed that ESC 3 18 sets on a 9-pin printer.
constexpr std::int64_t kLine12 = kVerticalUnitsPerInch / 12;  // 1/12 inch
constexpr double kPica = 0.1;
// Shows as 58 in the table. Doubled it shows as 117, not 116, because describe() rounds after the
// doubling.
constexpr double kCondensed = 1 / 17.1;

// The letters come in a fixed order, whatever order the stream set the modes in: condensed and
// then expanded still reads "WC". Expected strings have to follow this order.
std::string modesText(const PrintModes& m) {
    std::string s;
    s += m.expanded ? "W" : "";
    s += m.condensed ? "C" : "";
    s += m.elite ? "12" : "";
    s += m.bold ? "B" : "";
    s += m.italic ? "I" : "";
    s += m.script == ScriptMode::subscript ? "v" : m.script == ScriptMode::superscript ? "^" : "";
    return s.empty() ? "-" : s;
}

// The printed stream as one line of text per run: "y x width modes |text|", positions in
// 1/1080 inch and thousandths of an inch, so a table can state what lands on the paper.
std::string describe(const PrintedStream& printed) {
    std::ostringstream out;
    // A line appears only through its runs, so a blank line shows just as a larger y on the next
    // one.
    for (const PrintedLine& line : printed.lines) {
        for (const GlyphRun& run : line.runs) {
            out << line.y << " " << std::lround(run.xInches * 1000) << " "
                << std::lround(run.cellWidthInches * 1000) << " " << modesText(run.modes) << " |"
                << run.text << "|\n";
        }
    }
    return out.str();
}

struct ModeCase {
    const char* name;
    std::string bytes;
    std::string printed;
    // Rows that leave this out still demand that no byte was counted as unknown.
    std::int64_t unknown = 0;
};

class EscpModes : public testing::TestWithParam<ModeCase> {};

TEST_P(EscpModes, PrintsWhatAnEpsonPrinterPrints) {
    const ModeCase& c = GetParam();
    PrintedStream printed = interpretEscp(c.bytes);
    EXPECT_EQ(describe(printed), c.printed);
    EXPECT_EQ(printed.unknownBytes, c.unknown);
}

// A std::string, so that + can join literals to it. A hex escape swallows every hex digit after
// it, which is why the table splits "\x0e" "AB". Rows with a zero byte need the s suffix, or the
// text would end at that byte.
const std::string ESC = "\x1b";

// Positions can be worked out from the bytes. ESC 3 18 feeds 18/216 inch, 90 units, so one line
// end puts B at 90 and two more put C at 270. In the bit image row the count 3 covers "ABC"; these
// 3 bytes, the 2 count bytes and ESC K make 7 unknown bytes, and D starts 50 thousandths in, 3
// columns of 1/60 inch. Master select 24h is 20h for expanded plus 04h for condensed. In the
// italic table C1h loses its top bit and prints as an italic A. Names become test names, so they
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, EscpModes,
    testing::Values(
        ModeCase{"PicaAtSixLinesPerInch", "AB\r\nC", "0 0 100 - |AB|\n180 0 100 - |C|\n"},
        ModeCase{"CarriageReturnOverprints", "AB\rC", "0 0 100 - |AB|\n0 0 100 - |C|\n"},
        ModeCase{"LineFeedAlsoReturnsTheCarriage", "AB\nC", "0 0 100 - |AB|\n180 0 100 - |C|\n"},
        ModeCase{"LineSpacingIn216ths", ESC + "3\x12" + "A\r\nB\r\n\r\nC",
                 "0 0 100 - |A|\n90 0 100 - |B|\n270 0 100 - |C|\n"},
        ModeCase{"ExpandedForOneLineEndsAtLineFeed", "\x0e" "AB\r\nC",
                 "0 0 200 W |AB|\n180 0 100 - |C|\n"},
        ModeCase{"ExpandedEndsAtDc4", "\x0e" "A\x14" "B",
                 "0 0 200 W |A|\n0 200 100 - |B|\n"},
        ModeCase{"CondensedUntilDc2", "\x0f" "AB\x12" "C", "0 0 58 C |AB|\n0 117 100 - |C|\n"},
        ModeCase{"CondensedExpanded", "\x0f\x0e" "A", "0 0 117 WC |A|\n"},
        ModeCase{"LeftMarginInCondensedColumns", "\x0f" + ESC + "l\x01" + "A\r\nB",
                 "0 58 58 C |A|\n180 58 58 C |B|\n"},
        ModeCase{"BoldIsEmphasizedOrDoubleStrike",
                 ESC + "EA" + ESC + "FB" + ESC + "GC" + ESC + "HD",
                 "0 0 100 B |A|\n0 100 100 - |B|\n0 200 100 B |C|\n0 300 100 - |D|\n"},
        ModeCase{"SubscriptAndSuperscript", ESC + "S\x01" "A" + ESC + "S0B" + ESC + "TC",
                 "0 0 100 v |A|\n0 100 100 ^ |B|\n0 200 100 - |C|\n"},
        ModeCase{"ResetRestoresModesAndSpacing",
                 ESC + "3\x12\x0f" + ESC + "E" + "A\r\n" + ESC + "@" + "B\r\nC",
                 "0 0 58 CB |A|\n90 0 100 - |B|\n270 0 100 - |C|\n"},
        ModeCase{"ResetDropsTheUnendedLine", "AB\r\nCD" + ESC + "@" + "E",
                 "0 0 100 - |AB|\n180 0 100 - |E|\n"},
        ModeCase{"EliteAndMasterSelect", ESC + "MA" + ESC + "PB" + ESC + "!\x24" + "C",
                 "0 0 83 12 |A|\n0 83 100 - |B|\n0 183 117 WC |C|\n"},
        ModeCase{"CodePage437CharactersPrint", "\xc9\xcd\xbb", "0 0 100 - |\xc9\xcd\xbb|\n"},
        ModeCase{"UnknownCommandIsSkippedWithItsLetter", "A" + ESC + "zB", "0 0 100 - |AB|\n",
                 2},
        ModeCase{"UnshownCommandSkipsItsParameter", "A" + ESC + "-\x01" "B",
                 "0 0 100 - |AB|\n", 3},
        ModeCase{"BitImageDataIsNotText", ESC + "K\x03\x00" "ABCD"s, "0 50 100 - |D|\n", 7},
        ModeCase{"UnknownControlCodes", "A\x01\x7f" "B", "0 0 100 - |AB|\n", 2},
        ModeCase{"TruncatedEscapeAtTheEnd", "AB" + ESC, "0 0 100 - |AB|\n", 1},
        ModeCase{"TruncatedParameterAtTheEnd", "AB" + ESC + "3", "0 0 100 - |AB|\n", 2},
        ModeCase{"TruncatedBitImage", ESC + "K\x10\x00" "AB"s, "", 6},
        ModeCase{"ItalicOnAndOff", ESC + "4A" + ESC + "5B" + ESC + "!\x40" "C",
                 "0 0 100 I |A|\n0 100 100 - |B|\n0 200 100 I |C|\n"},
        // Bytes 128 to 159 are the control codes of their low seven bits until ESC 6.
        ModeCase{"UpperByteIsALineFeed", "X\x8aY", "0 0 100 - |X|\n180 0 100 - |Y|\n"},
        ModeCase{"UpperByteTurnsOnDoubleWidth", "X\x8eY\r\nZ",
                 "0 0 100 - |X|\n0 100 200 W |Y|\n180 0 100 - |Z|\n"},
        ModeCase{"UpperByteStartsACommand", "X\x9b" "EY", "0 0 100 - |X|\n0 100 100 B |Y|\n"},
        ModeCase{"UpperByteThePrinterIgnores", "X\x81Y", "0 0 100 - |XY|\n", 1},
        ModeCase{"EscSixPrintsUpperBytes", ESC + "6X\x8aY", "0 0 100 - |X\x8aY|\n"},
        ModeCase{"EscSevenMakesThemCodesAgain", ESC + "6\x8a" + ESC + "7\x8aY",
                 "0 0 100 - |\x8a|\n180 0 100 - |Y|\n"},
        ModeCase{"ResetMakesThemCodesAgain", ESC + "6" + ESC + "@\x8aY", "180 0 100 - |Y|\n"},
        ModeCase{"ItalicTableKeepsThemCodes", ESC + "6" + ESC + "t\x00\x8a" "Y"s,
                 "180 0 100 - |Y|\n"},
        ModeCase{"ItalicTableUpperHalfIsItalicAscii", ESC + "t0\xc1\xe9" + ESC + "t1\xc1",
                 "0 0 100 I |Ai|\n0 200 100 - |\xc1|\n"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(EscpInterpreter, TwentyFourPinLineSpacingIsIn180ths) {
    std::string bytes = ESC + "3\x0f" + "A\r\nB";
    EscpOptions options;
    // One step is now 1080 / 180 = 6 units, so 15 steps make 90. The default takes 1080 / 216 = 5
    // units and reaches only 75.
    options.pins = PrinterPins::twentyFour;
    PrintedStream printed = interpretEscp(bytes, options);
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[1].y, kLine12);  // 15/180 inch
    EXPECT_EQ(interpretEscp(bytes).lines[1].y, 15 * 5);  // 15/216 inch on a 9-pin printer
}

TEST(EscpInterpreter, UpperControlBytesAreListedWhereTheyAct) {
    // 8Ah acts on the line at 0 and feeds to 90, and the CR LF after B feeds to 180, where 8Eh
    // acts. The last 8Ah follows ESC 6, so it is a character and is not listed.
    PrintedStream printed = interpretEscp(ESC + "3\x12" + "A\x8a" "B\r\nC\x8e" + ESC + "6\x8a");
    ASSERT_EQ(printed.upperControlBytes.size(), 2u);
    EXPECT_EQ(printed.upperControlBytes[0].y, 0);
    EXPECT_EQ(printed.upperControlBytes[0].byte, 0x8a);
    EXPECT_EQ(printed.upperControlBytes[1].y, 2 * kLine12);
    EXPECT_EQ(printed.upperControlBytes[1].byte, 0x8e);
    EXPECT_EQ(controlCodeEffect(0x8a & 0x7f), "line feed");
    EXPECT_EQ(controlCodeEffect(0x8e & 0x7f), "double width");
    EXPECT_EQ(controlCodeEffect(0x81 & 0x7f), "prints nothing");
}

// The first spacing that is a whole number of twelfths of an inch on one printer kind only.
TEST(EscpInterpreter, LineSpacingTellsNineFromTwentyFourPins) {
    struct Case {
        std::string bytes;
        std::optional<PrinterPins> pins;
        int value;
    };
    // ESC 3 counts 1/216 inch on 9 pins and 1/180 on 24; ESC A counts 1/72 and 1/60. So 36 is 2/12
    // inch on 9 pins but 1/5 on 24, which settles it, while 90 is 5/12 or 6/12 and leaves it open
    // for the next command. Once settled, a later spacing does not change the hint.
    const std::vector<Case> cases = {
        {ESC + "3\x12", PrinterPins::nine, 18},
        {ESC + "3\x0f", PrinterPins::twentyFour, 15},
        {ESC + "3\x24", PrinterPins::nine, 36},
        {ESC + "3\x5a" + ESC + "3\x0f", PrinterPins::twentyFour, 15},  // 90 is both
        {ESC + "3\x07" + ESC + "A\x06", PrinterPins::nine, 6},          // 7 is neither
        {ESC + "A\x05", PrinterPins::twentyFour, 5},
        {ESC + "3\x12" + ESC + "3\x0f", PrinterPins::nine, 18},
        {"AB\r\n", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        PrintedStream printed = interpretEscp(c.bytes);
        // Has to stop the test on a mismatch, since the hint is dereferenced below.
        ASSERT_EQ(printed.pinsHint.has_value(), c.pins.has_value());
        if (c.pins) {
            EXPECT_EQ(printed.pinsHint->pins, *c.pins);
            EXPECT_EQ(printed.pinsHint->value, c.value);
        }
    }
}

TEST(EscpInterpreter, WidthsFollowThePitch) {
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{}), kPica);
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.expanded = true}), 2 * kPica);
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.condensed = true}), kCondensed);
    // Designated initialisers must keep the order in which PrintModes declares its fields.
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.expanded = true, .condensed = true}),
                     2 * kCondensed);
}

TEST(EscpInterpreter, LongLinesWrapAtTheCarriageWidth) {
    // 80 pica cells fill 8 inches; the other 5 characters go one default line feed down, 1/6 inch
    // or 180 units.
    PrintedStream printed = interpretEscp(std::string(85, 'X'));
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[0].runs[0].text.size(), 80u);
    EXPECT_EQ(printed.lines[1].runs[0].text.size(), 5u);
    EXPECT_EQ(printed.lines[1].y, 180);
}

TEST(EscpInterpreter, FormFeedGoesToTheNextPage) {
    PrintedStream printed = interpretEscp("A\x0c" "B");
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[1].y, 11 * kVerticalUnitsPerInch);
}

TEST(EscpInterpreter, EndPositionCountsEveryLineEnd) {
    PrintedStream printed = interpretEscp(ESC + "3\x12" + std::string("A\r\n\r\n\r\n"));
    // Only the first line holds a glyph, so the end position cannot be taken from the last printed
    // line.
    EXPECT_EQ(printed.endY, 3 * kLine12);
}

// Random bytes, with escape bytes made common, never break the interpreter's promises.
TEST(EscpInterpreter, RandomStreamsKeepTheLinesInPaperOrder) {
    // A fixed seed repeats the same streams on every run, so a failure can be reproduced.
    std::mt19937 random(4711);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(1 + random() % 2000, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 4 == 0 ? 0x1b : random() % 256);
        }
        PrintedStream printed = interpretEscp(bytes);
        // Below zero, so that a first line at y 0 passes the strict comparison.
        std::int64_t lastY = -1;
        for (const PrintedLine& line : printed.lines) {
            // Strictly greater: text overprinted after a carriage return has to join the line
            // already at that y, not open a second one.
            EXPECT_GT(line.y, lastY);
            lastY = line.y;
            EXPECT_FALSE(line.runs.empty());
            for (const GlyphRun& run : line.runs) {
                EXPECT_GT(run.cellWidthInches, 0);
                EXPECT_GE(run.xInches, 0);
                // The small allowance absorbs rounding in sums of cell widths such as 1/17.1,
                // which have no exact binary form.
                EXPECT_LE(run.xInches, 8.0 + 1e-9);
                EXPECT_FALSE(run.text.empty());
            }
        }
        EXPECT_GE(printed.endY, lastY);
        // Holds as long as no byte is counted twice, for instance as part of a skipped command and
        // again by itself.
        EXPECT_LE(printed.unknownBytes, static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace
}  // namespace qm
