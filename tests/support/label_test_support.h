#pragma once
// A program on headless devices with the ESC/P working codes of a 9-pin printer, catalog rows as
// a Read leaves them, and the printer byte stream written visibly for golden files.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "program.h"
#include "support/fake_dos.h"
#include "support/test_console.h"

namespace qm::test {

// The ESC/P codes of a 9-pin Epson printer, as a configuration file holds them.
inline void useEscpCodes(ProgramSettings& settings) {
    const char* digits[PrinterCodes::count] = {
        "014",    "020",       "015027108001", "018",    "027069",
        "027070", "027083001", "027084",       "027051018", "027064"};
    for (int i = 0; i < PrinterCodes::count; ++i) {
        settings.printerCodes[i].digits = digits[i];
        settings.printerCodes[i].bytes = codesToBytes(digits[i]);
    }
}

// One copy of program's label set on its printer channel, as each copy of a Print goes out; the
// labels it took.
inline int printCopy(Program& program) {
    return printLabelSet(labelJobOf(program), printerSink(program));
}

struct LabelProgram {
    TestConsole tc;
    FakeDos dos;
    Program program{tc.console, dos};

    LabelProgram(int size = 1, int format = 1) {
        ProgramSettings& s = program.settings;
        s.labelSize = size;
        s.labelFormat = format;
        s.printerPort = 1;
        s.copies = 1;
        s.drive = "A";
        useEscpCodes(s);
        program.catalog.readDate = "12/21/1990";
        program.catalog.totalBytes = 1457664;
        program.catalog.freeBytes = 1213952;
        program.printerChannel = dos.openPrinter(1);
    }
    std::string& printed() { return dos.printers[1].output; }

    // A row as a Read leaves it: name padded to 12, size 7 wide, date " 1-05-1990".
    void addFile(const std::string& name, const std::string& size, const std::string& date,
                 const std::string& comment = {}) {
        DiskCatalog& c = program.catalog;
        CatalogEntry& e = c.entries[static_cast<std::size_t>(++c.entryCount)];
        e.name = name;
        e.name.resize(12, ' ');
        e.sizeText = std::string(size.size() < 7 ? 7 - size.size() : 0, ' ') + size;
        e.date = date;
        e.time = "12:00:00pm";
        e.attributes = "_____A";
        e.comment = comment;
        c.filesRead = c.entryCount;
    }
    // n files NAME0001.DAT ... with sizes and dates that vary.
    void addFiles(int n) {
        for (int i = 1; i <= n; ++i) {
            char name[16], size[16], date[16];
            std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
            std::snprintf(size, sizeof size, "%d", i * 1237 % 99999);
            std::snprintf(date, sizeof date, "%2d-%02d-19%02d", i % 12 + 1, i % 28 + 1,
                          80 + i % 20);
            addFile(name, size, date, "comment of file " + std::to_string(i));
        }
    }
};

// Printer bytes written so that a reader can check them: control bytes as <ESC>, <SI> ...,
// bytes from 127 up as <xHH>, "<" as <LT>, and a newline after each <CR><LF>.
inline std::string visibleBytes(const std::string& bytes) {
    static const char* const names[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "<CR><LF>\n";
            ++i;
        } else if (b < 32) {
            out += std::string("<") + names[b] + ">";
        } else if (b >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<x%02X>", b);
            out += hex;
        } else if (b == '<') {
            out += "<LT>";
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

inline int lineEnds(const std::string& bytes) {
    int n = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
         at = bytes.find("\r\n", at + 2))
        ++n;
    return n;
}

inline std::string goldenPath(const std::string& name) {
    return std::string(QM_SOURCE_DIR) + "/tests/labels/golden/" + name;
}

// The golden text, or (with QM_UPDATE_GOLDEN=1) writes actual as the new golden and returns it.
inline std::string golden(const std::string& name, const std::string& actual) {
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(goldenPath(name), std::ios::binary) << actual;
        return actual;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qm::test
