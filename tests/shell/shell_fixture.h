#pragma once
// A program on headless devices and the in-memory DOS, with configuration files to load.

#include <string>
#include <vector>

#include "base/text.h"
#include "program.h"
#include "support/fake_dos.h"
#include "support/test_console.h"

namespace qm::test {

struct ConfigFields {
    std::string drive = "A";
    std::string format = "1";
    std::string size = "1";
    std::string port = "1";
    std::string prompt = "N";
};

// A 16-line file of the current version with Epson 9-pin codes.
inline std::string configFile(const ConfigFields& f = {}) {
    const std::vector<std::string> lines{"4.0",       f.prompt,  f.drive,     f.format,
                                         f.size,      f.port,    "014",       "020",
                                         "015",       "018",     "027069",    "027070",
                                         "027083001", "027084",  "027051018", "027064"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The bytes of the clean-up sequence of configFile(): condensed off, subscript off, reset.
inline const std::string kCleanUpBytes = "\x12\x1bT\x1b@";

struct ShellFixture {
    TestConsole t;
    FakeDos dos;
    Program program{t.console, dos};
    const char* environment[1] = {nullptr};

    ShellFixture() { dos.files["QUILLMRK.CFG"] = configFile(); }

    // Rows as UTF-8, the CP437 glyphs drawn as they look.
    std::string rows(int from, int to, int firstColumn = 1, int lastColumn = 80) const {
        std::string out;
        for (int r = from; r <= to; ++r) {
            out += cp437StringToUtf8(t.text(r, firstColumn, lastColumn));
            out += "\n";
        }
        return out;
    }
    std::string row(int r, int from = 1, int to = 80) const {
        return cp437StringToUtf8(t.text(r, from, to));
    }
};

}  // namespace qm::test
