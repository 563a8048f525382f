#pragma once
// A FAT directory's entries with the long names Windows gives them: the VFAT long-name slots
// (attribute 0Fh) before an 8.3 entry, in descending sequence from the one marked 40h, each
// carrying the checksum of that 8.3 name. A long name whose slots are out of order, incomplete,
// interrupted by a deleted slot or of another checksum is ignored, as DOS ignores it. Without
// one, the small-letter bits of the 8.3 entry (byte 0Ch) give the name Windows shows.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/fat_image.h"

namespace qm {

// The checksum of an 8.3 name as the directory holds it (11 bytes), which its long-name slots
// carry.
std::uint8_t shortNameChecksum(std::span<const std::uint8_t, 11> storedName);

// UTF-16 code units as UTF-8; a surrogate without its pair becomes U+FFFD.
std::string utf16ToUtf8(std::span<const char16_t> units);

struct NamedDirectoryEntry {
    FatDirectoryEntry entry;
    std::string longName;  // UTF-8; empty when the entry has none
};

// Reads a directory stretch by stretch (the root area, or one cluster after another), as a long
// name may begin in one cluster and end in the next. Gives the entries parseDirectoryEntries
// gives, in the same order.
class DirectoryReader {
public:
    // Adds the entries of the next stretch to entries; false once the directory's end (an entry
    // whose first byte is 00h) has been met, in this stretch or before.
    bool read(std::span<const std::uint8_t> area, std::vector<NamedDirectoryEntry>& entries);
    // A stretch that cannot be read lies between: a long name begun before it is dropped.
    void skipUnreadable() { pending_ = {}; }
    bool ended() const { return ended_; }

private:
    static constexpr std::size_t kMaxSlots = 20;  // 255 characters, 13 to a slot
    struct Pending {
        bool active = false;
        std::uint8_t checksum = 0;
        unsigned slots = 0;  // the sequence number of the slot marked 40h
        unsigned next = 0;   // the sequence number the next slot must carry; 0 when complete
        std::array<char16_t, kMaxSlots * 13> units{};
    };

    void takeSlot(std::span<const std::uint8_t> raw);
    std::string longNameFor(std::span<const std::uint8_t> raw) const;

    Pending pending_;
    bool ended_ = false;
};

}  // namespace qm
