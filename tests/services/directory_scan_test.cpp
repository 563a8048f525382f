#include "services/directory_scan.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "base/text.h"
#include "catalog/directory_list.h"
#include "catalog/read_disk.h"
#include "console/output.h"
#include "support/fake_dos.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::dosDate;
using test::dosTime;
using test::FakeDos;
using test::FakeEntry;
using test::TestConsole;

// A find record as DOS leaves it in the data transfer area.
std::string findRecord(std::uint8_t attributes, std::uint16_t time, std::uint16_t date,
                       std::uint32_t size, const std::string& name) {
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

class CountingDos : public FakeDos {
public:
    int findNextCalls = 0;
    int findNext(std::string& buffer, std::uint16_t mask) override {
        ++findNextCalls;
        return FakeDos::findNext(buffer, mask);
    }
};

TEST(FindEntries, FirstAndNextWalkTheDirectoryWithOneBuffer) {
    CountingDos dos;
    dos.drives['A'].entries = {{"ONE"}, {"TWO"}};
    std::string buffer = "left over";
    EXPECT_EQ(findFirstEntry(dos, "A:\\*.*", buffer, kAllEntries), 0);
    EXPECT_EQ(buffer.size(), 43u);
    EXPECT_EQ(parseFindRecord(buffer).name, "ONE         ");
    EXPECT_EQ(findNextEntry(dos, buffer, kAllEntries), 0);
    EXPECT_EQ(parseFindRecord(buffer).name, "TWO         ");
    EXPECT_EQ(findNextEntry(dos, buffer, kAllEntries), 1);
    EXPECT_EQ(findFirstEntry(dos, "B:\\*.*", buffer, kAllEntries), 1);  // empty disk
}

TEST(FindEntries, NextWithABufferNotOf43BytesAnswers2WithoutAskingDos) {
    CountingDos dos;
    dos.drives['A'].entries = {{"ONE"}, {"TWO"}};
    for (std::size_t length : {0u, 1u, 42u, 44u, 100u}) {
        std::string buffer(length, '\0');
        EXPECT_EQ(findNextEntry(dos, buffer, kAllEntries), 2) << length;
        EXPECT_EQ(buffer.size(), length);
    }
    EXPECT_EQ(dos.findNextCalls, 0);
}

TEST(ScanDirectory, StoresEveryEntryInDirectoryOrder) {
    FakeDos dos;
    dos.drives['A'].entries = {
        {"README.TXT", 0x20, dosTime(13, 7, 58), dosDate(1990, 1, 5), 1234},
        {"A.BAT", 0x21, dosTime(0, 30, 0), dosDate(1991, 3, 4), 0},
        {"SUBDIR", 0x10, dosTime(12, 0, 0), dosDate(1992, 11, 12), 0},
        {"DATA", 0x08, dosTime(11, 59, 58), dosDate(1993, 6, 7), 0},
        {"IO.SYS", 0x07, 0, dosDate(1990, 1, 1), 33'430},
    };
    DiskCatalog catalog;
    catalog.entries[2].comment = "kept";
    ASSERT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 5);

    struct Row {
        const char* name;
        const char* date;
        const char* time;
        const char* size;
        const char* attributes;
    } const expected[] = {
        {"README.TXT  ", " 1-05-1990", " 1:07:58pm", " 1234", "_____A"},
        {"A.BAT       ", " 3-04-1991", "12:30:00am", " 0", "R____A"},
        {"SUBDIR      ", "11-12-1992", "12:00:00pm", " 0", "____D_"},
        {"DATA        ", " 6-07-1993", "11:59:58am", " 0", "___V__"},
        {"IO.SYS      ", " 1-01-1990", "12:00:00am", " 33430", "RHS___"},
    };
    for (int i = 1; i <= 5; ++i) {
        const CatalogEntry& row = catalog.entries[i];
        const Row& want = expected[i - 1];
        EXPECT_EQ(row.name, want.name);
        EXPECT_EQ(row.date, want.date) << want.name;
        EXPECT_EQ(row.time, want.time) << want.name;
        EXPECT_EQ(row.sizeText, want.size) << want.name;
        EXPECT_EQ(row.attributes, want.attributes) << want.name;
    }
    EXPECT_EQ(catalog.entries[2].comment, "kept");
    EXPECT_TRUE(catalog.entries[6].name.empty());
}

TEST(ScanDirectory, NothingFoundLeavesTheRowsAsTheyWere) {
    FakeDos dos;
    dos.drives['B'].ready = false;
    DiskCatalog catalog;
    catalog.entries[1].name = "OLD.TXT     ";
    EXPECT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 0);  // empty diskette
    EXPECT_EQ(scanIntoCatalog(dos, "B:\\*.*", catalog), 0);  // drive not ready
    EXPECT_EQ(scanIntoCatalog(dos, "Q:\\*.*", catalog), 0);  // no such drive
    EXPECT_EQ(catalog.entries[1].name, "OLD.TXT     ");
}

TEST(ScanDirectory, KeepsTheFirst255EntriesAndReadsNoFurther) {
    CountingDos dos;
    for (int k = 1; k <= 300; ++k) dos.drives['A'].entries.push_back({"F" + std::to_string(k)});
    DiskCatalog catalog;
    ASSERT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 255);
    EXPECT_EQ(catalog.entries[1].name, "F1          ");
    EXPECT_EQ(catalog.entries[255].name, "F255        ");
    EXPECT_EQ(catalog.entries[0].name, "");
    EXPECT_EQ(dos.findNextCalls, 254);
}

DiskCatalog listedCatalog() {
    DiskCatalog catalog;
    catalog.entries[1] = {"A.BAT       ", " 3-04-1991", "12:30:00am", "     12", "_____A", ""};
    catalog.entries[2] = {"DATA        ", "          ", "11:59:58am", "  <VOL>", "___V__", ""};
    catalog.entries[3] = {"README.TXT  ", " 1-05-1990", " 1:07:58pm", "   1234", "_____A", ""};
    catalog.entries[4] = {"SUBDIR      ", "          ", "12:00:00pm", "  <DIR>", "____D_", ""};
    catalog.entryCount = 4;
    return catalog;
}

TEST(DirectoryListLine, JoinsNameSizeDateAndTimeIn45Characters) {
    DiskCatalog catalog = listedCatalog();
    EXPECT_EQ(directoryListLine(catalog.entries[3]), "README.TXT       1234   1-05-1990   1:07:58pm");
    EXPECT_EQ(directoryListLine(catalog.entries[4]), "SUBDIR          <DIR>              12:00:00pm");
    // The size column comes from the attribute letters, whatever the size text holds.
    CatalogEntry raw{"X", "", "", " 5", "___V_A", ""};
    EXPECT_EQ(directoryListLine(raw), "X               <VOL>                        ");
    raw.attributes = "____DA";
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "    <DIR>");
    raw.attributes = "_____A";
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "        5");
    raw.sizeText = " 12345678";  // not shortened by a Read: never cut to "1234567"
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "   12057K");
}

TEST(ShowDirectoryList, ListsTheRowsInAWindowThatShrinksToThem) {
    TestConsole t;
    t.keys.push(extendedKey(KeyCode::down));
    t.keys.push(std::string(1, key::space));
    t.keys.push(std::string(1, key::enter));
    const DiskCatalog catalog = listedCatalog();
    const PickListResult r = showDirectoryList(t.console, 9, 16, 14, 15, 4, 6, 14, catalog, "Y");
    EXPECT_EQ(r.chosen, 2);
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.marks, "0100");
    // The window spans columns 16 to 66 and, with four entries, rows 9 to 14.
    std::string window;
    for (int row = 9; row <= 14; ++row) window += cp437StringToUtf8(t.text(row, 16, 66)) + "\n";
    EXPECT_EQ(window,
              "╒══[FileName  -   Size   -   Date   -   Time]═══╤═╕\n"
              "│ A.BAT              12   3-04-1991  12:30:00am │ │\n"
              "│>DATA            <VOL>              11:59:58am<│↕│\n"
              "│ README.TXT       1234   1-05-1990   1:07:58pm │ │\n"
              "│ SUBDIR          <DIR>              12:00:00pm │ │\n"
              "╘═══════════════════════════════════════════════╧═╛\n");
    EXPECT_EQ(t.attr(10, 18), attributeOf(14, 4));
    EXPECT_EQ(t.attr(9, 16), attributeOf(15, 4));
}

TEST(ShowDirectoryList, EmptyCatalogDrawsNothingAndKeepsTheMarks) {
    TestConsole t;
    const std::string before = t.text(9) + t.text(10);
    const PickListResult r =
        showDirectoryList(t.console, 9, 16, 14, 15, 4, 6, 14, DiskCatalog{}, "Y");
    EXPECT_EQ(r.chosen, 0);
    EXPECT_EQ(r.marks, "Y");
    EXPECT_EQ(t.text(9) + t.text(10), before);
    EXPECT_TRUE(t.keys.empty());
}

}  // namespace
}  // namespace qm
