#include "labels/label_template.h"

#include <gtest/gtest.h>

#include "labels/label_geometry.h"

namespace qm {
namespace {

TEST(LabelTemplate, FillsTextFields) {
    struct Case {
        std::string pattern;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"\\    \\ Avail", "ABC", "ABC    Avail"},  // filled, characters after it kept
        {"\\  \\", "ABCDEFG", "ABCD"},             // cut to the field
        {"[\\\\]", "XYZ", "[XY]"},                // two backslashes: a field of 2
        {"\\  \\", "", "    "},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTemplate(c.pattern, {c.text}), c.expected);
}

TEST(LabelTemplate, FillsNumericFields) {
    struct Case {
        std::string pattern;
        long long number;
        std::string expected;
    };
    const Case cases[] = {
        {"##,###,###", 1457664, " 1,457,664"},
        {"##,###,###", 0, "         0"},
        {"###", 7, "  7"},
        {"###", 1234, "%1234"},  // too wide: "%" and the whole number
        {"#,###,###", 33554432, "%33,554,432"},
        {"##,###,###", 33554432, "33,554,432"},  // exactly fits
        {"#,###,###", 2147483647, "%2,147,483,647"},
        {"#,###", -12, "  -12"},
        {"###,", 5, "  5,"},  // a comma after the last "#" is a literal
        {"##,##", 1234, "1,234"},  // commas are placed by groups of three, not by the template
    };
    for (const Case& c : cases) EXPECT_EQ(formatTemplate(c.pattern, {c.number}), c.expected);
}

TEST(LabelTemplate, OtherCharactersAreLiteralAndMissingValuesEndTheOutput) {
    EXPECT_EQ(formatTemplate("Files: ###  T", {12}), "Files:  12  T");
    EXPECT_EQ(formatTemplate("a\\b \\x", {}), "a\\b \\x");  // no closing backslash after blanks
    EXPECT_EQ(formatTemplate("Label:\\              \\", {" 2 of 3"}),
              "Label: 2 of 3         ");
    EXPECT_EQ(formatTemplate("A=\\ \\ B=###", {"xyz"}), "A=xyz B=");
}

TEST(LabelTemplate, FileLineTemplatesHaveTheirWidths) {
    // Per-file widths by size (rows) and format (columns); format 4 on sizes 3 and 4 is the
    // first line, followed by the 46 of the comment line.
    const int widths[4][4] = {{31, 20, 15, 61}, {33, 22, 17, 64}, {39, 24, 16, 31},
                              {39, 24, 16, 31}};
    for (int size = 1; size <= 4; ++size) {
        for (int format = 1; format <= 4; ++format) {
            const FileLayout* layout = fileLayout(size, format);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(static_cast<int>(layout->first.pattern.size()), widths[size - 1][format - 1])
                << "size " << size << " format " << format;
            const std::string line = formatTemplate(layout->first.pattern, {"N", "S", "D"});
            EXPECT_EQ(static_cast<int>(line.size()), widths[size - 1][format - 1]);
        }
        EXPECT_EQ(fileLayout(size, 4)->second.pattern.size(), size > 2 ? 46u : 0u);
    }
}

TEST(LabelTemplate, FilesPerLabelAsTheSetupMenuShowsThem) {
    const int expected[4][4] = {{16, 24, 32, 8}, {26, 39, 52, 13}, {22, 44, 66, 11},
                                {20, 40, 60, 10}};
    for (int size = 1; size <= 4; ++size)
        for (int format = 1; format <= 4; ++format)
            EXPECT_EQ(filesPerLabel(size, format), expected[size - 1][format - 1]);
    EXPECT_EQ(filesPerLabel(0, 1), 0);
    EXPECT_EQ(filesPerLabel(1, 5), 0);
    EXPECT_EQ(labelGeometry(-3), nullptr);
}

}  // namespace
}  // namespace qm
