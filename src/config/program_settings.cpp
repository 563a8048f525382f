#include "config/program_settings.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <utility>

namespace qm {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

PrinterCode& PrinterCodes::operator[](int index) {
    return const_cast<PrinterCode&>(std::as_const(*this)[index]);
}

const PrinterCode& PrinterCodes::operator[](int index) const {
    switch (index) {
    case 0: return expand;
    case 1: return expandOff;
    case 2: return condensed;
    case 3: return condensedOff;
    case 4: return bold;
    case 5: return boldOff;
    case 6: return subscript;
    case 7: return subscriptOff;
    case 8: return lineSet;
    default: return reset;
    }
}

std::string configurationFilePath(const ProgramSettings& settings) {
    return settings.programDirectory + settings.configFileName;
}

std::optional<std::string> codesToBytesChecked(std::string_view digits) {
    std::string bytes;
    for (std::size_t start = 0; start < digits.size(); start += 3) {
        const int value = roundHalfEven(numericValue(digits.substr(start, 3)));
        if (value < 0 || value > 255) return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string codesToBytes(std::string_view digits) {
    // A group that is no byte value makes the whole code send nothing: a printer command with one
    // byte missing or changed would take the label text that follows as its parameters.
    return codesToBytesChecked(digits).value_or(std::string());
}

double numericValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    bool anyDigit = i > digitsStart;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        anyDigit = anyDigit || i > fractionStart;
    }
    if (!anyDigit) return 0.0;
    // from_chars takes no "+" and never consults the locale (a program with LC_NUMERIC set to a
    // comma locale would read "2.5" as 2 through strtod).
    std::string_view number = text.substr(start, i - start);
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large, or too small to tell from 0: a non-zero digit before the point decides.
        const std::string_view whole = number.substr(0, number.find('.'));
        value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

int roundHalfEven(double value) {
    // Values beyond the int range (only from hand-edited files) are held at its ends.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
    return static_cast<int>(rounded);
}

char toCapital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string toCapitals(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = toCapital(c);
    return result;
}

void setDrive(ProgramSettings& settings, const std::string& drive) {
    settings.drive = drive;
    settings.scanPath = drive + ":\\*.*";
}

}  // namespace qm
