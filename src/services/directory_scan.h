#pragma once
// Reading a directory through the DOS find services into found-entry rows, and the size column
// of the listing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/entry_texts.h"
#include "platform/dos.h"

namespace qm {

// Widths of a found entry's texts, and of the size column of its listing.
inline constexpr std::size_t kEntryNameWidth = 12;
inline constexpr std::size_t kEntryDateWidth = 10;
inline constexpr std::size_t kEntryTimeWidth = 10;

// Find first: findBuffer becomes the 43-byte find record (platform/find_record.h). Status 0
// found, 1 none (or error).
int findFirstEntry(Dos& dos, const std::string& pattern, std::string& findBuffer,
                   int attributeMask);
// Find next with the buffer of findFirstEntry. Status 2, without asking DOS, for a buffer that
// is not 43 bytes long.
int findNextEntry(Dos& dos, std::string& findBuffer, int attributeMask);

struct FoundEntry {
    std::string name;  // 12 characters, blank-padded
    std::string date;  // 10 characters: " 1-05-1990"
    std::string time;  // 10 characters: " 1:07:58pm"
    int attributeBits = 0;
    // The find record's 32-bit size, read unsigned: a host file of 2 GiB or more must not
    // turn negative.
    std::uint32_t size = 0;
};

FoundEntry parseFindRecord(const std::string& findBuffer);
// The found entry of a directory entry's fields (the name in 8.3 form, "NAME.EXT"), as the find
// record's would give it.
FoundEntry foundEntryOf(std::string name, int attributeBits, unsigned time, unsigned date,
                        std::uint32_t size);

// Whether attribute letters of that form show the bit in its place ("____D_": the directory bit).
bool showsAttribute(const std::string& letters, std::uint8_t bit);

// The most entries a scan reads: far more than any diskette's root directory holds, a bound
// for a host directory.
inline constexpr int kMostDirectoryEntries = 65536;

// The entries in the order DOS returns them. Only the first maxEntries are read; the rest of
// the directory is not.
std::vector<FoundEntry> scanDirectory(Dos& dos, const std::string& pattern,
                                      int maxEntries = kMostDirectoryEntries);
// The same, each entry handed to take as it is found; returns their count.
int scanDirectory(Dos& dos, const std::string& pattern, int maxEntries,
                  const std::function<void(FoundEntry&&)>& take);

}  // namespace qm
