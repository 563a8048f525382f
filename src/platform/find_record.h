#pragma once
// The 43-byte record that find first and find next (DOS functions 4Eh and 4Fh) leave in the find
// buffer, and the attribute bits of a directory entry. Every DOS fills the record this way and
// every reader takes it apart this way.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Attribute bits of a directory entry.
namespace dos_attr {
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
inline constexpr std::uint8_t longName = 0x0F;
// The mask of a search for every kind of entry.
inline constexpr std::uint8_t allEntries =
    readOnly | hidden | system | volume | directory | archive;
}  // namespace dos_attr

// Find first/next rule: plain files always; hidden, system, volume and directory entries only when
// their bits are in the mask. A mask of exactly 08h asks for the volume label alone.
inline bool attributeMaskAdmits(std::uint16_t mask, std::uint8_t attributes) {
    if (mask == dos_attr::volume) return (attributes & dos_attr::volume) != 0;
    constexpr std::uint8_t asked =
        dos_attr::hidden | dos_attr::system | dos_attr::volume | dos_attr::directory;
    return (attributes & asked & ~mask) == 0;
}

inline constexpr std::size_t kFindRecordLength = 43;
inline constexpr std::size_t kFindStateLength = 21;
inline constexpr std::size_t kFoundNameLength = 12;

// Bytes 0-20 carry the search from one call to the next, in the arrangement of the DOS that
// fills them; then the entry found: attribute byte (21), time (22) and date (24) words, 32-bit
// size (26), the name as "NAME.EXT" and a NUL (30-42). Little-endian.
struct FindRecord {
    std::array<char, kFindStateLength> state{};
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
    std::string name;  // up to 12 characters
};

namespace find_record_detail {
inline constexpr std::size_t attributesAt = 21;
inline constexpr std::size_t timeAt = 22;
inline constexpr std::size_t dateAt = 24;
inline constexpr std::size_t sizeAt = 26;
inline constexpr std::size_t nameAt = 30;

inline void put(std::string& buffer, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        buffer[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bytes past the end of a short buffer read as 0, so a damaged record cannot be read beyond.
inline std::uint32_t get(std::string_view buffer, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        const std::size_t offset = at + static_cast<std::size_t>(i);
        value =
            value << 8 | (offset < buffer.size() ? static_cast<unsigned char>(buffer[offset]) : 0u);
    }
    return value;
}

// The entry's bytes 21-42 of a buffer of 43 bytes; the name cut to 12 characters, NULs after it.
inline void putFoundEntry(const FindRecord& record, std::string& buffer) {
    buffer[attributesAt] = static_cast<char>(record.attributes);
    put(buffer, timeAt, record.time, 2);
    put(buffer, dateAt, record.date, 2);
    put(buffer, sizeAt, record.size, 4);
    const std::size_t length = std::min(record.name.size(), kFoundNameLength);
    char* name = buffer.data() + nameAt;
    std::copy_n(record.name.data(), length, name);
    std::fill(name + length, buffer.data() + kFindRecordLength, '\0');
}
}  // namespace find_record_detail

// buffer becomes the 43 bytes of the record; a name longer than 12 characters is cut.
inline void encodeFindRecord(const FindRecord& record, std::string& buffer) {
    buffer.assign(kFindRecordLength, '\0');
    std::copy(record.state.begin(), record.state.end(), buffer.begin());
    find_record_detail::putFoundEntry(record, buffer);
}

// What find next changes: the entry found, into a buffer that holds a record (made 43 bytes long
// if it is not); its search state stays as it is, the record's is not used.
inline void encodeFoundEntry(const FindRecord& record, std::string& buffer) {
    buffer.resize(kFindRecordLength, '\0');
    find_record_detail::putFoundEntry(record, buffer);
}

// The record of a find buffer. A buffer shorter than 43 bytes reads as zeros past its end; the
// name ends at its NUL or after 12 characters.
inline FindRecord decodeFindRecord(std::string_view buffer) {
    namespace d = find_record_detail;
    FindRecord record;
    std::copy_n(buffer.begin(), std::min(buffer.size(), kFindStateLength), record.state.begin());
    record.attributes = static_cast<std::uint8_t>(d::get(buffer, d::attributesAt, 1));
    record.time = static_cast<std::uint16_t>(d::get(buffer, d::timeAt, 2));
    record.date = static_cast<std::uint16_t>(d::get(buffer, d::dateAt, 2));
    record.size = d::get(buffer, d::sizeAt, 4);
    if (buffer.size() > d::nameAt) {
        const std::string_view field =
            buffer.substr(d::nameAt, std::min(buffer.size() - d::nameAt, kFoundNameLength));
        record.name.assign(field.substr(0, std::min(field.find('\0'), field.size())));
    }
    return record;
}

}  // namespace qm
