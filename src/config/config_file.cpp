#include "config/config_file.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "console/output.h"
#include "console/prompts.h"
#include "services/dos_services.h"

namespace qm {

namespace {

constexpr std::size_t kMaxDirectoryLength = 120;
// A configuration file is 16 short lines; bytes past this are not read, so that a wrong path
// (a device, a huge file) cannot make the load run for ever.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr char kEndOfFileMark = '\x1A';  // DOS editors may end a text file with Ctrl+Z

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Fields as the BASIC INPUT statement reads them from a file: blanks before a field are skipped;
// a field ends at a comma or at the end of its line (CR LF, LF or CR); a field that begins with a
// double quote runs to the next double quote, which is not part of it, and whatever follows the
// closing quote up to the comma or line end is ignored. An unclosed quote ends at its line end.
// Blanks after an unquoted field are trimmed, so "Y " reads as "Y".
class FieldReader {
public:
    explicit FieldReader(std::string_view content)
        : content_(content.substr(0, content.find(kEndOfFileMark))) {}

    std::string next() {
        if (pos_ >= content_.size()) {
            throw DosError(
                dos_error::inputPastEnd, 0,
                "configuration file ends before field " + std::to_string(fieldNumber_ + 1));
        }
        ++fieldNumber_;
        while (pos_ < content_.size() && isBlank(content_[pos_])) ++pos_;
        std::string field;
        if (pos_ < content_.size() && content_[pos_] == '"') {
            const std::size_t start = ++pos_;
            while (pos_ < content_.size() && content_[pos_] != '"' && !isLineEnd(content_[pos_])) {
                ++pos_;
            }
            field = content_.substr(start, pos_ - start);
            if (pos_ < content_.size() && content_[pos_] == '"') ++pos_;
            skipToDelimiter();
        } else {
            const std::size_t start = pos_;
            skipToDelimiter();
            field = trimmed(content_.substr(start, pos_ - start), kBlanksAndTabs);
        }
        consumeDelimiter();
        return field;
    }

private:
    void skipToDelimiter() {
        while (pos_ < content_.size() && content_[pos_] != ',' && !isLineEnd(content_[pos_])) {
            ++pos_;
        }
    }
    void consumeDelimiter() {
        if (pos_ >= content_.size()) return;
        const char c = content_[pos_++];
        if (c == '\r' && pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
    }

    std::string_view content_;
    std::size_t pos_ = 0;
    int fieldNumber_ = 0;
};

std::string readWholeFile(Dos& dos, const std::string& path) {
    auto file = dos.openFile(path, FileMode::input);
    std::string content;
    char buffer[4096];
    while (content.size() < kMaxFileBytes) {
        const std::size_t n =
            file->read(buffer, std::min(sizeof buffer, kMaxFileBytes - content.size()));
        if (n == 0) break;
        content.append(buffer, n);
    }
    file->close();
    return content;
}

// The message must stay inside the window (columns 6 to 73); a long host path loses its
// beginning to "..." rather than running over the frame or wrapping to the next row.
std::string missingFileMessage(const std::string& path) {
    constexpr std::size_t kInnerWidth = 68;
    const std::string tail = " does not exist! Refer to documentation.";
    return pathCutToFit(path, kInnerWidth - tail.size()) + tail;
}

}  // namespace

void readProgramDirectory(ProgramSettings& settings, const char* const* environment) {
    settings.programDirectory.clear();
    if (environment == nullptr) return;
    for (const char* const* entry = environment; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() < 4 || toCapitals(text.substr(0, 4)) != "QM4=") continue;
        // On Linux an empty value means the current directory: the DOS reading, the root of
        // the current drive, has no counterpart here.
        const std::string value = trimmed(text.substr(4, kMaxDirectoryLength), kBlanksAndTabs);
        if (value.empty()) return;
        settings.programDirectory = value;
        if (settings.programDirectory.back() != '/') settings.programDirectory += '/';
        return;
    }
}

void normalizeConfigFileName(ProgramSettings& settings) {
    std::string_view name = settings.configFileName;
    name = name.substr(0, name.find('.'));
    settings.configFileName = toCapitals(trimmed(name, kBlanksAndTabs)) + ".CFG";
}

void parseConfiguration(std::string_view content, ProgramSettings& settings) {
    FieldReader fields(content);
    const std::string versionText = fields.next();
    const double version = numericValue(versionText);
    if (version > 0) {
        settings.promptForVolume = fields.next();
        setDrive(settings, fields.next());
    } else {
        setDrive(settings, versionText);
        settings.promptForVolume = "Y";
    }
    settings.labelFormatText = fields.next();
    settings.labelFormat = roundHalfEven(numericValue(settings.labelFormatText));
    if (version > 2) {
        settings.labelSizeText = fields.next();
        settings.labelSize = roundHalfEven(numericValue(settings.labelSizeText));
    } else {
        settings.labelSize = 1;
    }
    settings.printerPortText = fields.next();
    settings.printerPort = roundHalfEven(numericValue(settings.printerPortText));
    for (int i = 0; i < PrinterCodes::count; ++i) {
        PrinterCode& code = settings.printerCodes[i];
        code.digits = fields.next();
        code.bytes = codesToBytes(code.digits);
    }
}

void loadConfiguration(Dos& dos, ProgramSettings& settings) {
    const std::string content = readWholeFile(dos, configurationFilePath(settings));
    parseConfiguration(content, settings);
}

std::string configurationFileContent(const ProgramSettings& settings) {
    std::string content;
    const auto line = [&content](const std::string& text) { content += text + "\r\n"; };
    line("4.0");
    line(settings.promptForVolume);
    line(settings.drive);
    line(settings.labelFormatText);
    line(settings.labelSizeText);
    line(settings.printerPortText);
    for (int i = 0; i < PrinterCodes::count; ++i) line(settings.printerCodes[i].digits);
    return content;
}

void saveConfiguration(Dos& dos, const ProgramSettings& settings) {
    dos.replaceFile(configurationFilePath(settings), configurationFileContent(settings));
}

void loadOrReportConfiguration(Console& console, Dos& dos, ProgramSettings& settings) {
    settings.configLoaded = true;
    const std::string path = configurationFilePath(settings);
    if (fileExists(dos, path)) {
        loadConfiguration(dos, settings);
        return;
    }
    errorBuzz(console);
    drawBox(console, 17, 5, 19, 74, 8, 14, 4);
    printAt(console, 18, 0, 14, 4, missingFileMessage(path));
    drawBox(console, 20, 25, 22, 55, 8, 14, 1);
    marqueeWait(console, 21, 0, 14, 1, " Any key to continue...  ");
    settings.configLoaded = false;
}

}  // namespace qm
