#pragma once
// Shared pieces of the configuration tests: a program on headless devices and readable forms of
// the settings and the screen.

#include <string>

#include "config/program_settings.h"
#include "support/fake_dos.h"
#include "base/text.h"
#include "program.h"
#include "support/test_console.h"

namespace qm::test {

// The sample file for a 9-pin printer, as the editor writes it.
inline const std::string kEpson9File =
    "4.0\r\nY\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n"
    "027083001\r\n027084\r\n027051018\r\n027064\r\n";

struct ConfigFixture {
    TestConsole tc;
    FakeDos dos;
    Program program{tc.console, dos};
    ProgramSettings& settings = program.settings;
};

// The stored and derived fields in one line, so that a table of files reads at a glance.
inline std::string summary(const ProgramSettings& s) {
    std::string out = "prompt=" + s.promptForVolume + " drive=" + s.drive + " scan=" + s.scanPath +
                      " format=" + s.labelFormatText + "/" + std::to_string(s.labelFormat) +
                      " size=" + s.labelSizeText + "/" + std::to_string(s.labelSize) +
                      " port=" + s.printerPortText + "/" + std::to_string(s.printerPort) +
                      " codes=";
    for (int i = 0; i < PrinterCodes::count; ++i) {
        if (i) out += "|";
        out += s.printerCodes[i].digits;
    }
    return out;
}

// Rows of the screen as UTF-8 text, one line each.
inline std::string screenText(const Screen& screen, int firstRow, int lastRow, int from = 1,
                              int to = 80) {
    std::string out;
    for (int row = firstRow; row <= lastRow; ++row) {
        out += cp437StringToUtf8(screen.rowText(row, from, to)) + "\n";
    }
    return out;
}

}  // namespace qm::test
