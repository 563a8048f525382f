/*
 * Constant tables hold the measures of each label size and the file-line patterns of each size and
 * format, and the lookups turn a setting from 1 to 4 into a pointer to its row, or null. The
 * measures depend on one another and on the size's entry in label_sizes.h: the heading texts add
 * up to the length of the rule, and the heading, body and gaps add up to the pitch. Changing one
 * number therefore usually means changing another to match.
 */
#include "labels/label_geometry.h"

#include "labels/label_sizes.h"

namespace qm {

namespace {

constexpr std::string_view kWideTotals1 = "\\        \\      ##,###,### Avail";
// This text is 32 columns wide and the volume name follows it in expanded print, two columns a
// character. Size 1 gives 32 + 1 blank + 2 * 13 = 59 and size 2 gives 32 + 2 * 17 = 66, the
// lengths of their rules.
constexpr std::string_view kWideTotals2 = "Files: ###      ##,###,### Total";
// The date field is eight wide here, which is why narrowHeading also selects the short date.
constexpr std::string_view kNarrowTotals1 = "\\      \\ A=#,###,###";
constexpr std::string_view kNarrowTotals2 = "F=###    T=#,###,###";
constexpr std::string_view kWideLabelHeading = "Label:\\                        \\";
// At 22 columns this is two wider than the narrow totals, so the volume field after it is 12 and
// not 13: 22 + 24 = 46, as 20 + 26 = 46 on the first label.
constexpr std::string_view kNarrowLabelHeading = "Label:\\              \\";
static_assert(kWideLabelHeading.starts_with(kContinuationHeadingStart) &&
              kNarrowLabelHeading.starts_with(kContinuationHeadingStart));

// Laid out by hand: a label size a row.
// clang-format off
constexpr std::array<LabelGeometry, 4> kGeometry{{
    {8, false, kWideTotals1, kWideTotals2, 1, 13, 13, kWideLabelHeading, "* ", 54, "  *",
     false, {}, {2, false, 0}, kWideBanner, 58, 1},
    {13, false, kWideTotals1, kWideTotals2, 0, 17, 17, kWideLabelHeading, "*     ", 54, "     *",
     false, {}, {3, false, 0}, kWideBanner, 66, 2},
    {22, true, kNarrowTotals1, kNarrowTotals2, 0, 13, 12, kNarrowLabelHeading, "* ", 42, " *",
     true, {1, true, 5}, {5, true, 6}, " ", 46, 4},
    {20, true, kNarrowTotals1, kNarrowTotals2, 0, 13, 12, kNarrowLabelHeading, "* ", 42, " *",
     true, {}, {2, false, 0}, kNarrowBanner, 46, 1},
}};
// clang-format on

using F = FileField;

// Fills the second line of the one-line layouts; the printing code reads that member when
// linesPerFile is 2.
constexpr FileLineTemplate kNone{};

// Rows: sizes 1 to 4; columns: formats 1 to 4.
// Laid out by hand: a format an entry, a size a block.
// clang-format off
constexpr std::array<std::array<FileLayout, 4>, 4> kFileLayouts{{
    {{
        {2, 1, "", {"\\          \\\\     \\ \\      \\   ", {F::name, F::size, F::date}, 3},
         kNone},
        {3, 1, "", {"\\          \\\\     \\ ", {F::name, F::size}, 2}, kNone},
        {4, 1, " ", {"\\          \\   ", {F::name}, 1}, kNone},
        {1, 1, "",
         {"\\          \\ \\     \\ \\                                      \\",
          {F::name, F::size, F::comment}, 3},
         kNone},
    }},
    {{
        {2, 1, "", {"  \\          \\ \\     \\ \\      \\  ", {F::name, F::size, F::date}, 3},
         kNone},
        {3, 1, "", {"  \\          \\\\     \\ ", {F::name, F::size}, 2}, kNone},
        {4, 1, "", {"  \\          \\   ", {F::name}, 1}, kNone},
        {1, 1, "",
         {"   \\          \\ \\     \\ \\                                      \\",
          {F::name, F::size, F::comment}, 3},
         kNone},
    }},
    {{
        {1, 1, "",
         {"        \\          \\  \\     \\  \\      \\", {F::name, F::size, F::date}, 3},
         kNone},
        {2, 1, "", {" \\          \\ \\     \\   ", {F::name, F::size}, 2}, kNone},
        {3, 1, "", {" \\          \\   ", {F::name}, 1}, kNone},
        {1, 2, "", {" \\          \\ \\     \\ \\      \\ ", {F::name, F::size, F::date}, 3},
         {"      \\                                      \\", {F::comment}, 1}},
    }},
    {{
        {1, 1, "",
         {"        \\          \\  \\     \\  \\      \\", {F::name, F::size, F::date}, 3},
         kNone},
        {2, 1, "", {" \\          \\ \\     \\   ", {F::name, F::size}, 2}, kNone},
        {3, 1, "", {" \\          \\   ", {F::name}, 1}, kNone},
        {1, 2, "", {" \\          \\ \\     \\ \\      \\ ", {F::name, F::size, F::date}, 3},
         {"      \\                                      \\", {F::comment}, 1}},
    }},
}};
// clang-format on

bool inRange(int value) { return value >= 1 && value <= 4; }

}  // namespace

// The range is tested before the cast, since a size of 0 would otherwise wrap to a huge index. The
// row is static, so the pointer stays valid.
const LabelGeometry* labelGeometry(int size) {
    return inRange(size) ? &kGeometry[static_cast<std::size_t>(size - 1)] : nullptr;
}

const FileLayout* fileLayout(int size, int format) {
    if (!inRange(size) || !inRange(format)) return nullptr;
    return &kFileLayouts[static_cast<std::size_t>(size - 1)][static_cast<std::size_t>(format - 1)];
}

// Multiplying first keeps the integer division exact: size 3 with format 4 gives 22 * 1 / 2 = 11,
// while 1 / 2 taken first would give 0. Lines used by comments and the footer are not deducted.
int filesPerLabel(int size, int format) {
    const LabelGeometry* geometry = labelGeometry(size);
    const FileLayout* layout = fileLayout(size, format);
    if (!geometry || !layout) return 0;
    return geometry->bodyLines * layout->filesPerLine / layout->linesPerFile;
}

}  // namespace qm
