/*
 * Checks the 43-byte record that DOS find first and find next fill in, and the rule by which an
 * attribute mask selects entries. A helper lays the bytes out independently of the code under
 * test. encodeFindRecord must produce those bytes and decodeFindRecord must read them back, while
 * encodeFoundEntry must overwrite the entry and leave the search state in the same buffer alone.
 * Further tests cover names that are too long, buffers that are too short, and a table of masks
 * against attributes.
 */
#include "platform/find_record.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// The 43 bytes as DOS lays them out, written out by hand: 21 bytes of search state, attribute,
// time, date, size (little-endian), then the name and NUL bytes to the end.
std::string dosBytes(const std::string& state, std::uint8_t attributes, std::uint16_t time,
                     std::uint16_t date, std::uint32_t size, const std::string& name) {
    // resize pads a short state with NUL bytes and would cut one longer than 21, so every later
    // field starts at its fixed offset.
    std::string b = state;
    b.resize(21, '\0');
    b += static_cast<char>(attributes);
    // Low byte first: a time of 68FDh is stored as FDh, 68h.
    b += static_cast<char>(time & 0xFF);
    b += static_cast<char>(time >> 8);
    b += static_cast<char>(date & 0xFF);
    b += static_cast<char>(date >> 8);
    // The shift binds tighter than the mask, so this takes byte k of the size: 01020304h is stored
    // as 04 03 02 01.
    for (int k = 0; k < 4; ++k) b += static_cast<char>(size >> (8 * k) & 0xFF);
    b += name;
    // The name starts at offset 30 and has 13 bytes. A name of 13 characters would leave no NUL
    // here, so callers pass at most twelve.
    b.resize(43, '\0');
    return b;
}

TEST(FindRecord, EncodesTheDosLayoutAndDecodesItBack) {
    struct Case {
        std::string state;
        std::uint8_t attributes;
        std::uint16_t time, date;
        std::uint32_t size;
        std::string name;
    } const cases[] = {
        {"A", 0x20, 0x68FD, 0x1425, 16, "README.TXT"},
        {std::string("\x00\xff\x01 ?", 5), 0x3F, 0xFFFF, 0xFFFF, 0xFFFFFFFFu, "MYDISK11.ABC"},
        {std::string(21, '\x7f'), 0x00, 0, 0, 0, ""},
        {"", 0x10, 0x0001, 0x8000, 0x01020304u, "."},
    };
    for (const Case& c : cases) {
        FindRecord record;
        // Copies only as many bytes as the case gives, 21 at most. The comparison relies on the
        // rest of a new record's state being zero.
        std::copy(c.state.begin(), c.state.end(), record.state.begin());
        record.attributes = c.attributes;
        record.time = c.time;
        record.date = c.date;
        record.size = c.size;
        record.name = c.name;
        // Encoding has to replace what the buffer held, not append to it.
        std::string buffer = "left over";
        encodeFindRecord(record, buffer);
        const std::string expected = dosBytes(c.state, c.attributes, c.time, c.date, c.size, c.name);
        EXPECT_EQ(buffer, expected) << c.name;

        // Decodes the hand-made bytes and not the encoder's output, so the same mistake in both
        // directions cannot cancel out.
        const FindRecord back = decodeFindRecord(expected);
        EXPECT_EQ(back.state, record.state) << c.name;
        EXPECT_EQ(back.attributes, c.attributes) << c.name;
        EXPECT_EQ(back.time, c.time) << c.name;
        EXPECT_EQ(back.date, c.date) << c.name;
        EXPECT_EQ(back.size, c.size) << c.name;
        EXPECT_EQ(back.name, c.name);
    }
}

// Find next changes the entry and keeps the search's state; a shorter name leaves no trace of the
// longer one before it.
TEST(FindRecord, TheFoundEntryReplacesTheEntryAndKeepsTheState) {
    FindRecord first;
    first.state[0] = 'A';
    // The last byte of the state, right before the attribute at offset 21: an entry written one
    // byte too early would destroy it.
    first.state[20] = '\x7f';
    first.attributes = 0x27;
    first.time = 0x1234;
    first.date = 0x5678;
    first.size = 0x9ABCDEF0u;
    first.name = "MYDISK11.ABC";
    std::string buffer;
    encodeFindRecord(first, buffer);
    FindRecord next;
    next.state[0] = 'Z';  // not used
    next.attributes = 0x10;
    next.time = 7;
    next.date = 8;
    next.size = 9;
    next.name = "SUB";
    encodeFoundEntry(next, buffer);
    EXPECT_EQ(buffer, dosBytes(std::string("A") + std::string(19, '\0') + "\x7f", 0x10, 7, 8, 9, "SUB"));
}

TEST(FindRecord, NamesEndAtTheirNulOrAfterTwelveCharacters) {
    FindRecord record;
    record.name = "NOZEROBYTE123";
    std::string buffer;
    encodeFindRecord(record, buffer);
    EXPECT_EQ(buffer.size(), 43u);
    // The length 13 is given so that the final NUL is part of the expected string: the thirteenth
    // character of the name gives way to it.
    EXPECT_EQ(buffer.substr(30), std::string("NOZEROBYTE12\0", 13));

    std::string filled(43, 'X');
    EXPECT_EQ(decodeFindRecord(filled).name, "XXXXXXXXXXXX");
    // Offset 33 is the fourth byte of the name, so three characters remain.
    filled[33] = '\0';
    EXPECT_EQ(decodeFindRecord(filled).name, "XXX");
}

TEST(FindRecord, AShortBufferReadsAsZerosPastItsEnd) {
    const FindRecord none = decodeFindRecord("");
    EXPECT_EQ(none.state, (std::array<char, 21>{}));
    EXPECT_EQ(none.attributes, 0);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.name, "");

    // 23 bytes cover the state, the attribute and the low byte of the time.
    const FindRecord part = decodeFindRecord(std::string(23, '\x10'));
    EXPECT_EQ(part.state[20], '\x10');
    EXPECT_EQ(part.attributes, 0x10);
    EXPECT_EQ(part.time, 0x0010);  // its second byte is past the end
    EXPECT_EQ(part.date, 0);
    EXPECT_EQ(decodeFindRecord(std::string(32, '\x41')).name, "AA");
}

// Plain files always; hidden, system, directory and label entries only when asked for; a mask of
// exactly 08h finds labels alone.
TEST(AttributeMask, AdmitsWhatFindFirstAndFindNextReturn) {
    struct Case {
        std::uint16_t mask;
        std::uint8_t attributes;
        bool admitted;
    } const cases[] = {
        {0x00, 0x00, true},  {0x00, 0x20, true},  {0x00, 0x01, true},  {0x00, 0x21, true},
        {0x00, 0x02, false}, {0x00, 0x04, false}, {0x00, 0x08, false}, {0x00, 0x10, false},
        {0x02, 0x22, true},  {0x02, 0x24, false}, {0x06, 0x26, true},  {0x10, 0x10, true},
        {0x10, 0x12, false}, {0x08, 0x08, true},  {0x08, 0x28, true},  {0x08, 0x20, false},
        {0x08, 0x00, false}, {0x08, 0x10, false}, {0x18, 0x20, true},  {0x18, 0x08, true},
        {0x18, 0x10, true},  {0x3F, 0x3F, true},  {0x3F, 0x00, true},  {0x16, 0x08, false},
    };
    // Read-only and archive never keep an entry out. Otherwise each special bit of the entry must
    // be in the mask: 10h refuses 12h because of its hidden bit. Mask 08h refuses the plain file
    // 20h, but 18h admits it.
    for (const Case& c : cases) {
        // The attribute is a byte, which a stream would print as a character without the cast.
        EXPECT_EQ(attributeMaskAdmits(c.mask, c.attributes), c.admitted)
            << "mask " << c.mask << " attributes " << int(c.attributes);
    }
    EXPECT_EQ(dos_attr::allEntries, 0x3F);
}

}  // namespace
}  // namespace qm
