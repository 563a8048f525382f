#pragma once
// The program's banners, on the screen and on the labels.

#include <string_view>

namespace qm {

// Row 25 of the screen, the configuration editor, and the footer of label sizes 1 and 2.
inline constexpr std::string_view kWideBanner =
    "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----";
// The footer of label size 4.
inline constexpr std::string_view kNarrowBanner = "--- Quillmark v4.0  Disk Labels (c) 2026 ---";
// The top of every label of size 3.
inline constexpr std::string_view kTopBanner = "------ Quillmark v4.0  Diskette Label ------";

}  // namespace qm
