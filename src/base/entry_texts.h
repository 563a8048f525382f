#pragma once
// The display texts of a directory entry's fields, as the listing shows them: the DOS date and
// time words, the size column and the attribute letters.

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::size_t kSizeColumnWidth = 7;

// " 1-05-1990" (10 characters) of the date word: day bits 0-4, month 5-8, year - 1980 9-15. Every
// word has its text, month 0 or 13 and day 0 as they are.
std::string dosDateText(unsigned word);
// " 1:07:58pm" (10 characters) of the time word: seconds / 2 bits 0-4, minutes 5-10, hours 11-15.
std::string dosTimeText(unsigned word);
// The 7-character size column of a file of size bytes. Up to 9,999,999 bytes the digits,
// right-aligned. Larger files (only a host directory holds them) are given in binary units,
// rounded up so that a size is never understated: kibibytes up to 999999K, then mebibytes.
// 10,000,000 gives "  9766K", 1,073,741,824 gives "  1024M".
std::string sizeColumnText(std::uint64_t size);
// R H S V D A for the read-only, hidden, system, volume, directory and archive bits (bits 0 to 5),
// "_" where a bit is clear.
std::string attributeLetters(int bits);

}  // namespace qm
