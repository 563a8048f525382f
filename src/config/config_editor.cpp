#include "config/config_editor.h"

#include <array>
#include <string_view>

#include "base/banners.h"
#include "base/error_numbers.h"
#include "base/text.h"
#include "config/config_file.h"
#include "console/line_editor.h"
#include "console/output.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "services/dos_services.h"

namespace qm {

namespace {

constexpr char kLightShade = '\xB0';
constexpr int kFieldForeground = colour::yellow;  // as the form window
constexpr int kFieldBackground = colour::blue;

constexpr std::string_view kFormatHelp =
    "1) Name/Size/Date    2) Name/Size    3) Name Only    4) Name/Comment";
constexpr std::string_view kSizeHelp =
    "1) 3 1/2 x 15/16   2) 4 x 1 7/16   3) 2 3/4 x 2 3/4   4) 2 x 2 3/4";

constexpr std::string_view kLengthMessage =
    "Invalid code-Must be 3 digits each-See Documentation... ";
constexpr std::string_view kNumbersMessage = "Printer codes must be NUMBERS only... ";
// Three digits above 255 fit no byte; the editor refuses them rather than send a wrong byte.
constexpr std::string_view kByteRangeMessage = "Printer codes must be 000 to 255... ";

// A DOS file name cannot hold these; the slashes would also lead out of the program directory.
constexpr std::string_view kNotInFileNames = "\"*+,/:;<=>?[\\]|\x7f";
constexpr std::string_view kNoNameMessage = "A configuration file needs a name before its dot... ";

// Paired by index with settings.printerCodes, so the order must follow that array. The labels are
// padded to 14 characters, which lines up their colons.
constexpr std::array<std::string_view, PrinterCodes::count> kCodeLabels = {
    "       EXPAND:", "   EXPAND OFF:", "    CONDENSED:", "CONDENSED OFF:", "         BOLD:",
    "     BOLD OFF:", "    SUBSCRIPT:", "SUBSCRIPT OFF:", "     LINE SET:", "        RESET:",
};
// The ten codes take rows 7 to 16, between the divider on row 6 and the form's bottom edge on row
// 17.
constexpr int kFirstCodeRow = 7;
// Room for eight codes of three digits. Keep it a multiple of three, or cutting a longer value to
// this width would split a code.
constexpr int kCodeWidth = 24;

struct FieldPlace {
    int row;
    int column;
    std::string_view label;
};
constexpr FieldPlace kDriveField{3, 12, "DRIVE (A/B):"};
constexpr FieldPlace kFormatField{4, 12, "LABEL FORMAT (1-4):"};
constexpr FieldPlace kSizeField{5, 12, "LABEL SIZE (1-4):"};
constexpr FieldPlace kPromptField{3, 41, "PROMPT FOR VOLUME (Y/N):"};
constexpr FieldPlace kPortField{4, 41, "PRINTER PORT (1-2):"};

void fillRows(Console& console, int firstRow, int lastRow) {
    const std::string shade(kScreenColumns, kLightShade);
    for (int row = firstRow; row <= lastRow; ++row) {
        videoWrite(console, shade, row, 1, attributeOf(15, 0));
    }
}

void drawBottomRow(Console& console) {
    fillRows(console, 25, 25);
    printAt(console, 25, 0, 7, 0, kWideBanner);
}

// Edits a one-character field in the edit form; a longer hand-edited value is cut first.
void editField(Console& console, const FieldPlace& place, std::string& text) {
    text = text.substr(0, 1);
    editLine(console, place.row, place.column, -1, kFieldForeground, kFieldBackground, place.label,
             text);
}

// The help box uses rows 20 to 22, below the form, and is shaded over again afterwards so that the
// next field starts without it.
void editFieldWithHelp(Console& console, const FieldPlace& place, std::string_view help,
                       std::string& text) {
    drawBox(console, 20, 2, 22, 78, 2, 14, 4);
    printAt(console, 21, 0, 15, 4, help);
    editField(console, place, text);
    fillRows(console, 20, 22);
}

// The message is written over the banner on row 25, so the row is drawn again once marqueeWait
// returns.
void refuseEntry(Console& console, std::string_view message) {
    errorBuzz(console);
    marqueeWait(console, 25, 0, 7, 0, message);
    drawBottomRow(console);
}

// Empty text passes, so this check does not refuse a printer code left blank.
bool allDigits(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

constexpr std::string_view kSaveLabel = "Save as Configuration Filename:";
// After a failed save; as long as the first label, so that the field stays where it was.
constexpr std::string_view kSaveAgainLabel = "Save as (empty: leave unsaved):";

// Asks for the save name; Esc clears the field as everywhere. An empty answer keeps the
// suggestion, or after a failed save leaves without saving (false).
bool editSaveName(Console& console, ProgramSettings& settings, bool afterFailure) {
    drawBox(console, 19, 15, 21, 65, 6, 15, 1);
    const std::string& name = settings.configFileName;
    std::string answer = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    answer = answer.substr(0, 8);
    editLine(console, 20, 0, -8, kFieldForeground, kFieldBackground,
             afterFailure ? kSaveAgainLabel : kSaveLabel, answer, {kNotInFileNames});
    if (answer.find_first_not_of(' ') == std::string::npos) return !afterFailure;
    settings.configFileName = answer;
    return true;
}

// The message row's words for a save that failed: where, and why.
std::string saveFailureMessage(const std::string& path, const DosError& error) {
    std::string condition(errorCondition(error.number));
    if (condition.empty()) condition = "error " + std::to_string(error.number);
    const std::string head = "Not saved: ";
    const std::string tail = " (" + condition + ")... ";
    // What the fixed words and the reason leave of the row: on 80 columns, a reason of 12
    // characters leaves 80 - 2 - 11 - 19 = 48 for the path. The arithmetic is unsigned, so reasons
    // must stay short enough to leave room.
    const std::size_t room = kScreenColumns - 2 - head.size() - tail.size();
    return head + pathCutToFit(path, room) + tail;
}

// Asks for the file name and saves; a save that fails says why on row 25 and asks again (the
// old file stays as it was), where an empty answer leaves without saving, the name as on entry.
bool saveUnderChosenName(Console& console, Dos& dos, ProgramSettings& settings) {
    const std::string nameOnEntry = settings.configFileName;
    for (bool failed = false;;) {
        if (!editSaveName(console, settings, failed)) {
            settings.configFileName = nameOnEntry;
            return false;
        }
        normalizeConfigFileName(settings);
        if (settings.configFileName == ".CFG") {
            refuseEntry(console, kNoNameMessage);
            continue;
        }
        try {
            saveConfiguration(dos, settings);
            return true;
        } catch (const DosError& error) {
            refuseEntry(console, saveFailureMessage(configurationFilePath(settings), error));
            failed = true;
        }
    }
}

}  // namespace

// Asks again until the digits form whole codes. Length is checked first, then digits, then range,
// so codesToBytesChecked sees only complete groups of digits: "27" fails on length, "02A" on
// digits and "300" on range, while "027069" passes as 27 and 69.
void editPrinterCode(Console& console, int row, const std::string& label, PrinterCode& code) {
    for (;;) {
        code.digits = code.digits.substr(0, kCodeWidth);
        editLine(console, row, 0, -kCodeWidth, kFieldForeground, kFieldBackground, label,
                 code.digits);
        if (code.digits.size() % 3 != 0) {
            refuseEntry(console, kLengthMessage);
        } else if (!allDigits(code.digits)) {
            refuseEntry(console, kNumbersMessage);
        } else if (!codesToBytesChecked(code.digits)) {
            refuseEntry(console, kByteRangeMessage);
        } else {
            return;
        }
    }
}

// Returns true once the file is written and false after Esc at the file name. In both cases the
// other answers stay in settings; only the name is put back.
bool editConfiguration(Console& console, Dos& dos, ProgramSettings& settings) {
    clearScreen(console);
    fillRows(console, 1, 25);
    printAt(console, 25, 0, 7, 0, kWideBanner);
    // Must come before the fields are shown, since they offer what settings holds. Without a file,
    // the caller's values are the starting point.
    if (fileExists(dos, configurationFilePath(settings))) loadConfiguration(dos, settings);

    drawBox(console, 2, 10, 17, 70, 6, 14, 1, " Configuration ");
    drawDivider(console, 6, 10, 6, 70, 2, 14, 1);

    do {
        editField(console, kDriveField, settings.drive);
        // Capitals come before the test, so "a" is accepted and kept as "A".
        settings.drive = toCapitals(settings.drive);
    } while (settings.drive != "A" && settings.drive != "B");

    do {
        // The test compares strings, not numbers: empty text sorts before "0" and is asked for
        // again, "1" to "4" pass, and "5" does not.
        editFieldWithHelp(console, kFormatField, kFormatHelp, settings.labelFormatText);
    } while (!(settings.labelFormatText > "0" && settings.labelFormatText < "5"));

    const auto validSize = [](const std::string& t) {
        return t == "1" || t == "2" || t == "3" || t == "4";
    };
    do {
        editFieldWithHelp(console, kSizeField, kSizeHelp, settings.labelSizeText);
    } while (!validSize(settings.labelSizeText));

    do {
        editField(console, kPromptField, settings.promptForVolume);
        settings.promptForVolume = toCapitals(settings.promptForVolume);
    } while (settings.promptForVolume != "Y" && settings.promptForVolume != "N");

    do {
        editField(console, kPortField, settings.printerPortText);
    } while (settings.printerPortText != "1" && settings.printerPortText != "2");

    for (int i = 0; i < PrinterCodes::count; ++i) {
        editPrinterCode(console, kFirstCodeRow + i, std::string(kCodeLabels[i]),
                        settings.printerCodes[i]);
    }

    return saveUnderChosenName(console, dos, settings);
}

}  // namespace qm
