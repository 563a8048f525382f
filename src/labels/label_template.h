#pragma once
// The template notation of printed fields. A text field is a backslash, n blanks and a backslash
// (n+2 wide, the text left-aligned, filled or cut); a numeric field is a run of "#" with ","
// among them (the number right-aligned, commas between groups of three digits when the run holds
// one, "%" and the whole number when it does not fit); every other character prints as it stands.

#include <initializer_list>
#include <string>
#include <string_view>

namespace qm {

// One value for a field: a text or a number.
struct TemplateValue {
    TemplateValue(std::string_view text_) : text(text_) {}
    TemplateValue(const std::string& text_) : text(text_) {}
    TemplateValue(const char* text_) : text(text_) {}
    TemplateValue(long long number_) : number(number_), isNumber(true) {}
    TemplateValue(int number_) : number(number_), isNumber(true) {}

    std::string_view text;
    long long number = 0;
    bool isNumber = false;
};

// The text in a field of width characters: filled with blanks on the right, or cut.
std::string fitTextField(std::string_view text, int width);

// The number right-aligned in width characters; "%" and the whole number when it is wider.
std::string fitNumericField(long long number, int width, bool withCommas);

// Appends the template filled with values in field order. Output stops at a field that has no
// value left, as the templates are written with exactly as many fields as values.
void appendTemplate(std::string& out, std::string_view pattern,
                    std::initializer_list<TemplateValue> values);

std::string formatTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values);

}  // namespace qm
