/*
 * Writes cut labels as one SVG strip. stockSvg goes over the labels twice: first to find the
 * widest label and the sum of the pitches, which the opening tag needs, then to write a group for
 * each label, moved down by a running top edge. Inside a group appendRun places the text from the
 * label's own corner. Lengths are held in inches and become points as they are written, by
 * points().
 */
#include "render/svg_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace qm {

namespace {

constexpr double kPointsPerInch = 72.0;

// A length in points with at most two decimals, as short as it can be written.
std::string points(double inches) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", inches * kPointsPerInch);
    std::string figure = text;
    // Zeros are dropped only from a figure with a point: 100.00 loses its zeros, then the point,
    // and ends as 100, while 7.20 ends as 7.2.
    if (figure.find('.') != std::string::npos) {
        while (figure.back() == '0') figure.pop_back();
        if (figure.back() == '.') figure.pop_back();
    }
    // A tiny negative length rounds to -0.00, which the trimming leaves as -0.
    return figure == "-0" ? "0" : figure;
}

// The printer's codes as the characters they print, for XML text.
void appendText(std::string& svg, const std::string& codes) {
    for (char code : codes) {
        // Goes through uint8_t because a signed char would make codes from 0x80 up negative.
        const char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (c == '&') {
            svg += "&amp;";
        } else if (c == '<') {
            svg += "&lt;";
        } else if (c == '>') {
            svg += "&gt;";
        } else {
            appendUtf8(svg, c);
        }
    }
}

void appendRun(std::string& svg, const GlyphRun& run, double lineTopInches,
               const FaceMetrics& regular, const FaceMetrics& bold) {
    if (run.text.empty()) return;
    const RunGeometry geometry = runGeometry(run.modes.bold ? bold : regular, run);
    const double x = kHeadLeftInches + run.xInches;
    const double y = kHeadTopInches + lineTopInches + geometry.baselineInches;
    // The text holds one byte per printer cell, so its size times the cell width is the run's
    // printed length: 10 characters of 0.1 inch give a textLength of 72, whatever width the
    // browser's font has.
    svg += "<text x=\"" + points(x) + "\" y=\"" + points(y) + "\" font-size=\"" +
           points(geometry.emInches) + "\" textLength=\"" +
           points(static_cast<double>(run.text.size()) * run.cellWidthInches) +
           "\" lengthAdjust=\"spacingAndGlyphs\"";
    if (run.modes.bold) svg += " class=\"b\"";
    // Leaning over its baseline as the printer's italics do: x - slant * (y - baseline).
    if (run.modes.italic)
        svg += " transform=\"matrix(1 0 -" + std::to_string(kItalicSlant) + " 1 " +
               points(kItalicSlant * y) + " 0)\"";
    svg += '>';
    appendText(svg, run.text);
    svg += "</text>\n";
}

}  // namespace

std::string stockSvg(const std::vector<CutLabel>& labels, bool outline, const FaceMetrics& regular,
                     const FaceMetrics& bold) {
    double width = 0;
    double height = 2 * kStockMarginInches;
    for (const CutLabel& label : labels) {
        width = std::max(width, label.stock->widthInches + 2 * kStockMarginInches);
        height += label.stock->pitchInches();
    }
    const std::string w = points(width);
    const std::string h = points(height);
    // The size in pt and the viewBox carry the same figures, so one unit inside the drawing is one
    // point.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "pt\" height=\"" +
                      h + "pt\" viewBox=\"0 0 " + w + " " + h + "\" xml:space=\"preserve\">\n";
    svg +=
        "<style>text{font-family:\"DejaVu Sans Mono\",monospace;white-space:pre}"
        ".b{font-weight:bold}</style>\n";
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n";
    char grey[8];
    // A grey of 0.5 gives 127, so #7f7f7f; with its closing zero that fills the 8 characters.
    std::snprintf(grey, sizeof grey, "#%02x%02x%02x", static_cast<int>(kOutlineGrey * 255),
                  static_cast<int>(kOutlineGrey * 255), static_cast<int>(kOutlineGrey * 255));
    double top = kStockMarginInches;
    for (const CutLabel& label : labels) {
        const LabelStock& stock = *label.stock;
        svg +=
            "<g transform=\"translate(" + points(kStockMarginInches) + " " + points(top) + ")\">\n";
        if (outline) {
            // Half a side is the largest radius at which two corners still fit on a small label.
            const double corner =
                std::min({kCornerInches, stock.widthInches / 2, stock.heightInches / 2});
            // points() multiplies by 72, so a width already in points is divided by 72 first.
            svg += "<rect width=\"" + points(stock.widthInches) + "\" height=\"" +
                   points(stock.heightInches) + "\" rx=\"" + points(corner) +
                   "\" fill=\"none\" stroke=\"" + grey + "\" stroke-width=\"" +
                   points(kOutlineWidthPoints / kPointsPerInch) + "\"/>\n";
        }
        for (const PrintedLine& line : label.lines)
            for (const GlyphRun& run : line.runs)
                appendRun(svg, run, static_cast<double>(line.y) / kVerticalUnitsPerInch, regular,
                          bold);
        svg += "</g>\n";
        top += stock.pitchInches();
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace qm
