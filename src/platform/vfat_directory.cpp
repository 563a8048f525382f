/*
 * Turns raw 32-byte directory entries into decoded ones paired with their shown names. read sorts
 * them by first byte and attribute: takeSlot gathers long-name pieces in pending_, and the 8.3
 * entry that follows collects them through longNameFor, with caseBitsName as the fallback.
 * pending_ and ended_ last from one call to the next, so stretches must be given in directory
 * order.
 */
#include "platform/vfat_directory.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "platform/dos_names.h"

namespace qm {

namespace {

constexpr std::uint8_t kLastSlot = 0x40;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kSmallBase = 0x08;
constexpr std::uint8_t kSmallExtension = 0x10;
constexpr char32_t kReplacement = 0xFFFD;

// Where a slot keeps its 13 characters: 5, 6 and 2 UTF-16 units.
constexpr std::array<std::size_t, 13> kSlotUnits{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The small letter of a capital of code page 437's one table of letter pairs. Σ and Φ are in it:
// Windows shows an entry's small-letter bits through the Unicode letters, where they have their
// small σ and φ as É has é.
char smallLetter(char c) {
    const auto code = static_cast<std::uint8_t>(c);
    for (const CaseLetterPair& pair : kCp437CaseLetters) {
        if (code == pair.capital) return static_cast<char>(pair.small);
    }
    return c;
}

std::string smallLetters(std::string_view part) {
    std::string small(part);
    std::transform(small.begin(), small.end(), small.begin(), smallLetter);
    return small;
}

// The name Windows shows for an 8.3 entry whose small-letter bits are set; empty when the bits
// change nothing.
std::string caseBitsName(const FatDirectoryEntry& entry, std::uint8_t caseBits) {
    if ((caseBits & (kSmallBase | kSmallExtension)) == 0) return {};
    std::string base = withoutTrailingBlanks(std::string_view(entry.name.data(), 8));
    std::string extension = withoutTrailingBlanks(std::string_view(entry.name.data() + 8, 3));
    if (caseBits & kSmallBase) base = smallLetters(base);
    if (caseBits & kSmallExtension) extension = smallLetters(extension);
    const std::string shown = extension.empty() ? base : base + "." + extension;
    // Bits set on a part without letters, such as "123", leave the name as it was, and then no
    // separate name is reported.
    if (shown == fcbDisplayName(entry.name)) return {};
    return cp437StringToUtf8(shown);
}

}  // namespace

std::uint8_t shortNameChecksum(std::span<const std::uint8_t, 11> storedName) {
    std::uint8_t sum = 0;
    // Rotates the sum right by one bit, then adds the byte modulo 256: a sum of 01h becomes 80h
    // before the addition.
    for (std::uint8_t c : storedName)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

std::string utf16ToUtf8(std::span<const char16_t> units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 10000h: D83Dh and DE00h give 10000h + F400h + 200h
            // = 1F600h.
            appendUtf8(text, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(text, high || low ? kReplacement : char32_t{u});
        }
    }
    return text;
}

bool DirectoryReader::read(std::span<const std::uint8_t> area,
                           std::vector<NamedDirectoryEntry>& entries) {
    // A tail shorter than 32 bytes is not read, and after the end mark nothing more is, even in
    // later calls.
    for (std::size_t at = 0; !ended_ && at + 32 <= area.size(); at += 32) {
        const std::span<const std::uint8_t> raw = area.subspan(at, 32);
        if (raw[0] == 0x00) {
            ended_ = true;
        } else if (raw[0] == kDeleted) {
            pending_ = {};
        } else if (raw[11] == dos_attr::longName) {
            takeSlot(raw);
        } else {
            // The long name must be taken here, before pending_ is cleared below; otherwise it
            // would be lost or pass to the next entry.
            NamedDirectoryEntry named{decodeDirectoryEntry(raw), longNameFor(raw)};
            if (named.longName.empty()) named.longName = caseBitsName(named.entry, raw[12]);
            entries.push_back(std::move(named));
            pending_ = {};
        }
    }
    return !ended_;
}

void DirectoryReader::takeSlot(std::span<const std::uint8_t> raw) {
    // The low bits number the slot: 43h is slot 3, marked as the first one met of a name of three
    // slots.
    const unsigned sequence = raw[0] & ~kLastSlot & 0xFFu;
    if (raw[0] & kLastSlot) {
        pending_ = {};
        if (sequence == 0 || sequence > kMaxSlots) return;
        pending_.active = true;
        pending_.checksum = raw[13];
        pending_.slots = sequence;
    } else if (!pending_.active || sequence != pending_.next || raw[13] != pending_.checksum) {
        pending_ = {};
        return;
    }
    for (std::size_t i = 0; i < kSlotUnits.size(); ++i) {
        const std::size_t at = kSlotUnits[i];
        pending_.units[(sequence - 1) * kSlotUnits.size() + i] =
            static_cast<char16_t>(raw[at] | (raw[at + 1] << 8));
    }
    pending_.next = sequence - 1;
}

std::string DirectoryReader::longNameFor(std::span<const std::uint8_t> raw) const {
    // next reaches 0 only when slot 1 has been taken, so a name still lacking slots is refused.
    if (!pending_.active || pending_.next != 0) return {};
    if (shortNameChecksum(raw.first<11>()) != pending_.checksum) return {};
    const auto units =
        std::span<const char16_t>(pending_.units).first(std::size_t{pending_.slots} * 13);
    // A zero unit ends the name and the rest of the slot is filler. A name that fills its slots
    // exactly, 26 units in two, has no zero and is taken whole.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    return utf16ToUtf8(std::span<const char16_t>(units.begin(), end));
}

}  // namespace qm
