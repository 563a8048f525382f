/*
 * Builds the notes and warnings shown to the user, as plain strings. The functions only read their
 * arguments and return text; printing is left to the caller, which tests for an empty string or
 * list where there may be nothing to say. The offset and scale texts also go into the warning
 * about labels off the page, so a calibration reads the same in each place.
 */
#include "render/render_messages.h"

#include <cstdio>
#include <numeric>

#include "base/text.h"

namespace qm {
namespace {

constexpr double kMmPerInch = 25.4;

// The format must hold exactly one conversion, for a double; a longer result is cut at 39
// characters.
std::string formatted(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// n twelfths of an inch as a reduced fraction ("1/12", "1/6", "1").
std::string twelfths(int n) {
    // For 18 the divisor is 6, which gives "3/2"; for 0 it is 12, which gives plain "0".
    int divisor = std::gcd(n, 12);
    int numerator = n / divisor;
    int denominator = 12 / divisor;
    return denominator == 1 ? std::to_string(numerator)
                            : std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", b);
    return text;
}

std::string listOf(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The first item is tested first, so a single number gets no " and "; three give "1, 2 and
        // 3".
        text += i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

}  // namespace

std::string pinsNote(const std::optional<LineSpacingHint>& hint) {
    if (!hint) {
        return "read as a 9-pin printer's stream: no line spacing in it tells 9-pin from 24-pin "
               "(--24pin for a 24-pin printer)";
    }
    bool nine = hint->pins == PrinterPins::nine;
    // ESC 3 counts 1/216 or 1/180 inch, ESC A 1/72 or 1/60 inch.
    int perTwelfth = hint->command == '3' ? (nine ? 18 : 15) : (nine ? 6 : 5);
    // 216 / 12 is 18 units to a twelfth of an inch; 180, 72 and 60 give 15, 6 and 5. ESC 3 36 on a
    // 9-pin printer is thus 36 / 18 = 2 twelfths, shown as 1/6. The division drops a remainder, so
    // the fraction is exact only for multiples.
    return std::string("read as a ") + (nine ? "9-pin" : "24-pin") + " printer's stream: ESC " +
           hint->command + " " + std::to_string(hint->value) + " is " +
           twelfths(hint->value / perTwelfth) + " inch line spacing on " +
           (nine ? "a 9-pin printer (--24pin reads it as 24-pin)"
                 : "a 24-pin printer (--9pin reads it as 9-pin)");
}

std::vector<std::string> controlByteWarnings(const std::vector<UpperControlByte>& bytes,
                                             const std::vector<CutLabel>& labels) {
    std::vector<std::string> warnings;
    // 0 marks that no label has begun, so it must not be a label's number. The bytes of one label
    // have to come one after another, or that label gets a second warning.
    int label = 0;
    std::string warning;
    for (const ControlByteOnLabel& b : locateOnLabels(bytes, labels)) {
        std::string glyph = cp437ToUtf8(b.byte);
        // Clearing the top bit maps 128 to 159 onto the control codes 0 to 31: 9Bh becomes 1Bh,
        // the code of ESC.
        std::string what = "line " + std::to_string(b.line) + ": byte " + hexByte(b.byte) + " (\"" +
                           glyph + "\") is a printer command, " +
                           std::string(controlCodeEffect(b.byte & 0x7F));
        if (b.label != label) {
            if (!warning.empty()) {
                warnings.push_back(warning);
            }
            label = b.label;
            warning = "label " + std::to_string(label) + ", " + what;
        } else {
            warning += "; " + what;
        }
    }
    // The loop stores a warning only when the next label begins, so the last one is stored here.
    if (!warning.empty()) {
        warnings.push_back(warning);
    }
    return warnings;
}

std::string sizeText(int size) {
    const LabelSizeInfo* info = labelSizeInfo(size);
    return "size " + std::to_string(size) +
           (info ? " (" + std::string(info->inchText) + ")" : std::string());
}

std::string labelSetName(const std::vector<StreamLabelSet>& sets, std::size_t k) {
    // firstLabel counts from 0, the text from 1: firstLabel 3 with labelCount 2 gives labels 4 to
    // 5. k must be below sets.size().
    const int first = sets[k].firstLabel + 1;
    const int last = sets[k].firstLabel + sets[k].labelCount;
    return "label set " + std::to_string(k + 1) + " (" +
           (first == last ? "label " + std::to_string(first)
                          : "labels " + std::to_string(first) + " to " + std::to_string(last)) +
           ")";
}

std::vector<std::string> labelSetWarnings(const std::vector<StreamLabelSet>& sets, int forcedSize) {
    std::vector<std::string> warnings;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const StreamLabelSet& set = sets[k];
        // With a forced size only a set that states a different one is worth a warning. Without
        // it, an untold size is the one of the set before, which the first set does not have.
        if (forcedSize != 0) {
            if (set.sizeTold && set.size != forcedSize)
                warnings.push_back("label set " + std::to_string(k + 1) +
                                   " of the stream is laid out for " + sizeText(set.size) +
                                   "; it is cut as " + sizeText(forcedSize) + " as --size asks");
        } else if (k > 0 && !set.sizeTold) {
            warnings.push_back(labelSetName(sets, k) + ": no heading rule tells its size; cut as " +
                               sizeText(set.size) + " like the set before it (choose with --size)");
        }
    }
    return warnings;
}

std::string offsetText(const SheetCalibration& calibration) {
    // The plus in the format shows the sign of positive values too: 0.03 inch gives "+0.76 mm".
    return formatted("%+.2f mm", calibration.offsetXInches * kMmPerInch) + ", " +
           formatted("%+.2f mm", calibration.offsetYInches * kMmPerInch);
}

std::string scaleText(const SheetCalibration& calibration) {
    std::string text = formatted("%.2f%%", calibration.scaleX * 100);
    // One figure stands for both directions when they are equal. A single --scale value is copied
    // to both, so the exact comparison holds for it.
    if (calibration.scaleY != calibration.scaleX) {
        text += " across, " + formatted("%.2f%%", calibration.scaleY * 100) + " down";
    }
    return text;
}

std::string offPageWarning(const LabelSheet& sheet, const SheetCalibration& calibration,
                           const PageOverrun& overrun) {
    if (overrun.positions.empty()) {
        return {};
    }
    std::string edges;
    auto edge = [&](double inches, const char* name) {
        // Amounts up to a millionth of an inch count as rounding noise, so a label lying just on
        // the edge is not reported.
        if (inches > 1e-6) {
            edges += std::string(edges.empty() ? "" : ", ") +
                     formatted("%.2f mm", inches * kMmPerInch) + " past the " + name;
        }
    };
    edge(overrun.leftInches, "left edge");
    edge(overrun.topInches, "top edge");
    edge(overrun.rightInches, "right edge");
    edge(overrun.bottomInches, "bottom edge");
    return std::string(overrun.positions.size() == 1 ? "label " : "labels ") +
           listOf(overrun.positions) + " of " + std::string(sheet.name) +
           (overrun.positions.size() == 1 ? " runs " : " run ") + edges +
           " of the page with offset " + offsetText(calibration) + " and scale " +
           scaleText(calibration);
}

}  // namespace qm
