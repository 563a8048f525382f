#pragma once
// The four label sizes and the four label formats as data: what the screens, the menus and the
// options call them, and the continuous stock each size is printed on. The status screen, the
// Size menu, the command line, the batch run, the label layouts and quillmark-render read these
// tables; the rest of the label layouts is in label_geometry.h.

#include <array>
#include <string_view>

namespace qm {

struct LabelSizeInfo {
    int size;                          // 1 to 4, the setting's value
    std::string_view menuName;         // the Size menu's item: "A. 5.25 Small"
    std::string_view inchText;         // the status screen's text: "3 1/2 x 15/16"
    std::string_view menuDescription;  // the Size menu's description line
    double widthInches;
    double heightInches;
    int linesPerLabel;  // a label set advances this many lines of 1/12 inch per label
    // The dashes of the rule under each label's heading, and the line of the label (from 0) it
    // is printed on. The preview knows the size of each label set of a stream by them (sizes 3
    // and 4 share their length, not their line).
    int ruleLength;
    int ruleLine;

    double pitchInches() const { return linesPerLabel / 12.0; }
};

inline constexpr std::array<LabelSizeInfo, 4> kLabelSizes{{
    {1, "A. 5.25 Small", "3 1/2 x 15/16", "3 1/2\"  x  15/16\" Label", 3.5, 15.0 / 16.0, 12, 59, 2},
    {2, "B. 5.25 Large", "4 x 1 7/16", "4\"  x  1 7/16\" Label", 4.0, 23.0 / 16.0, 18, 66, 2},
    {3, "C. 3.5 Large", "2 3/4 x 2 3/4", "2 3/4\"  x  2 3/4\" Label", 2.75, 2.75, 36, 46, 9},
    {4, "D. 3.5 Small", "2 3/4 x 2", "2 3/4\"  x  2\" Label", 2.75, 2.0, 24, 46, 2},
}};

// How the heading of every label of a set but its first begins ("Label: 2 of 3"): the preview
// tells where a label set starts by it.
inline constexpr std::string_view kContinuationHeadingStart = "Label:";

// Size 1 to 4, or nullptr (a size from a hand-edited configuration file).
constexpr const LabelSizeInfo* labelSizeInfo(int size) {
    return size >= 1 && size <= static_cast<int>(kLabelSizes.size()) ? &kLabelSizes[size - 1]
                                                                     : nullptr;
}

// The status screen's names of formats 1 to 4.
inline constexpr std::array<std::string_view, 4> kLabelFormatNames{"Name/Size/Date", "Name/Size",
                                                                   "Name only", "Name/Comment"};

// The name of format 1 to 4, or "" for a format outside them.
constexpr std::string_view labelFormatName(int format) {
    return format >= 1 && format <= static_cast<int>(kLabelFormatNames.size())
               ? kLabelFormatNames[format - 1]
               : std::string_view();
}

}  // namespace qm
