#include "render/escp_interpreter.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace qm {
namespace {

using namespace std::string_literals;

constexpr std::int64_t kLine12 = kVerticalUnitsPerInch / 12;  // 1/12 inch
constexpr double kPica = 0.1;
constexpr double kCondensed = 1 / 17.1;

std::string modesText(const PrintModes& m) {
    std::string s;
    s += m.expanded ? "W" : "";
    s += m.condensed ? "C" : "";
    s += m.elite ? "12" : "";
    s += m.bold ? "B" : "";
    s += m.script == ScriptMode::subscript ? "v" : m.script == ScriptMode::superscript ? "^" : "";
    return s.empty() ? "-" : s;
}

// The printed stream as one line of text per run: "y x width modes |text|", positions in
// 1/1080 inch and thousandths of an inch, so a table can state what lands on the paper.
std::string describe(const PrintedStream& printed) {
    std::ostringstream out;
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
    std::int64_t unknown = 0;
};

class EscpModes : public testing::TestWithParam<ModeCase> {};

TEST_P(EscpModes, PrintsWhatAnEpsonPrinterPrints) {
    const ModeCase& c = GetParam();
    PrintedStream printed = interpretEscp(c.bytes);
    EXPECT_EQ(describe(printed), c.printed);
    EXPECT_EQ(printed.unknownBytes, c.unknown);
}

const std::string ESC = "\x1b";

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
        ModeCase{"TruncatedBitImage", ESC + "K\x10\x00" "AB"s, "", 6}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(EscpInterpreter, TwentyFourPinLineSpacingIsIn180ths) {
    std::string bytes = ESC + "3\x0f" + "A\r\nB";
    EscpOptions options;
    options.pins = PrinterPins::twentyFour;
    PrintedStream printed = interpretEscp(bytes, options);
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[1].y, kLine12);  // 15/180 inch
    EXPECT_EQ(interpretEscp(bytes).lines[1].y, 15 * 5);  // 15/216 inch on a 9-pin printer
}

TEST(EscpInterpreter, WidthsFollowThePitch) {
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{}), kPica);
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.expanded = true}), 2 * kPica);
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.condensed = true}), kCondensed);
    EXPECT_DOUBLE_EQ(cellWidthInches(PrintModes{.expanded = true, .condensed = true}),
                     2 * kCondensed);
}

TEST(EscpInterpreter, LongLinesWrapAtTheCarriageWidth) {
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
    EXPECT_EQ(printed.endY, 3 * kLine12);
}

// Random bytes, with escape bytes made common, never break the interpreter's promises.
TEST(EscpInterpreter, RandomStreamsKeepTheLinesInPaperOrder) {
    std::mt19937 random(4711);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(1 + random() % 2000, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 4 == 0 ? 0x1b : random() % 256);
        }
        PrintedStream printed = interpretEscp(bytes);
        std::int64_t lastY = -1;
        for (const PrintedLine& line : printed.lines) {
            EXPECT_GT(line.y, lastY);
            lastY = line.y;
            EXPECT_FALSE(line.runs.empty());
            for (const GlyphRun& run : line.runs) {
                EXPECT_GT(run.cellWidthInches, 0);
                EXPECT_GE(run.xInches, 0);
                EXPECT_LE(run.xInches, 8.0 + 1e-9);
                EXPECT_FALSE(run.text.empty());
            }
        }
        EXPECT_GE(printed.endY, lastY);
        EXPECT_LE(printed.unknownBytes, static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace
}  // namespace qm
