/*
 * Checks how 43-byte DOS find records become padded names, time and date texts and attribute
 * letters, how a first and next search fill such records, and how a size is fitted into seven
 * characters. findRecord lays out the bytes by hand, so parseFindRecord is held to fixed offsets
 * and not to what the fake DOS produces. The search tests join both halves: findFirstEntry and
 * findNextEntry fill one buffer from a CountingDos, and parseFindRecord reads the name found.
 */
#include "services/directory_scan.h"

#include <gtest/gtest.h>

#include "support/fake_dos.h"

namespace qm {
namespace {

using test::CountingDos;
using test::dosDate;
using test::dosTime;

// A find record as DOS leaves it in the data transfer area.
std::string findRecord(std::uint8_t attributes, std::uint16_t time, std::uint16_t date,
                       std::uint32_t size, const std::string& name) {
    // Attribute byte at 21, time at 22, date at 24, size at 26 and name at 30, numbers low byte
    // first: a size of 1234 (0x04D2) puts D2 at 26 and 04 at 27. The zero fill ends a name shorter
    // than 13 characters; one of 13 fills the field to the last byte and has no end mark.
    std::string b(43, '\0');
    b[21] = static_cast<char>(attributes);
    b[22] = static_cast<char>(time & 0xFF);
    b[23] = static_cast<char>(time >> 8);
    b[24] = static_cast<char>(date & 0xFF);
    b[25] = static_cast<char>(date >> 8);
    for (int k = 0; k < 4; ++k) b[26 + k] = static_cast<char>(size >> (8 * k));
    for (std::size_t k = 0; k < name.size() && k < 13; ++k) b[30 + k] = name[k];
    return b;
}

// The seconds are even because the time word counts them in steps of two. Hour 0 reads as 12 am
// and hour 12 as 12 pm; one-digit hours and months get a leading space, which keeps the width
// fixed.
TEST(ParseFindRecord, DecodesTimeAndDateWords) {
    struct Case {
        int hour, minute, second, year, month, day;
        const char* time;
        const char* date;
    } const cases[] = {
        {13, 7, 58, 1990, 1, 5, " 1:07:58pm", " 1-05-1990"},
        {0, 30, 0, 1990, 12, 21, "12:30:00am", "12-21-1990"},
        {12, 0, 0, 1980, 1, 1, "12:00:00pm", " 1-01-1980"},
        {11, 59, 58, 1999, 9, 30, "11:59:58am", " 9-30-1999"},
        {21, 5, 14, 2012, 2, 29, " 9:05:14pm", " 2-29-2012"},
        {23, 59, 58, 2107, 12, 31, "11:59:58pm", "12-31-2107"},  // the last year of the field
    };
    for (const Case& c : cases) {
        const FoundEntry e = parseFindRecord(findRecord(
            0x20, dosTime(c.hour, c.minute, c.second), dosDate(c.year, c.month, c.day), 0, "X"));
        EXPECT_EQ(e.time, c.time) << c.time;
        EXPECT_EQ(e.date, c.date) << c.date;
    }
}

TEST(ParseFindRecord, ReadsNameSizeAndAttributeByte) {
    struct Case {
        std::string name;
        std::uint32_t size;
        const char* padded;
    } const cases[] = {
        {"README.TXT", 1234, "README.TXT  "},
        {"A.BAT", 0, "A.BAT       "},
        {"SUBDIR", 0, "SUBDIR      "},
        {"MYDISK11.ABC", 3'000'000'000u, "MYDISK11.ABC"},  // 2 GiB and more stays positive
        {"NOZEROBYTE123", 4'294'967'295u, "NOZEROBYTE12"},  // 13 bytes without an end: cut
    };
    for (const Case& c : cases) {
        const FoundEntry e = parseFindRecord(findRecord(0x27, 0, 0, c.size, c.name));
        EXPECT_EQ(e.name, c.padded);
        EXPECT_EQ(e.size, c.size) << c.name;
        EXPECT_EQ(e.attributeBits, 0x27);
    }
}

TEST(ParseFindRecord, ShortBufferReadsAsZeros) {
    // 22 bytes end with the attribute byte at 21, so time, date, size and name are all missing. A
    // zero date word gives month 0, day 0 and the base year 1980.
    const FoundEntry e = parseFindRecord(std::string(22, '\x10'));
    EXPECT_EQ(e.attributeBits, 0x10);
    EXPECT_EQ(e.name, std::string(12, ' '));
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(e.time, "12:00:00am");
    EXPECT_EQ(e.date, " 0-00-1980");
}

TEST(AttributeLetters, OneLetterPerBitInRHSVDAOrder) {
    struct Case {
        int bits;
        const char* letters;
    } const cases[] = {
        {0x00, "______"}, {0x20, "_____A"}, {0x10, "____D_"}, {0x08, "___V__"},
        {0x28, "___V_A"}, {0x01, "R_____"}, {0x27, "RHS__A"}, {0x3F, "RHSVDA"},
        {0xC0, "______"},  // bits 6 and 7 have no letter
    };
    for (const Case& c : cases) EXPECT_EQ(attributeLetters(c.bits), c.letters) << c.bits;
}

// A bit shows only as its own letter in its own place, as attributeLetters puts it there.
TEST(AttributeLetters, ShowTheBitInItsPlace) {
    for (int bits = 0; bits < 64; ++bits) {
        const std::string letters = attributeLetters(bits);
        for (std::uint8_t bit = 1; bit < 64; bit = static_cast<std::uint8_t>(bit << 1))
            EXPECT_EQ(showsAttribute(letters, bit), (bits & bit) != 0) << letters << " " << int(bit);
    }
    EXPECT_FALSE(showsAttribute("D_____", dos_attr::directory));  // a D elsewhere is no directory
    // The D belongs at the fifth place, which a text of three characters does not reach; the
    // answer is then false.
    EXPECT_FALSE(showsAttribute("___", dos_attr::directory));
    EXPECT_TRUE(showsAttribute("___V", dos_attr::volume));
    EXPECT_FALSE(showsAttribute("RHSVDA", dos_attr::longName));
}

TEST(FindEntries, FirstAndNextWalkTheDirectoryWithOneBuffer) {
    CountingDos dos;
    dos.drives['A'].entries = {{"ONE"}, {"TWO"}};
    // Nine characters, to show that the first search sets the size itself and needs no prepared
    // buffer.
    std::string buffer = "left over";
    EXPECT_EQ(findFirstEntry(dos, "A:\\*.*", buffer, dos_attr::allEntries), 0);
    EXPECT_EQ(buffer.size(), 43u);
    EXPECT_EQ(parseFindRecord(buffer).name, "ONE         ");
    EXPECT_EQ(findNextEntry(dos, buffer, dos_attr::allEntries), 0);
    EXPECT_EQ(parseFindRecord(buffer).name, "TWO         ");
    EXPECT_EQ(findNextEntry(dos, buffer, dos_attr::allEntries), 1);
    EXPECT_EQ(findFirstEntry(dos, "B:\\*.*", buffer, dos_attr::allEntries), 1);  // empty disk
}

TEST(FindEntries, NextWithABufferNotOf43BytesAnswers2WithoutAskingDos) {
    CountingDos dos;
    dos.drives['A'].entries = {{"ONE"}, {"TWO"}};
    for (std::size_t length : {0u, 1u, 42u, 44u, 100u}) {
        std::string buffer(length, '\0');
        EXPECT_EQ(findNextEntry(dos, buffer, dos_attr::allEntries), 2) << length;
        EXPECT_EQ(buffer.size(), length);
    }
    // The refusal comes from findNextEntry itself: the counter shows that no call got through to
    // DOS.
    EXPECT_EQ(dos.findNextCalls, 0);
}

TEST(SizeColumnText, DigitsUpTo7AndBinaryUnitsBeyond) {
    struct Case {
        std::uint64_t size;
        const char* text;
    } const cases[] = {
        {0, "      0"},
        {1234, "   1234"},
        {9'999'999, "9999999"},
        {10'000'000, "  9766K"},       // 9765.6 KiB, rounded up
        {10'240'000, " 10000K"},  // exactly 10000 KiB
        {100'000'000, " 97657K"},
        {1'023'998'976, "999999K"},  // the largest kibibyte form
        {1'023'998'977, "   977M"},
        {1'073'741'824, "  1024M"},
        {4'294'967'295, "  4096M"},  // the largest size a find record holds
    };
    // Units are rounded up, not to the nearest: 100,000,000 / 1024 is 97656.25 and shows as
    // 97657K. 999999K is 1,023,998,976 bytes, and one byte more would need 1000000K, eight
    // characters, so it moves to M.
    for (const Case& c : cases) {
        EXPECT_EQ(sizeColumnText(c.size), c.text) << c.size;
        EXPECT_EQ(sizeColumnText(c.size).size(), 7u) << c.size;
    }
}

}  // namespace
}  // namespace qm
