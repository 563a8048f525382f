/*
 * Fills print patterns with values by scanning each pattern once from left to right.
 * appendTemplate copies plain characters, and at a backslash or "#" asks a helper how long the
 * field is; a length of 0 means the character is plain after all. Each field takes the next value,
 * converts it to the field's kind and fits it to the width. formatTemplate does the same into a
 * new string.
 */
#include "labels/label_template.h"

#include <cstdlib>

namespace qm {

namespace {

std::string withCommas(const std::string& digits) {
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before
        // the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string numberText(long long number, bool commas) {
    // Built from the magnitude so that the smallest long long does not overflow on negation.
    unsigned long long magnitude = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                              : static_cast<unsigned long long>(number);
    std::string digits = std::to_string(magnitude);
    // Grouping comes before the sign is added; otherwise -123456 would become "-,123,456".
    if (commas) digits = withCommas(digits);
    return number < 0 ? "-" + digits : digits;
}

std::string valueAsText(const TemplateValue& value) {
    return value.isNumber ? numberText(value.number, false) : std::string(value.text);
}

long long valueAsNumber(const TemplateValue& value) {
    // The copy supplies the terminating null that atoll needs and a view may lack. Text without a
    // leading number gives 0.
    return value.isNumber ? value.number : std::atoll(std::string(value.text).c_str());
}

// Length of the text field starting at pattern[at] (a backslash), or 0 when none starts there.
std::size_t textFieldLength(std::string_view pattern, std::size_t at) {
    std::size_t end = at + 1;
    while (end < pattern.size() && pattern[end] == ' ') ++end;
    // The length includes both backslashes, so two adjacent ones form a field of 2.
    return end < pattern.size() && pattern[end] == '\\' ? end - at + 1 : 0;
}

// Length of the numeric field starting at pattern[at] (a "#"): "#" and "," up to the last "#".
std::size_t numericFieldLength(std::string_view pattern, std::size_t at) {
    std::size_t end = at, lastHash = at;
    while (end < pattern.size() && (pattern[end] == '#' || pattern[end] == ',')) {
        if (pattern[end] == '#') lastHash = end;
        ++end;
    }
    // A comma after the last "#" stays outside the field and prints as plain text.
    return lastHash - at + 1;
}

}  // namespace

std::string fitTextField(std::string_view text, int width) {
    // A negative width would turn into a huge size in the casts below.
    if (width <= 0) return {};
    std::string field(text.substr(0, static_cast<std::size_t>(width)));
    field.resize(static_cast<std::size_t>(width), ' ');
    return field;
}

std::string fitNumericField(long long number, int width, bool commas) {
    std::string digits = numberText(number, commas);
    // The width includes commas and sign: 1234 with commas fits 5 characters, but in 4 it gives
    // "%1,234" and lengthens the line.
    if (static_cast<int>(digits.size()) > width) return "%" + digits;
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

void appendTemplate(std::string& out, std::string_view pattern,
                    std::initializer_list<TemplateValue> values) {
    const TemplateValue* next = values.begin();
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char c = pattern[at];
        std::size_t length = 0;
        if (c == '\\') length = textFieldLength(pattern, at);
        if (c == '#') length = numericFieldLength(pattern, at);
        if (length == 0) {
            out += c;
            ++at;
            continue;
        }
        // Plain text after the unfilled field is dropped as well.
        if (next == values.end()) return;
        const int width = static_cast<int>(length);
        if (c == '\\') {
            out += fitTextField(valueAsText(*next), width);
        } else {
            const bool commas = pattern.substr(at, length).find(',') != std::string_view::npos;
            out += fitNumericField(valueAsNumber(*next), width, commas);
        }
        ++next;
        at += length;
    }
}

std::string formatTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values) {
    std::string out;
    appendTemplate(out, pattern, values);
    return out;
}

}  // namespace qm
