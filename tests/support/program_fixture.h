#pragma once
// A program on headless devices and the in-memory DOS, with configuration files to load: the
// fixture of the tests of the program's commands, from the error trap up to the shell.

#include <string>
#include <vector>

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

struct ProgramFixture {
    TestConsole t;
    FakeDos dos;
    Program program{t.console, dos};
    const char* environment[1] = {nullptr};

    ProgramFixture() { dos.files["QUILLMRK.CFG"] = configFile(); }

    std::string rows(int from, int to, int firstColumn = 1, int lastColumn = 80) const {
        return t.rows(from, to, firstColumn, lastColumn);
    }
    std::string row(int r, int from = 1, int to = 80) const { return t.row(r, from, to); }
};

}  // namespace qm::test
