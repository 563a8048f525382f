/*
 * Checks how the digits of a printer code become the bytes to send, and how the settings give
 * access to codes, file path and drive. A code is read in groups of three digits; codesToBytes
 * gives the bytes, codesToBytesChecked also tells a bad code from an empty one, and
 * groupOutsideByteRange names the group at fault.
 */
#include "config/program_settings.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CodesToBytes, GroupsOfThreeBecomeOneByteEach) {
    struct Case {
        const char* digits;
        // A std::string because code 000 is one real zero byte, at which a C string would end.
        std::string bytes;
    };
    // A group with a fraction is rounded, with halves going to the even number: 2.5 gives 2 and
    // 3.5 gives 4.
    const Case cases[] = {
        {"", ""},
        {"027069", "\x1B\x45"},
        {"027", "\x1B"},
        {"015027108001", std::string("\x0F\x1B\x6C\x01", 4)},
        {"000", std::string(1, '\0')},
        {"255", "\xFF"},
        // Hand-edited files: a short last group and lettered groups go by their numeric value.
        {"0271", "\x1B\x01"},
        {"02707", "\x1B\x07"},
        {"0276", "\x1B\x06"},
        {"ABC", std::string(1, '\0')},
        {"1A2", "\x01"},
        {" 27", "\x1B"},
        {"2.5", "\x02"},
        {"3.5", "\x04"},
        // A group that is no byte makes the whole code send nothing.
        {"256", ""},
        {"027999", ""},
        {"027069300", ""},
        {"-01", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codesToBytes(c.digits), c.bytes) << "digits \"" << c.digits << "\"";
    }
}

TEST(CodesToBytes, CheckedFormTellsAnOutOfRangeGroup) {
    EXPECT_EQ(codesToBytesChecked("027069"), std::optional<std::string>("\x1B\x45"));
    EXPECT_EQ(codesToBytesChecked(""), std::optional<std::string>(""));
    // 256 does not fit a byte; codesToBytes would return the same empty string here as for an
    // empty code.
    EXPECT_EQ(codesToBytesChecked("027256"), std::nullopt);
}

TEST(CodesToBytes, TheGroupThatIsNoByteAndTheCodesNames) {
    EXPECT_EQ(groupOutsideByteRange("027069"), "");
    EXPECT_EQ(groupOutsideByteRange(""), "");
    // Both 256 and 300 are out of range; the first one is reported.
    EXPECT_EQ(groupOutsideByteRange("027256300"), "256");
    EXPECT_EQ(groupOutsideByteRange("-12"), "-12");
    EXPECT_EQ(groupOutsideByteRange("02799"), "");   // a short last group is read as it is
    EXPECT_EQ(printerCodeName(0), "EXPAND");
    EXPECT_EQ(printerCodeName(8), "LINE SET");
    EXPECT_EQ(printerCodeName(9), "RESET");
}

TEST(ProgramSettings, CodesInFileOrderAndPaths) {
    ProgramSettings s;
    // Addresses are compared, so the index must reach the named member itself, not a copy, in the
    // order of the file.
    PrinterCode* members[] = {&s.printerCodes.expand,       &s.printerCodes.expandOff,
                              &s.printerCodes.condensed,    &s.printerCodes.condensedOff,
                              &s.printerCodes.bold,         &s.printerCodes.boldOff,
                              &s.printerCodes.subscript,    &s.printerCodes.subscriptOff,
                              &s.printerCodes.lineSet,      &s.printerCodes.reset};
    for (int i = 0; i < PrinterCodes::count; ++i) EXPECT_EQ(&s.printerCodes[i], members[i]) << i;
    // The const reference selects the const form of the index operator.
    const ProgramSettings& cs = s;
    EXPECT_EQ(&cs.printerCodes[9], &s.printerCodes.reset);

    EXPECT_EQ(configurationFilePath(s), "QUILLMRK.CFG");
    s.programDirectory = "/home/ann/Labels/";
    s.configFileName = "DRIVEA.CFG";
    EXPECT_EQ(configurationFilePath(s), "/home/ann/Labels/DRIVEA.CFG");

    // One call has to keep the drive letter and the scan path in step.
    setDrive(s, "B");
    EXPECT_EQ(s.drive, "B");
    EXPECT_EQ(s.scanPath, "B:\\*.*");
}

}  // namespace
}  // namespace qm
