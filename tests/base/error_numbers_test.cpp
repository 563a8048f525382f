#include "base/error_numbers.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Every number the program raises by name has its words, and the printer's failures their short
// words for the print run's messages.
TEST(ErrorNumbers, EveryNamedNumberHasItsWords) {
    for (int number : {dos_error::deviceTimeout, dos_error::deviceFault, dos_error::outOfPaper,
                       dos_error::badFileName, dos_error::fileNotFound, dos_error::deviceIoError,
                       dos_error::diskFull, dos_error::inputPastEnd, dos_error::tooManyFiles,
                       dos_error::permissionDenied, dos_error::diskNotReady,
                       dos_error::diskMediaError, dos_error::pathNotFound}) {
        EXPECT_FALSE(errorCondition(number).empty()) << number;
    }
    EXPECT_EQ(errorCondition(dos_error::diskNotReady), "disk not ready");
    EXPECT_EQ(errorCondition(dos_error::inputPastEnd), "input past end of file");
    EXPECT_EQ(errorCondition(999), "");

    EXPECT_EQ(printerFailure(dos_error::outOfPaper), "out of paper");
    EXPECT_EQ(printerFailure(dos_error::deviceTimeout), "timeout");
    // A number that names no printer failure, known or not, is a device error.
    EXPECT_EQ(printerFailure(dos_error::fileNotFound), "device error");
    EXPECT_EQ(printerFailure(999), "device error");
}

// The numbers the platform raises by name are the ones the error trap reports, with their words.
TEST(ErrorNumbers, TheOtherNamesAreTheTrapsNumbers) {
    const struct {
        int named;
        int number;
        std::string_view condition;
    } cases[] = {
        {dos_error::valueOutOfRange, 5, "a value out of range for an operation"},
        {dos_error::outOfMemory, 7, "out of memory"},
        {dos_error::outOfTextSpace, 14, "out of text space"},
        {dos_error::badFileMode, 54, "bad file mode"},
        {dos_error::fileAlreadyOpen, 55, "file already open"},
        {dos_error::invalidFileName, 64, "bad file name"},
        {dos_error::deviceUnavailable, 68, "device unavailable"},
        {dos_error::pathOrFileAccess, 75, "path or file access error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.named, c.number);
        EXPECT_EQ(errorCondition(c.named), c.condition) << c.number;
    }
}

}  // namespace
}  // namespace qm
