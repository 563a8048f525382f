#pragma once
// An entry's display texts as the table entry_stored keeps them, and back: the date and the time
// as their DOS words, the attributes as bits, the size text and the path only where they are not
// what the program makes of the rest (NULL there). A text that no word gives (a folder's blank
// date, a date edited in the directory list) stays as it is, a text in the same column. The view
// entry makes the same texts in SQL (kEntryViewColumns), for every other client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collection/sqlite_statement.h"

namespace qm {

// The date and time texts of the words, without their blanks: "8-08-1991", "8:08:08am".
std::string shownDate(unsigned word);
std::string shownTime(unsigned word);
// The word whose text is exactly shown; none for another text.
std::optional<std::uint16_t> dateWordOf(std::string_view shown);
std::optional<std::uint16_t> timeWordOf(std::string_view shown);
// The bits whose letters ("R____A") are exactly letters; none for another text.
std::optional<int> attributeBitsOf(std::string_view letters);
// The size text the program gives an entry of that size and those attribute bits: "<VOL>",
// "<DIR>", the bytes, or K or M for a large file.
std::string madeSizeText(std::int64_t sizeBytes, int attributeBits);

// Whether the size text is what madeSizeText gives the entry, so that it need not be stored.
bool sizeTextIsMade(std::string_view sizeText, std::int64_t sizeBytes, std::string_view attributes);

// The texts back from a row of entry_stored, into out (whose room is used again from row to row).
void readShownDate(Statement& row, int column, std::string& out);
void readShownTime(Statement& row, int column, std::string& out);
// The attribute letters; returns the bits, or -1 where the text is stored as it is.
int readShownAttributes(Statement& row, int column, std::string& out);
void readShownSizeText(Statement& row, int column, std::int64_t sizeBytes, int attributeBits,
                       std::string& out);
void readShownPath(Statement& row, int column, std::string_view name, std::string& out);

// The columns of the view entry, made in SQL from those of entry_stored as the functions above
// make them: "disk_id, position, name, <size_text>, size_bytes, <date>, ...".
extern const char* const kEntryViewColumns;

}  // namespace qm
