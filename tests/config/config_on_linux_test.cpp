// The configuration subsystem on the Linux DOS layer: real files in a temporary directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/config_file.h"
#include "config_test_support.h"
#include "platform/linux_dos.h"
#include "shell/main_loop.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory and headless console. Program is declared last
// because it is built from tc.console and dos.
struct LinuxConfigFixture : ::testing::Test {
    test::TempDir directory;
    test::TestConsole tc;
    LinuxDos dos{std::map<std::string, std::string>{}};
    Program program{tc.console, dos};

    // The closing slash is needed because the configuration path is the directory and the file
    // name simply joined.
    LinuxConfigFixture() { program.settings.programDirectory = directory.path.string() + "/"; }

    void write(const std::string& name, const std::string& content) {
        test::writeFile(directory / name, content);
    }
    std::string read(const std::string& name) { return test::readFile(directory / name); }
};

TEST_F(LinuxConfigFixture, ConfigRunWritesTheFileInTheQm4Directory) {
    // The blanks around the path must be dropped: the report below names the directory without
    // them.
    const std::string qm4 = "QM4=  " + directory.path.string() + "  ";
    const char* environment[] = {"HOME=/root", qm4.c_str(), nullptr};
    // The answers come as drive, label format, label size, prompt and port, but the file stores
    // the prompt first: N is typed fourth and stands on the second line.
    tc.keys.type("b\r3\r2\rn\r2\r");
    tc.keys.type("014\r020\r015027108001\r018\r027069\r027070\r027083001\r027084\r027051015\r"
                 "027064\r");
    // Eight backspaces clear a name as long as QUILLMRK; labels.txt must then come out as
    // LABELS.CFG.
    tc.keys.type(std::string(8, '\b') + "labels.txt\r");
    const ProgramEnd end = runProgram(program, "config", environment);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.report, "Quillmark: the configuration (drive B, label format 3, label size 2, "
                          "printer port 2) is saved in " + directory.path.string() + "/LABELS.CFG.\n");
    EXPECT_EQ(program.settings.configFileName, "LABELS.CFG");
    EXPECT_EQ(read("LABELS.CFG"),
              "4.0\r\nN\r\nB\r\n3\r\n2\r\n2\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
              "027070\r\n027083001\r\n027084\r\n027051015\r\n027064\r\n");
    EXPECT_FALSE(fs::exists(directory / "QUILLMRK.CFG"));
}

TEST_F(LinuxConfigFixture, LowerCaseFileWithLfLineEndsIsFoundAndLoaded) {
    // The settings ask for QUILLMRK.CFG, which is a different name on a case-sensitive file
    // system, so the lookup has to ignore case.
    write("quillmrk.cfg", "4.0\nY\nA\n2\n4\n1\n014\n020\n015\n018\n027069\n027070\n027083001\n"
                          "027084\n027051018\n027064\n");
    loadOrReportConfiguration(program.console, program.dos, program.settings);
    EXPECT_TRUE(program.settings.configLoaded);
    EXPECT_EQ(program.settings.labelFormat, 2);
    EXPECT_EQ(program.settings.labelSize, 4);
    EXPECT_EQ(program.settings.printerCodes.lineSet.bytes, "\x1B\x33\x12");
    EXPECT_EQ(tc.buzzes(), 0);
}

TEST_F(LinuxConfigFixture, ShortFileRaises62AndMissingFileShowsItsHostPath) {
    // The file ends after the label format, so the label size is read past its end.
    write("QUILLMRK.CFG", "4.0\r\nY\r\nA\r\n1\r\n");
    try {
        loadOrReportConfiguration(program.console, program.dos, program.settings);
        // Without this line a call that returns normally would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, 62);
    }

    // A missing file raises no error: it leaves configLoaded false and puts a message on row 18.
    program.settings.configFileName = "NONE.CFG";
    tc.keys.push("x");
    loadOrReportConfiguration(program.console, program.dos, program.settings);
    EXPECT_FALSE(program.settings.configLoaded);
    const std::string row = tc.text(18);
    EXPECT_NE(row.find("NONE.CFG does not exist! Refer to documentation."), std::string::npos)
        << row;
}

TEST_F(LinuxConfigFixture, SaveReplacesTheOldFileCompletely) {
    // The old content is longer than the new, so any bytes left from it would show in the
    // comparison.
    write("QUILLMRK.CFG", std::string(5000, 'x'));
    parseConfiguration(test::kEpson9File, program.settings);
    saveConfiguration(program.dos, program.settings);
    EXPECT_EQ(read("QUILLMRK.CFG"), test::kEpson9File);
}

}  // namespace
}  // namespace qm
