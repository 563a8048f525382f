/*
 * Finds an error number's row in one constant table and gives back its words, either the general
 * condition or the printer's failure. Both lookups share the same linear search and differ in
 * their fallback, an empty text or "device error". The views returned point at string literals, so
 * they stay valid for the whole run.
 */
#include "base/error_numbers.h"

#include <array>

namespace qm {

namespace {

struct ErrorWords {
    int number;
    std::string_view condition;       // the error trap's words
    std::string_view printerFailure;  // a printer's failure, or "" when no printer gives it
};

// The size is written out: a further row does not compile until it is raised, and a size too large
// would add rows with number 0 and no words.
constexpr std::array<ErrorWords, 21> kErrorWords{{
    {5, "a value out of range for an operation", ""},
    {7, "out of memory", ""},
    {14, "out of text space", ""},
    {dos_error::deviceTimeout, "device timeout (printer)", "timeout"},
    {dos_error::deviceFault, "device fault (printer)", "device fault"},
    {dos_error::outOfPaper, "out of paper", "out of paper"},
    {dos_error::badFileName, "bad file name or number", ""},
    {dos_error::fileNotFound, "file not found", ""},
    {54, "bad file mode", ""},
    {55, "file already open", ""},
    {dos_error::deviceIoError, "device input/output error", "I/O error"},
    {dos_error::diskFull, "disk full", "disk full"},
    {dos_error::inputPastEnd, "input past end of file", ""},
    {64, "bad file name", ""},
    {dos_error::tooManyFiles, "too many files", ""},
    {68, "device unavailable", ""},
    {dos_error::permissionDenied, "permission denied", ""},
    {dos_error::diskNotReady, "disk not ready", ""},
    {dos_error::diskMediaError, "disk-media error", ""},
    {75, "path or file access error", ""},
    {dos_error::pathNotFound, "path not found", ""},
}};

const ErrorWords* wordsOf(int errorNumber) {
    for (const ErrorWords& words : kErrorWords) {
        if (words.number == errorNumber) return &words;
    }
    return nullptr;
}

}  // namespace

std::string_view errorCondition(int errorNumber) {
    const ErrorWords* words = wordsOf(errorNumber);
    return words ? words->condition : std::string_view();
}

// An unknown number and a known one without printer words end alike: 27 gives "out of paper", 53
// gives "device error".
std::string_view printerFailure(int errorNumber) {
    const ErrorWords* words = wordsOf(errorNumber);
    return words && !words->printerFailure.empty() ? words->printerFailure : "device error";
}

}  // namespace qm
