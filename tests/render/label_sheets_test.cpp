/*
 * Checks, without writing a picture, the tables of label sizes and sheets, the placing of labels
 * and calibration rulers on a sheet's page, the parsing of lengths and scales, and the cutting of
 * a printer stream into labels. The geometry tests look a sheet up, pass it to the placement
 * functions and compare the results in inches with figures worked out from the sheet's own fields.
 * The cutting tests take a stream through interpretEscp to a guessed size and to cutIntoLabels,
 * which cuts by the pitch of the size it is given. The tests share no state and need no order.
 */
#include "render/label_sheets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

// Reads in binary, since the streams are printer bytes that must arrive unchanged. A file that
// cannot be opened gives an empty string and no error here; it then shows as a wrong size guess in
// the test that uses it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/render/fixtures/" + name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// At 12 lines to the inch the four pitches are 12, 18, 36 and 24 lines. The numbers on either side
// of 1 to 4 give a null pointer, so a caller with an unchecked number must test the result before
// using it.
TEST(LabelStock, PitchIsTheLabelSetsLinesAtOneTwelfthInch) {
    EXPECT_DOUBLE_EQ(labelSizeInfo(1)->pitchInches(), 1.0);
    EXPECT_DOUBLE_EQ(labelSizeInfo(2)->pitchInches(), 1.5);
    EXPECT_DOUBLE_EQ(labelSizeInfo(3)->pitchInches(), 3.0);
    EXPECT_DOUBLE_EQ(labelSizeInfo(4)->pitchInches(), 2.0);
    EXPECT_EQ(labelSizeInfo(0), nullptr);
    EXPECT_EQ(labelSizeInfo(5), nullptr);
}

TEST(LabelSheets, FoundByNameWithOrWithoutTheMaker) {
    EXPECT_EQ(findLabelSheet("avery-5196")->labelSize, 3);
    // Compares pointers: both spellings must lead to the same table entry, not to two equal ones.
    // The maker may be left out, but its name alone finds nothing.
    EXPECT_EQ(findLabelSheet("5196"), findLabelSheet("Avery 5196"));
    EXPECT_EQ(findLabelSheet("L7664")->labelSize, 3);
    EXPECT_EQ(findLabelSheet("OL725")->labelSize, 2);
    EXPECT_EQ(findLabelSheet("onlinelabels-ol725"), findLabelSheet("ol725"));
    EXPECT_EQ(findLabelSheet("5026")->labelSize, 1);
    EXPECT_EQ(findLabelSheet("6490")->labelSize, 4);
    EXPECT_EQ(findLabelSheet("avery"), nullptr);
    EXPECT_EQ(findLabelSheet(""), nullptr);
    EXPECT_EQ(findLabelSheet("5160"), nullptr);
}

// Every sheet's labels lie on its page, and the pitch never makes labels overlap (beyond the
// half point by which a template rounds).
TEST(LabelSheets, LabelsFitThePage) {
    constexpr double kRounding = 0.5 / 72;
    for (const LabelSheet& sheet : kLabelSheets) {
        SCOPED_TRACE(std::string(sheet.name));
        // The last column starts one pitch fewer than the column count from the first. For
        // avery-5196 that is 0.125 + 2 * 2.75, and with the label's own 2.75 the right edge is at
        // 8.375 inches on a page of 8.5.
        double right = sheet.firstXInches + (sheet.across - 1) * sheet.pitchXInches +
                       sheet.labelWidthInches;
        double bottom = sheet.firstYInches + (sheet.down - 1) * sheet.pitchYInches +
                        sheet.labelHeightInches;
        EXPECT_LE(right, sheet.pageWidthInches);
        EXPECT_LE(bottom, sheet.pageHeightInches);
        EXPECT_GE(sheet.pitchXInches + kRounding, sheet.labelWidthInches);
        EXPECT_GE(sheet.pitchYInches + kRounding, sheet.labelHeightInches);
    }
}

// No ruler of any sheet's calibration page leaves the page, figures and names included: each
// crosses its label's edge with its 0 there and is 10 mm long, centred on the edge where the page
// has room, else moved into the label, so that it reads as far past the edge as the page allows
// (a negative offset at a left or top edge, a positive one at a right or bottom edge).
TEST(LabelSheets, NoCalibrationRulerLeavesThePage) {
    constexpr double kMm = 1 / 25.4;
    for (const LabelSheet& sheet : kLabelSheets) {
        SCOPED_TRACE(std::string(sheet.name));
        const std::vector<CalibrationRuler> rulers = calibrationRulers(sheet, {});
        // Ruler k belongs to label k / 4 and to its edge k % 4. The count is asserted because the
        // loop indexes the labels by it.
        ASSERT_EQ(rulers.size(), 4u * static_cast<std::size_t>(sheet.labelsPerSheet()));
        const std::vector<SheetPlacement> labels = placeOnSheets(sheet.labelsPerSheet(), sheet, 1);
        for (std::size_t k = 0; k < rulers.size(); ++k) {
            const CalibrationRuler& r = rulers[k];
            const SheetPlacement& label = labels[k / 4];
            SCOPED_TRACE("position " + std::to_string(label.position) + ", ruler " +
                         std::to_string(k % 4 + 1));
            const PageBox box = rulerExtent(r);
            EXPECT_GE(box.leftInches, 0);
            EXPECT_GE(box.topInches, 0);
            EXPECT_LE(box.rightInches, sheet.pageWidthInches);
            EXPECT_LE(box.bottomInches, sheet.pageHeightInches);
            EXPECT_EQ(r.highMm - r.lowMm, 2 * kRulerReachMm);
            EXPECT_LE(r.lowMm, 0);
            EXPECT_GE(r.highMm, 0);
            // On its edge: left, right, top, bottom.
            const double edges[] = {label.xInches, label.xInches + sheet.labelWidthInches,
                                    label.yInches, label.yInches + sheet.labelHeightInches};
            EXPECT_NEAR(r.alongX ? r.xInches : r.yInches, edges[k % 4], 1e-9);
            EXPECT_EQ(r.alongX, k % 4 < 2);
            // The room outside the edge, and how far the ruler reads into it.
            const double room = k % 4 == 0   ? edges[0]
                                : k % 4 == 1 ? sheet.pageWidthInches - edges[1]
                                : k % 4 == 2 ? edges[2]
                                             : sheet.pageHeightInches - edges[3];
            const int outside = k % 4 == 0 || k % 4 == 2 ? -r.lowMm : r.highMm;
            if (room >= 10 * kMm) {
                EXPECT_EQ(outside, kRulerReachMm);
            } else {
                EXPECT_LE(outside * kMm, room);
                // Up to 2.5 mm of the room may stay unread. With 1/8 inch, 3.175 mm, the reach
                // must lie between 0.675 and 3.175 mm, and 2 mm does.
                EXPECT_GE(outside * kMm, room - 2.5 * kMm);
            }
        }
    }
    // avery-5196 has 1/8 inch beside its outer columns: those rulers read 2 mm past the edge.
    const std::vector<CalibrationRuler> rulers = calibrationRulers(*findLabelSheet("5196"), {});
    EXPECT_EQ(rulers[0].lowMm, -2);   // label 1, left edge
    EXPECT_EQ(rulers[4].lowMm, -5);   // label 2, left edge
    EXPECT_EQ(rulers[9].highMm, 2);   // label 3, right edge
    EXPECT_FALSE(rulers[9].unitsPastHigh);
}

TEST(LabelSheets, NarrowerLabelsScaleTheStockToFit) {
    // The factor is the sheet label's width over the stock's: 3.4375 / 3.5 is about 0.982. The
    // last three sheets keep the stock at exactly its own size.
    EXPECT_DOUBLE_EQ(fitScale(*findLabelSheet("5026"), *labelSizeInfo(1)), 3.4375 / 3.5);
    EXPECT_DOUBLE_EQ(fitScale(*findLabelSheet("6490"), *labelSizeInfo(4)), 2.6875 / 2.75);
    EXPECT_DOUBLE_EQ(fitScale(*findLabelSheet("5196"), *labelSizeInfo(3)), 1.0);
    EXPECT_DOUBLE_EQ(fitScale(*findLabelSheet("ol725"), *labelSizeInfo(2)), 1.0);
    EXPECT_DOUBLE_EQ(fitScale(*findLabelSheet("l7664"), *labelSizeInfo(3)), 1.0);
}

TEST(LabelSheets, PlacementGoesAcrossThenDownFromTheFirstFreeLabel) {
    const LabelSheet& sheet = *findLabelSheet("5196");
    auto placed = placeOnSheets(11, sheet, 1);
    ASSERT_EQ(placed.size(), 11u);
    EXPECT_DOUBLE_EQ(placed[0].xInches, 0.125);
    EXPECT_DOUBLE_EQ(placed[0].yInches, 0.5);
    EXPECT_DOUBLE_EQ(placed[2].xInches, 0.125 + 2 * 2.75);
    EXPECT_DOUBLE_EQ(placed[3].yInches, 3.5);
    EXPECT_EQ(placed[8].sheet, 0);
    EXPECT_EQ(placed[9].sheet, 1);
    EXPECT_DOUBLE_EQ(placed[9].yInches, 0.5);

    // Position 9 is the third column and third row, 0.125 + 2 * 2.75 across and 0.5 + 2 * 3 down.
    // The second label then opens a new sheet at position 1, and the offset is added there as
    // well.
    auto partly = placeOnSheets(2, sheet, 9, SheetCalibration{0.05, -0.1, 1, 1});
    EXPECT_EQ(partly[0].sheet, 0);
    EXPECT_DOUBLE_EQ(partly[0].xInches, 0.125 + 2 * 2.75 + 0.05);
    EXPECT_DOUBLE_EQ(partly[0].yInches, 6.5 - 0.1);
    EXPECT_EQ(partly[1].sheet, 1);
    EXPECT_DOUBLE_EQ(partly[1].xInches, 0.125 + 0.05);
}

TEST(LabelSheets, LengthsInInchesOrMillimetres) {
    struct Case {
        const char* text;
        bool ok;
        double inches;
    };
    // A bare number is in inches and millimetres are divided by 25.4, so 2.54mm gives 0.1. 1e400
    // is beyond the range of a double and is refused, not taken as infinity.
    for (const Case& c : {Case{"0.25", true, 0.25}, Case{"-0.1", true, -0.1},
                          Case{"+0.1in", true, 0.1}, Case{"2.54mm", true, 0.1},
                          Case{" 1mm", true, 1 / 25.4}, Case{"", false, 0}, Case{"1cm", false, 0},
                          Case{"abc", false, 0}, Case{"1e400", false, 0}}) {
        SCOPED_TRACE(c.text);
        // Starts at a value no case expects, so a parser that reports success without storing a
        // result fails the comparison below.
        double inches = 99;
        EXPECT_EQ(parseLength(c.text, inches), c.ok);
        if (c.ok) {
            EXPECT_NEAR(inches, c.inches, 1e-12);
        }
    }
}

TEST(LabelSheets, ScalesAsFactorsOrPercentages) {
    struct Case {
        const char* text;
        bool ok;
        double factor;
    };
    // A percentage is divided by 100, with blanks allowed around the sign. Zero and negative
    // factors are refused, since a scale has to be positive.
    for (const Case& c : {Case{"1.01", true, 1.01}, Case{"99.5%", true, 0.995},
                          Case{" 100 % ", true, 1.0}, Case{"+1", true, 1.0}, Case{"0", false, 0},
                          Case{"-1", false, 0}, Case{"%", false, 0}, Case{"1x", false, 0}}) {
        SCOPED_TRACE(c.text);
        double factor = 99;
        EXPECT_EQ(parseScale(c.text, factor), c.ok);
        if (c.ok) {
            EXPECT_NEAR(factor, c.factor, 1e-12);
        }
    }
}

struct FixtureCase {
    const char* file;
    int size;
    std::size_t labels;
};

// The parameterised tests run under the suite name Fixtures/LabelCutting, so the plain tests of
// the same name further down form a suite of their own and do not use this class.
class LabelCutting : public testing::TestWithParam<FixtureCase> {};

TEST_P(LabelCutting, OneLabelPerPitchOfStock) {
    const FixtureCase& c = GetParam();
    PrintedStream printed = interpretEscp(fixture(c.file));
    EXPECT_EQ(printed.unknownBytes, 0);
    EXPECT_EQ(guessLabelSize(printed), c.size);
    auto labels = cutIntoLabels(printed, *labelSizeInfo(c.size));
    EXPECT_EQ(labels.size(), c.labels);
    for (const CutLabel& label : labels) {
        EXPECT_FALSE(label.lines.empty());
        for (const PrintedLine& line : label.lines) {
            // Line positions count from the top of their own label, so a line at or beyond the
            // pitch would belong to the next label.
            EXPECT_LT(line.y, pitchUnits(*labelSizeInfo(c.size)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LabelCutting,
                         testing::Values(FixtureCase{"size1_one.prn", 1, 1},
                                         FixtureCase{"size1_two.prn", 1, 2},
                                         FixtureCase{"size2_one.prn", 2, 1},
                                         FixtureCase{"size3_one.prn", 3, 1},
                                         FixtureCase{"size4_one.prn", 4, 1}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // ending is cut at the dot: size1_one.prn becomes size1_one.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(LabelCutting, AnEmptyStreamIsOneBlankLabel) {
    // No bytes still give one label, so a caller has something to draw, but the size guess is 0,
    // which is no valid size; the size must then come from elsewhere.
    auto labels = cutIntoLabels(interpretEscp(""), *labelSizeInfo(2));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(labels[0].lines.empty());
    EXPECT_EQ(guessLabelSize(interpretEscp("")), 0);
}

TEST(LabelCutting, TheSecondLabelStartsOnePitchDown) {
    auto labels = cutIntoLabels(interpretEscp(fixture("size1_two.prn")), *labelSizeInfo(1));
    ASSERT_EQ(labels.size(), 2u);
    // The first label ends with two blank lines after its eight file lines, so the
    // continuation heading stands on the second line of the next label.
    EXPECT_EQ(labels[1].lines.front().y, kVerticalUnitsPerInch / 12);
    EXPECT_EQ(labels[1].lines.front().runs.front().text.substr(0, 6), "Label:");
}

}  // namespace
}  // namespace qm
