// The configuration reader on arbitrary bytes: it may only raise error 62, and whatever it reads
// must survive a save and a second read unchanged when the texts are plain.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config_file.h"

namespace {

// True for a text that a save and a second read bring back unchanged. An empty text counts. A
// quote is refused only at the front and blanks at either end, while a comma, CR, LF or 1Ah is
// refused anywhere.
bool isPlain(const std::string& text) {
    if (text.empty()) return true;
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '"') return false;
    if (text.back() == ' ' || text.back() == '\t') return false;
    return text.find_first_of(std::string(",\r\n\x1A", 4)) == std::string::npos;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    qm::ProgramSettings settings;
    try {
        qm::parseConfiguration(content, settings);
    } catch (const qm::DosError& error) {
        // Any other error number aborts, and an exception of another type is not caught at all, so
        // both count as findings.
        check(error.number == qm::dos_error::inputPastEnd);
        return 0;
    }

    const qm::PrinterCodes& codes = settings.printerCodes;
    bool plain = isPlain(settings.promptForVolume) && isPlain(settings.drive) &&
                 isPlain(settings.labelFormatText) && isPlain(settings.labelSizeText) &&
                 isPlain(settings.printerPortText);
    for (int i = 0; i < qm::PrinterCodes::count; ++i) {
        // One byte for every three digits, rounded up for a short last group: 4 digits allow (4 +
        // 2) / 3 = 2 bytes, and no digits allow none.
        check(codes[i].bytes.size() <= (codes[i].digits.size() + 2) / 3);
        check(codes[i].bytes == qm::codesToBytes(codes[i].digits));
        plain = plain && isPlain(codes[i].digits);
    }
    // Holds for texts that are not plain too, so it is checked before they are turned away.
    check(settings.scanPath == settings.drive + ":\\*.*");
    if (!plain) return 0;

    qm::ProgramSettings again;
    // Outside any try block: a DosError on content the program itself wrote ends the run as a
    // failure.
    qm::parseConfiguration(qm::configurationFileContent(settings), again);
    check(again.promptForVolume == settings.promptForVolume);
    check(again.drive == settings.drive);
    check(again.labelFormatText == settings.labelFormatText);
    check(again.labelFormat == settings.labelFormat);
    check(again.labelSizeText == settings.labelSizeText);
    check(again.printerPortText == settings.printerPortText);
    check(again.printerPort == settings.printerPort);
    for (int i = 0; i < qm::PrinterCodes::count; ++i) {
        check(again.printerCodes[i].digits == codes[i].digits);
        check(again.printerCodes[i].bytes == codes[i].bytes);
    }
    return 0;
}
