#pragma once
// Location numbers of the steps the shell guards; shown after "found in line #" in the report.
// A command's errors that carry no location of their own are reported with 1000 + its menu number.

namespace qm::location {

inline constexpr int mainMenuCommand = 1000;
inline constexpr int quitCleanUp = 1090;
inline constexpr int setupEditReload = 1450;

}  // namespace qm::location
