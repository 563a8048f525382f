#include "render/label_sheets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace qm {
namespace {

constexpr double kLetterWidth = 8.5;
constexpr double kLetterHeight = 11.0;
constexpr double kMm = 1.0 / 25.4;
constexpr double kA4Width = 210 * kMm;
constexpr double kA4Height = 297 * kMm;

std::string normalisedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

std::string withoutMaker(const std::string& name) {
    for (std::string_view maker : {"avery", "onlinelabels", "online"}) {
        if (name.starts_with(maker) && name.size() > maker.size()) {
            return name.substr(maker.size());
        }
    }
    return name;
}

}  // namespace

const std::array<LabelStock, 4> kLabelStock = {{
    {1, 3.5, 15.0 / 16.0, 12, "3 1/2 x 15/16"},
    {2, 4.0, 23.0 / 16.0, 18, "4 x 1 7/16"},
    {3, 2.75, 2.75, 36, "2 3/4 x 2 3/4"},
    {4, 2.75, 2.0, 24, "2 3/4 x 2"},
}};

// Figures from the makers' templates (inches; the A4 sheet in millimetres).
const std::array<LabelSheet, 5> kLabelSheets = {{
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
}};

const LabelStock* findLabelStock(int size) {
    for (const LabelStock& stock : kLabelStock) {
        if (stock.size == size) {
            return &stock;
        }
    }
    return nullptr;
}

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

std::vector<CutLabel> cutIntoLabels(const PrintedStream& printed, const LabelStock& stock) {
    const std::int64_t pitch = stock.pitchUnits();
    std::int64_t count = std::max<std::int64_t>(1, (printed.endY + pitch - 1) / pitch);
    if (!printed.lines.empty()) {
        count = std::max(count, printed.lines.back().y / pitch + 1);
    }
    std::vector<CutLabel> labels(static_cast<std::size_t>(count));
    for (const PrintedLine& line : printed.lines) {
        PrintedLine onLabel = line;
        onLabel.y = line.y % pitch;
        labels[static_cast<std::size_t>(line.y / pitch)].lines.push_back(std::move(onLabel));
    }
    return labels;
}

int guessLabelSize(const PrintedStream& printed) {
    constexpr std::int64_t kLine = kVerticalUnitsPerInch / 12;
    for (const PrintedLine& line : printed.lines) {
        if (line.y > 12 * kLine) {
            break;  // the first heading's rule is near the top of the first label
        }
        for (const GlyphRun& run : line.runs) {
            if (run.text.find_first_not_of('-') != std::string::npos) {
                continue;
            }
            switch (run.text.size()) {
            case 59: return 1;
            case 66: return 2;
            case 46: return printed.lines.front().y > 0 ? 3 : 4;
            default: break;
            }
        }
    }
    return 0;
}

double fitScale(const LabelSheet& sheet, const LabelStock& stock) {
    return std::min({1.0, sheet.labelWidthInches / stock.widthInches,
                     sheet.labelHeightInches / stock.heightInches});
}

std::vector<SheetPlacement> placeOnSheets(int labelCount, const LabelSheet& sheet,
                                          int firstPosition, double offsetXInches,
                                          double offsetYInches) {
    std::vector<SheetPlacement> placements;
    const int perSheet = sheet.labelsPerSheet();
    for (int i = 0; i < labelCount; ++i) {
        int position = firstPosition - 1 + i;
        int onSheet = position % perSheet;
        placements.push_back(SheetPlacement{
            position / perSheet,
            sheet.firstXInches + (onSheet % sheet.across) * sheet.pitchXInches + offsetXInches,
            sheet.firstYInches + (onSheet / sheet.across) * sheet.pitchYInches + offsetYInches});
    }
    return placements;
}

bool parseLength(std::string_view text, double& inches) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    double factor = 1.0;
    if (text.ends_with("mm")) {
        factor = kMm;
        text.remove_suffix(2);
    } else if (text.ends_with("in")) {
        text.remove_suffix(2);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return false;
    }
    inches = value * factor;
    return true;
}

}  // namespace qm
