/*
 * Finds the words for a numbered error by a linear search through one constant table. Both public
 * lookups use the same search and differ in their fallback: the condition text becomes an empty
 * view, the printer text "device error". The views returned refer to string literals, so callers
 * may keep them for the whole run.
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

// The row count is part of the type: a row added without raising it does not compile, while a
// count above the rows leaves zeroed entries that would match number 0.
constexpr std::array<ErrorWords, 21> kErrorWords{{
    {dos_error::valueOutOfRange, "a value out of range for an operation", ""},
    {dos_error::outOfMemory, "out of memory", ""},
    {dos_error::outOfTextSpace, "out of text space", ""},
    {dos_error::deviceTimeout, "device timeout (printer)", "timeout"},
    {dos_error::deviceFault, "device fault (printer)", "device fault"},
    {dos_error::outOfPaper, "out of paper", "out of paper"},
    {dos_error::badFileName, "bad file name or number", ""},
    {dos_error::fileNotFound, "file not found", ""},
    {dos_error::badFileMode, "bad file mode", ""},
    {dos_error::fileAlreadyOpen, "file already open", ""},
    {dos_error::deviceIoError, "device input/output error", "I/O error"},
    {dos_error::diskFull, "disk full", "disk full"},
    {dos_error::inputPastEnd, "input past end of file", ""},
    {dos_error::invalidFileName, "bad file name", ""},
    {dos_error::tooManyFiles, "too many files", ""},
    {dos_error::deviceUnavailable, "device unavailable", ""},
    {dos_error::permissionDenied, "permission denied", ""},
    {dos_error::diskNotReady, "disk not ready", ""},
    {dos_error::diskMediaError, "disk-media error", ""},
    {dos_error::pathOrFileAccess, "path or file access error", ""},
    {dos_error::pathNotFound, "path not found", ""},
}};

const ErrorWords* wordsOf(int errorNumber) {
    for (const ErrorWords& words : kErrorWords) {
        // The loop variable is a reference, so this is the address of the table's own row and
        // stays valid after the return.
        if (words.number == errorNumber) return &words;
    }
    return nullptr;
}

}  // namespace

std::string_view errorCondition(int errorNumber) {
    const ErrorWords* words = wordsOf(errorNumber);
    return words ? words->condition : std::string_view();
}

std::string_view printerFailure(int errorNumber) {
    const ErrorWords* words = wordsOf(errorNumber);
    // Two cases share the fallback: a number without a row, and a row with no printer words, as 53
    // has. Number 27 gives "out of paper".
    return words && !words->printerFailure.empty() ? words->printerFailure : "device error";
}

}  // namespace qm
