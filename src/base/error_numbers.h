#pragma once
// The numbered error conditions of file, device and disk operations, and their words: one table
// that the error trap's report, the print run's messages and the batch run read.

#include <string_view>

namespace qm {

namespace dos_error {
inline constexpr int valueOutOfRange = 5;
inline constexpr int outOfMemory = 7;
inline constexpr int outOfTextSpace = 14;
inline constexpr int deviceTimeout = 24;
inline constexpr int deviceFault = 25;
inline constexpr int outOfPaper = 27;
inline constexpr int badFileName = 52;  // "bad file name or number": a closed file, too
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;
inline constexpr int fileAlreadyOpen = 55;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int invalidFileName = 64;  // "bad file name": one the file system refuses
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathOrFileAccess = 75;
inline constexpr int pathNotFound = 76;
}  // namespace dos_error

// The condition an error number names ("disk not ready"), or "" for an unknown number.
std::string_view errorCondition(int errorNumber);

// The printer failure an error number names in the print run's messages ("out of paper"), or
// "device error" for a number that names no printer failure.
std::string_view printerFailure(int errorNumber);

}  // namespace qm
