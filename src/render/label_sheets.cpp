/*
 * Cuts a printed stream into labels and works out where those labels land on sheets of label
 * paper. The stream is cut either at one fixed pitch or, by finding the dashed rules of the
 * headings, into sets whose sizes may differ. Placement then runs from a 1-based sheet position
 * through the template's corner to a point corrected by the calibration, and the overrun check and
 * the calibration rulers go through the same correction, so they agree with what is drawn.
 * Vertical stream positions are whole units of 1/1080 inch; sheet measures are inches in double.
 * The parsers at the end read the lengths and scales that a user types.
 */
#include "render/label_sheets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace qm {
namespace {

constexpr double kLetterWidth = 8.5;
constexpr double kLetterHeight = 11.0;
constexpr double kMm = 1.0 / 25.4;
constexpr double kA4Width = 210 * kMm;
constexpr double kA4Height = 297 * kMm;
constexpr double kPt = 1.0 / 72;  // the gLabels templates give most figures in points

// Keeps letters and digits only, in lower case, so "Avery L-7664" and "avery-l7664" both become
// "averyl7664".
std::string normalisedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

// Expects a normalised name and strips one maker at most. Longer names must come before their own
// prefixes: with "avery" first, "averyzweckform3669" would leave "zweckform3669" and miss the
// sheet. The size test keeps a bare "avery" as it is instead of making it empty.
std::string withoutMaker(const std::string& name) {
    for (std::string_view maker :
         {"averyzweckform", "avery", "zweckform", "herma", "onlinelabels", "online"}) {
        if (name.starts_with(maker) && name.size() > maker.size()) {
            return name.substr(maker.size());
        }
    }
    return name;
}

}  // namespace

// Figures from the makers' templates (inches), as the gLabels template database has them (the
// A4 sheets in its millimetres or points): avery-us-templates.xml for the Avery Letter sheets,
// online-templates.xml for OL725, avery-iso-templates.xml for L7664, L7163 and J8666,
// zweckform-iso-templates.xml for 3669 and herma-iso-templates.xml for 8803.
const std::array<LabelSheet, 9> kLabelSheets = {{
    {"avery-5196", "Avery 5196 diskette labels, 2 3/4 x 2 3/4 inch, 9 per sheet", 3, kLetterWidth,
     kLetterHeight, 2.75, 2.75, 3, 3, 0.125, 0.5, 2.75, 3.0},
    {"avery-6490", "Avery 6490 diskette labels, 2 11/16 x 2 inch, 15 per sheet", 4, kLetterWidth,
     kLetterHeight, 2.6875, 2.0, 3, 5, 0.125, 0.5, 2.78125, 2.0},
    {"ol725", "OnlineLabels OL725 labels, 4 x 1 7/16 inch, 14 per sheet", 2, kLetterWidth,
     kLetterHeight, 4.0, 1.4375, 2, 7, 0.1875, 0.46875, 4.125, 1.4375},
    {"avery-5026", "Avery 5026 file folder labels, 3 7/16 x 15/16 inch, 18 per sheet", 1,
     kLetterWidth, kLetterHeight, 3.4375, 0.9375, 2, 9, 0.49755, 0.51125, 4.0674, 1.13},
    {"avery-l7664", "Avery L7664 diskette labels, 70 x 71.9 mm, 8 per A4 sheet", 3, kA4Width,
     kA4Height, 70 * kMm, 71.9 * kMm, 2, 4, 17 * kMm, 5 * kMm, 104.5 * kMm, 72 * kMm},
    {"avery-l7163", "Avery L7163 address labels, 99.1 x 38.1 mm, 14 per A4 sheet", 2, kA4Width,
     kA4Height, 280.9 * kPt, 108 * kPt, 2, 7, 9.5 * kPt, 43 * kPt, 292 * kPt, 108 * kPt},
    // The template's row pitch is 0.4 pt less than its label height.
    {"avery-j8666", "Avery J8666 diskette labels, 70 x 52 mm, 10 per A4 sheet", 4, kA4Width,
     kA4Height, 198.4 * kPt, 147.4 * kPt, 2, 5, 66 * kPt, 53 * kPt, 264 * kPt, 147 * kPt},
    {"zweckform-3669", "Avery Zweckform 3669 labels, 70 x 50.8 mm, 15 per A4 sheet", 4, kA4Width,
     kA4Height, 198.425 * kPt, 144 * kPt, 3, 5, 0, 61 * kPt, 198.425 * kPt, 144 * kPt},
    {"herma-8803", "Herma 8803 diskette labels, 70 x 50.8 mm, 10 per A4 sheet", 4, kA4Width,
     kA4Height, 198.425 * kPt, 144 * kPt, 2, 5, 60.9448 * kPt, 60.9448 * kPt, 270.425 * kPt,
     144 * kPt},
}};

// Both sides of the comparison lose their maker, so "3669", "Zweckform 3669" and "Avery Zweckform
// 3669" find the same sheet. The price is that two table entries must not share a number, since
// the first match wins. The pointer leads into the constant table and stays valid; a name without
// letters or digits gives null.
const LabelSheet* findLabelSheet(std::string_view name) {
    std::string wanted = withoutMaker(normalisedName(name));
    if (wanted.empty()) {
        return nullptr;
    }
    for (const LabelSheet& sheet : kLabelSheets) {
        if (withoutMaker(normalisedName(sheet.name)) == wanted) {
            return &sheet;
        }
    }
    return nullptr;
}

// Cuts at a fixed pitch from the top of the stream, without looking at headings. Each label keeps
// a pointer to stock, so the caller's object must outlive the result.
std::vector<CutLabel> cutIntoLabels(const PrintedStream& printed, const LabelStock& stock) {
    const std::int64_t pitch = pitchUnits(stock);
    // Rounds up, so a started label counts as a whole one, and an empty stream still gives one
    // label.
    std::int64_t count = std::max<std::int64_t>(1, (printed.endY + pitch - 1) / pitch);
    if (!printed.lines.empty()) {
        // A last line that begins exactly on a boundary needs one label more: with endY and y both
        // equal to the pitch, the division above gives 1, but the line belongs to index 1. Without
        // this step the loop below would index past the vector.
        count = std::max(count, printed.lines.back().y / pitch + 1);
    }
    std::vector<CutLabel> labels(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < labels.size(); ++k) {
        labels[k].stock = &stock;
        labels[k].topY = static_cast<std::int64_t>(k) * pitch;
    }
    for (const PrintedLine& line : printed.lines) {
        PrintedLine onLabel = line;
        // Lines on a label are measured from that label's own top; the quotient picks the label
        // and the remainder is the place on it.
        onLabel.y = line.y % pitch;
        labels[static_cast<std::size_t>(line.y / pitch)].lines.push_back(std::move(onLabel));
    }
    return labels;
}

namespace {

// One text line at 6 lines per inch would be 180 units; this is half of that, 1/12 inch or 90
// units, and heading positions are counted in it.
constexpr std::int64_t kLine = kVerticalUnitsPerInch / 12;

// The heading rules of a stream by the place of their line: a run of dashes alone, of the length
// of a size's rule, and whether the line above it begins a continuation heading.
struct HeadingRule {
    std::size_t length = 0;
    bool continuation = false;
};

// Only the first run of the line is looked at. A text shorter than the heading start simply fails
// to match.
bool beginsContinuation(const PrintedLine& line) {
    return !line.runs.empty() &&
           std::string_view(line.runs.front().text).substr(0, kContinuationHeadingStart.size()) ==
               kContinuationHeadingStart;
}

// Collects candidate rules over the whole stream, keyed by absolute y, so that sizeAt can test a
// label top with exact lookups. A candidate may still be ordinary text; it counts only if it
// stands at the right distance from a label's top.
std::map<std::int64_t, HeadingRule> headingRules(const PrintedStream& printed) {
    std::map<std::int64_t, HeadingRule> rules;
    const PrintedLine* above = nullptr;
    for (const PrintedLine& line : printed.lines) {
        for (const GlyphRun& run : line.runs) {
            const bool dashes = run.text.find_first_not_of('-') == std::string::npos;
            // The length has to equal the rule length of some known size, which keeps other rows
            // of dashes out of the map.
            const bool ruleLength = std::any_of(
                kLabelSizes.begin(), kLabelSizes.end(),
                [&](auto& s) { return static_cast<std::size_t>(s.ruleLength) == run.text.size(); });
            if (!dashes || !ruleLength) continue;
            // The heading must stand exactly 90 units above the rule. A previous line at any other
            // distance does not make the rule a continuation.
            const bool continuation =
                above && above->y == line.y - kLine && beginsContinuation(*above);
            rules[line.y] = {run.text.size(), continuation};
            break;
        }
        above = &line;
    }
    return rules;
}

// The size whose heading rule stands where it belongs in a label starting at top; 0 for none.
int sizeAt(const std::map<std::int64_t, HeadingRule>& rules, std::int64_t top, bool& continuation) {
    // The first size whose rule has both the right place and the right length wins. The
    // continuation flag is written only on a match, so callers set it beforehand.
    for (const LabelSizeInfo& size : kLabelSizes) {
        const auto rule = rules.find(top + size.ruleLine * kLine);
        if (rule == rules.end() || rule->second.length != static_cast<std::size_t>(size.ruleLength))
            continue;
        continuation = rule->second.continuation;
        return size.size;
    }
    return 0;
}

}  // namespace

// Walks down the stream one label at a time, because where a label ends depends on the size found
// at its top. A label without a rule takes the size of the set before it, or fallbackSize at the
// start, so fallbackSize must be one that labelSizeInfo knows.
CutStream cutIntoLabelSets(const PrintedStream& printed, int fallbackSize) {
    const std::map<std::int64_t, HeadingRule> rules = headingRules(printed);
    // The added 1 makes a line that starts exactly at a label's top count as content; otherwise
    // the loop's strict comparison would stop before cutting its label.
    const std::int64_t end =
        std::max(printed.endY, printed.lines.empty() ? 0 : printed.lines.back().y + 1);
    CutStream cut;
    std::size_t nextLine = 0;
    // The test for no labels yet makes an empty stream give one label.
    for (std::int64_t top = 0; cut.labels.empty() || top < end;) {
        bool continuation = false;
        const int told = sizeAt(rules, top, continuation);
        const int current = cut.sets.empty() ? fallbackSize : cut.sets.back().size;
        // A set starts at a first heading, at a size other than the set's, and at a label with
        // no rule where its set's labels have one (a set whose heading is not one of ours).
        if (cut.sets.empty() || (told != 0 && (!continuation || told != current)) ||
            (told == 0 && cut.sets.back().sizeTold)) {
            // The new set starts with a count of 0, which is raised below for this same label.
            // After a set with a told size, the first label without a rule opens a set marked as
            // not told; further labels without a rule then join that one instead of opening a set
            // each.
            cut.sets.push_back(
                {static_cast<int>(cut.labels.size()), 0, told != 0 ? told : current, told != 0});
        }
        StreamLabelSet& set = cut.sets.back();
        CutLabel& label = cut.labels.emplace_back();
        label.stock = labelSizeInfo(set.size);
        label.topY = top;
        ++set.labelCount;
        // Advances by this label's own pitch, so sizes can change in mid-stream without shifting
        // the labels that follow.
        top += pitchUnits(*label.stock);
        // Since lines come in paper order, nextLine only moves forward and each line lands on one
        // label.
        for (; nextLine < printed.lines.size() && printed.lines[nextLine].y < top; ++nextLine) {
            PrintedLine onLabel = printed.lines[nextLine];
            onLabel.y -= label.topY;
            label.lines.push_back(std::move(onLabel));
        }
    }
    return cut;
}

// Looks only at a label starting at the top of the stream; 0 means that no known rule stands
// there.
int guessLabelSize(const PrintedStream& printed) {
    bool continuation = false;
    return sizeAt(headingRules(printed), 0, continuation);
}

// Shrinks a label to fit but never enlarges it. A 3 1/2 x 15/16 inch label on avery-5026 is
// limited by width: 3.4375 / 3.5 gives about 0.982.
double fitScale(const LabelSheet& sheet, const LabelStock& stock) {
    return std::min({1.0, sheet.labelWidthInches / stock.widthInches,
                     sheet.labelHeightInches / stock.heightInches});
}

// Scales about the first label's corner and not the page's, so that corner moves by the offset
// alone. On avery-5196 with scaleX 1.01, x 2.875 becomes 0.125 + 2.75 * 1.01 = 2.9025 before the
// offset.
SheetPoint calibratedPoint(const LabelSheet& sheet, const SheetCalibration& calibration,
                           double xInches, double yInches) {
    return SheetPoint{sheet.firstXInches + (xInches - sheet.firstXInches) * calibration.scaleX +
                          calibration.offsetXInches,
                      sheet.firstYInches + (yInches - sheet.firstYInches) * calibration.scaleY +
                          calibration.offsetYInches};
}

namespace {

// Positions start at 1 and run across before down. Position 5 of avery-5196 is column 1, row 1,
// counted from 0, with its corner at 2.875, 3.5 inches.
SheetPoint templateCorner(const LabelSheet& sheet, int position) {
    const int index = position - 1;
    const int column = index % sheet.across;
    const int row = index / sheet.across;
    return SheetPoint{sheet.firstXInches + column * sheet.pitchXInches,
                      sheet.firstYInches + row * sheet.pitchYInches};
}

}  // namespace

// Only the first sheet starts part way down; sheet numbers count from 0 and positions from 1. With
// 9 labels per sheet, firstPosition 8 and 3 labels, the result is positions 8 and 9 on sheet 0,
// then position 1 on sheet 1.
std::vector<SheetPlacement> placeOnSheets(int labelCount, const LabelSheet& sheet,
                                          int firstPosition, const SheetCalibration& calibration) {
    std::vector<SheetPlacement> placements;
    const int perSheet = sheet.labelsPerSheet();
    for (int i = 0; i < labelCount; ++i) {
        int index = firstPosition - 1 + i;
        int position = index % perSheet + 1;
        SheetPoint corner = templateCorner(sheet, position);
        SheetPoint placed = calibratedPoint(sheet, calibration, corner.xInches, corner.yInches);
        placements.push_back(
            SheetPlacement{index / perSheet, position, placed.xInches, placed.yInches});
    }
    return placements;
}

// Continues the count of placeOnSheets: after 3 labels from position 8 of 9, the next is position
// 2. When a sheet is exactly filled, the answer is position 1.
int nextPosition(const LabelSheet& sheet, int firstPosition, int labelCount) {
    return (firstPosition - 1 + labelCount) % sheet.labelsPerSheet() + 1;
}

// Gives the largest overshoot of each side over the positions asked for, which may come from
// different labels. Positions may repeat in the input and are listed once, in ascending order.
PageOverrun labelsOffThePage(const LabelSheet& sheet, const SheetCalibration& calibration,
                             const std::vector<int>& positions) {
    // Sheets such as zweckform-3669 fill the page width almost exactly, so rounding alone must not
    // count as an overrun.
    constexpr double kTolerance = 1e-6;
    PageOverrun overrun;
    for (int position : positions) {
        SheetPoint corner = templateCorner(sheet, position);
        SheetPoint topLeft = calibratedPoint(sheet, calibration, corner.xInches, corner.yInches);
        SheetPoint bottomRight =
            calibratedPoint(sheet, calibration, corner.xInches + sheet.labelWidthInches,
                            corner.yInches + sheet.labelHeightInches);
        // Each figure is positive when that side lies beyond the page and negative when it lies
        // inside.
        double left = -topLeft.xInches;
        double top = -topLeft.yInches;
        double right = bottomRight.xInches - sheet.pageWidthInches;
        double bottom = bottomRight.yInches - sheet.pageHeightInches;
        if (std::max({left, top, right, bottom}) <= kTolerance) {
            continue;
        }
        overrun.leftInches = std::max(overrun.leftInches, left);
        overrun.topInches = std::max(overrun.topInches, top);
        overrun.rightInches = std::max(overrun.rightInches, right);
        overrun.bottomInches = std::max(overrun.bottomInches, bottom);
        if (std::find(overrun.positions.begin(), overrun.positions.end(), position) ==
            overrun.positions.end()) {
            overrun.positions.push_back(position);
        }
    }
    std::sort(overrun.positions.begin(), overrun.positions.end());
    return overrun;
}

namespace {

constexpr double kEm = kRulerTextPoints / 72;  // inches
// DejaVu Sans Mono advances 0.602 em a character; a little more keeps the figures inside.
constexpr double kAdvanceEm = 0.62;
constexpr double kInch32Mm = 25.4 / 32;

double textWidthInches(std::size_t characters) {
    return static_cast<double>(characters) * kAdvanceEm * kEm;
}

// The figures of a ruler's millimetre ends: "-5", "+8"; none for an end on the edge.
std::size_t figureCharacters(int mm) {
    // The extra character is the sign, so both -5 and 8 take two.
    return mm == 0 ? 0 : std::to_string(std::abs(mm)).size() + 1;
}

// A stretch [from, to] along the ruler, in inches from its edge.
struct Span {
    double from;
    double to;
    void add(double a, double b) {
        from = std::min(from, a);
        to = std::max(to, b);
    }
};

// What the ruler takes along its line: the ticks, the figures at the ends and at 1/8 inch, the
// names of the units. Figures across a vertical edge stand beside their ticks, a line high.
Span alongSpan(const CalibrationRuler& r) {
    const double mm = kMm;
    Span span{r.lowMm * mm, r.highMm * mm};
    auto figure = [&](double at, std::size_t characters) {
        if (characters == 0) return;
        // Figures on a horizontal ruler are centred on their tick and spread by their width; on a
        // vertical one only the height of the text matters, taken as 1.2 em in all.
        const double half = r.alongX ? textWidthInches(characters) / 2 : 0.6 * kEm;
        span.add(at - half, at + half);
    };
    figure(r.lowMm * mm, figureCharacters(r.lowMm));
    figure(r.highMm * mm, figureCharacters(r.highMm));
    // Four thirty-seconds of an inch are 3.175 mm. The figure is counted only on the side where
    // the ruler reaches that far, which matters once fittedRuler has shifted the ends.
    for (double eighth : {-4 * kInch32Mm, 4 * kInch32Mm})
        if (eighth >= r.lowMm && eighth <= r.highMm) figure(eighth * mm, 4);
    const double units =
        r.unitsPastHigh ? (r.highMm + kRulerUnitsGapMm) * mm : (r.lowMm - kRulerUnitsGapMm) * mm;
    figure(units, 2);
    return span;
}

// What it takes across its line, to either side: the figures beyond their gap.
double acrossReach(const CalibrationRuler& r) {
    // Text above or below a horizontal ruler needs one em beyond the gap; beside a vertical one it
    // needs the width of a four-character figure. The same reach is taken on both sides.
    return kRulerFigureGapMm * kMm + (r.alongX ? 1.0 * kEm : textWidthInches(4));
}

bool onPage(const LabelSheet& sheet, const PageBox& box) {
    constexpr double kTolerance = 1e-9;
    return box.leftInches >= -kTolerance && box.topInches >= -kTolerance &&
           box.rightInches <= sheet.pageWidthInches + kTolerance &&
           box.bottomInches <= sheet.pageHeightInches + kTolerance;
}

// The ruler across an edge whose outside is the low (left, top) or the high end: centred on the
// edge, or moved into the label as far as it must to stay on the page.
CalibrationRuler fittedRuler(const LabelSheet& sheet, CalibrationRuler ruler, bool outsideLow) {
    if (onPage(sheet, rulerExtent(ruler))) return ruler;
    // Gives up the outside part one millimetre at a time, while the length stays twice
    // kRulerReachMm. At reach 0 the ruler lies wholly on the label's side of the edge, so the
    // first fit found keeps as much of the outside as the page allows.
    for (int reach = kRulerReachMm; reach >= 0; --reach) {
        ruler.lowMm = outsideLow ? -reach : reach - 2 * kRulerReachMm;
        ruler.highMm = ruler.lowMm + 2 * kRulerReachMm;
        ruler.unitsPastHigh = outsideLow;  // the names go on the label's side
        if (onPage(sheet, rulerExtent(ruler))) return ruler;
    }
    return ruler;  // the edge itself is off the page: the warning of such labels says so
}

}  // namespace

// The box covers ticks and text, so testing it against the page also keeps the figures from being
// cut off.
PageBox rulerExtent(const CalibrationRuler& ruler) {
    const Span along = alongSpan(ruler);
    const double across = acrossReach(ruler);
    if (ruler.alongX)
        return {ruler.xInches + along.from, ruler.yInches - across, ruler.xInches + along.to,
                ruler.yInches + across};
    return {ruler.xInches - across, ruler.yInches + along.from, ruler.xInches + across,
            ruler.yInches + along.to};
}

// Takes every position of one sheet and gives four rulers for each label, in the order left,
// right, top, bottom edge.
std::vector<CalibrationRuler> calibrationRulers(const LabelSheet& sheet,
                                                const SheetCalibration& calibration) {
    std::vector<CalibrationRuler> rulers;
    for (const SheetPlacement& p : placeOnSheets(sheet.labelsPerSheet(), sheet, 1, calibration)) {
        const double x0 = p.xInches;
        const double y0 = p.yInches;
        // The label's size is scaled as well, which puts the far edge where calibratedPoint would
        // put it.
        const double x1 = x0 + sheet.labelWidthInches * calibration.scaleX;
        const double y1 = y0 + sheet.labelHeightInches * calibration.scaleY;
        auto between = [](double a, double b, double share) { return a + (b - a) * share; };
        // Opposite edges get different shares, so the ruler on one label's right edge and the one
        // on its neighbour's left edge are not on the same height, even where the labels touch.
        // The top and bottom rulers are staggered in the same way.
        rulers.push_back(fittedRuler(sheet, {x0, between(y0, y1, 0.3), true}, true));
        rulers.push_back(fittedRuler(sheet, {x1, between(y0, y1, 0.7), true}, false));
        rulers.push_back(fittedRuler(sheet, {between(x0, x1, 0.2), y0, false}, true));
        rulers.push_back(fittedRuler(sheet, {between(x0, x1, 0.8), y1, false}, false));
    }
    return rulers;
}

// Centres the scaled label, splitting the spare room evenly. With a scale from fitScale neither
// margin is negative, apart from rounding.
SheetPoint stockCornerInSheetLabel(const LabelSheet& sheet, const LabelStock& stock, double scale) {
    return SheetPoint{(sheet.labelWidthInches - stock.widthInches * scale) / 2,
                      (sheet.labelHeightInches - stock.heightInches * scale) / 2};
}

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// std::from_chars takes no leading plus sign, so it is removed first. The whole text must be used
// up, which refuses "5x", and the finite test refuses "inf" and "nan", which from_chars itself
// accepts.
bool parseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

// A number without a unit is in inches; "2.5mm" gives about 0.0984. On failure inches keeps its
// old value.
bool parseLength(std::string_view text, double& inches) {
    text = trimmed(text);
    double factor = 1.0;
    if (text.ends_with("mm")) {
        factor = kMm;
        text.remove_suffix(2);
    } else if (text.ends_with("in")) {
        text.remove_suffix(2);
    }
    double value = 0;
    if (!parseNumber(text, value)) {
        return false;
    }
    inches = value * factor;
    return true;
}

// Takes a plain factor or a percentage: "98.5%" and "0.985" mean the same. Zero and negative
// scales are refused, as they would collapse or mirror the sheet, and factor is left alone on
// failure.
bool parseScale(std::string_view text, double& factor) {
    text = trimmed(text);
    double divisor = 1;
    if (text.ends_with("%")) {
        divisor = 100;
        text.remove_suffix(1);
    }
    double value = 0;
    if (!parseNumber(trimmed(text), value) || value <= 0) {
        return false;
    }
    factor = value / divisor;
    return true;
}

std::vector<ControlByteOnLabel> locateOnLabels(const std::vector<UpperControlByte>& bytes,
                                               const std::vector<CutLabel>& labels) {
    std::vector<ControlByteOnLabel> located;
    located.reserve(bytes.size());
    for (const UpperControlByte& b : bytes) {
        // The last label that starts at or above the byte.
        const auto after =
            std::upper_bound(labels.begin(), labels.end(), b.y,
                             [](std::int64_t y, const CutLabel& l) { return y < l.topY; });
        // A byte below the last label is counted on that label. Without labels, the byte is put on
        // label 1 and measured from the top of the stream.
        const auto index = after == labels.begin() ? 0 : after - labels.begin() - 1;
        const std::int64_t top = labels.empty() ? 0 : labels[static_cast<std::size_t>(index)].topY;
        located.push_back(ControlByteOnLabel{static_cast<int>(index) + 1,
                                             static_cast<int>((b.y - top) / kLine) + 1, b.byte});
    }
    return located;
}

}  // namespace qm
