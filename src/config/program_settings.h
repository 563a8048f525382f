#pragma once
// The one settings record of the run.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

using LabelFormat = int;  // 1 Name/Size/Date, 2 Name/Size, 3 Name only, 4 Name/Comment
using LabelSize = int;    // 1 3 1/2 x 15/16, 2 4 x 1 7/16, 3 2 3/4 x 2 3/4, 4 2 3/4 x 2

struct PrinterCode {
    std::string digits;  // groups of three decimal digits, as typed and stored
    std::string bytes;   // what is sent to the printer (codesToBytes of digits)
};

struct PrinterCodes {
    PrinterCode expand;
    PrinterCode expandOff;
    PrinterCode condensed;
    PrinterCode condensedOff;
    PrinterCode bold;
    PrinterCode boldOff;
    PrinterCode subscript;
    PrinterCode subscriptOff;
    PrinterCode lineSet;
    PrinterCode reset;

    static constexpr int count = 10;
    // Members in file and editor order, 0-based.
    PrinterCode& operator[](int index);
    const PrinterCode& operator[](int index) const;
};

struct ProgramSettings {
    std::string programDirectory;  // host path ending in "/", or empty
    std::string configFileName = "QUILLMRK.CFG";
    bool configLoaded = false;
    std::string promptForVolume;  // "Y" or "N"
    std::string drive;            // "A" or "B"
    std::string scanPath;         // drive + ":\*.*"
    std::string labelFormatText;
    std::string labelSizeText;
    std::string printerPortText;
    LabelFormat labelFormat = 0;
    LabelSize labelSize = 0;
    int printerPort = 0;
    int copies = 1;
    PrinterCodes printerCodes;
};

// programDirectory followed by configFileName.
std::string configurationFilePath(const ProgramSettings& settings);

// The bytes of a printer code: one byte per group of (at most) three characters, by its value.
// A code with a group whose value is no byte (above 255, or negative in a hand-edited file) sends
// nothing at all.
std::string codesToBytes(std::string_view digits);
// The same, but nullopt when a group's value is outside 0..255.
std::optional<std::string> codesToBytesChecked(std::string_view digits);
// The first group (as written) whose value is outside 0..255; empty when every group is a byte.
std::string groupOutsideByteRange(std::string_view digits);
// The name of a printer code by its 0-based index, as the documentation and the editor call it:
// "EXPAND", "EXPAND OFF" ... "RESET".
std::string_view printerCodeName(int index);

// Sets the drive text and the scan path that goes with it.
void setDrive(ProgramSettings& settings, const std::string& drive);

}  // namespace qm
