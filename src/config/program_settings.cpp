/*
 * Turns the printer codes' digit text into the bytes for the printer, and builds the file and scan
 * paths from the settings. A conversion runs from codesToBytes through codesToBytesChecked to
 * groupOutsideByteRange, which looks at all groups before the first byte is made, so a code
 * converts whole or not at all.
 */
#include "config/program_settings.h"

#include <utility>

#include "base/text.h"

namespace qm {

// Goes through the const overload so that the index order is written once; the cast only takes off
// the const that as_const added.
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
    // Index 9 and any index out of range, negative ones included, end up here, so a wrong index
    // reads or changes reset.
    default: return reset;
    }
}

std::string configurationFilePath(const ProgramSettings& settings) {
    return settings.programDirectory + settings.configFileName;
}

std::optional<std::string> codesToBytesChecked(std::string_view digits) {
    if (!groupOutsideByteRange(digits).empty()) return std::nullopt;
    std::string bytes;
    // 027069 gives the bytes 27 and 69. A short last group counts too: 0277 gives 27 and 7. Empty
    // digits give an empty string, not nullopt.
    for (std::size_t start = 0; start < digits.size(); start += 3)
        bytes += static_cast<char>(roundHalfEven(numericValue(digits.substr(start, 3))));
    return bytes;
}

std::string groupOutsideByteRange(std::string_view digits) {
    for (std::size_t start = 0; start < digits.size(); start += 3) {
        const std::string_view group = digits.substr(start, 3);
        const int value = roundHalfEven(numericValue(group));
        if (value < 0 || value > 255) return std::string(group);
    }
    return {};
}

std::string_view printerCodeName(int index) {
    static constexpr std::string_view kNames[PrinterCodes::count] = {
        "EXPAND",   "EXPAND OFF", "CONDENSED",     "CONDENSED OFF", "BOLD",
        "BOLD OFF", "SUBSCRIPT",  "SUBSCRIPT OFF", "LINE SET",      "RESET"};
    return index >= 0 && index < PrinterCodes::count ? kNames[index] : std::string_view();
}

std::string codesToBytes(std::string_view digits) {
    // A group that is no byte value makes the whole code send nothing: a printer command with one
    // byte missing or changed would take the label text that follows as its parameters.
    return codesToBytesChecked(digits).value_or(std::string());
}

void setDrive(ProgramSettings& settings, const std::string& drive) {
    settings.drive = drive;
    settings.scanPath = drive + ":\\*.*";
}

}  // namespace qm
