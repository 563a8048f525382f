/*
 * Tests the Read command from its parts up to the whole, on a fake DOS whose drives, errors and
 * disk figures each test sets. scanIntoCatalog copies directory entries into rows,
 * formatCatalogEntry makes their display form and finds the volume name, and sortCatalog orders
 * the rows. ReadFixture then runs readDisk, which clears the old rows, probes the drive, puts
 * these steps together and may ask for a volume name. Rows count from 1, and entries past row 255
 * go to a separate list. Answers to prompts must be queued before read() is called.
 */
#include "catalog/read_disk.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "base/text.h"
#include "console/output.h"
#include "program.h"
#include "services/directory_scan.h"
#include "support/fake_dos.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::dosDate;
using test::dosTime;
using test::CountingDos;
using test::FakeDos;
using test::FakeEntry;
using test::TestConsole;

// Keys are pushed as strings, so the single key codes are made into strings of one character.
const std::string kEnter(1, key::enter);
const std::string kEscape(1, key::escape);
// Stored when the volume prompt is answered with an empty field. It differs from the empty name of
// an unlabelled disk for which no prompt was shown.
const std::string kNoVolumeName(12, '\xFF');

struct ReadFixture : ::testing::Test {
    TestConsole t;
    FakeDos dos;
    Program program{t.console, dos};

    ReadFixture() {
        program.trap.armed = true;
        program.settings.drive = "A";
        program.settings.scanPath = "A:\\*.*";
        // Without the prompt a Read needs no keys; the tests of the prompt turn it on themselves.
        program.settings.promptForVolume = "N";
        // A fixed date makes the read date in the catalog predictable.
        t.clock.date = {1990, 12, 21};
    }
    void read() {
        readDisk(program.console, program.dos, program.settings, program.catalog, program.trap);
    }
    DiskCatalog& catalog() { return program.catalog; }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // Row 0 holds no entry, and entryCount is the last row in use, so the loop includes it.
        for (int i = 1; i <= catalog().entryCount; ++i) out.push_back(catalog().entries[i].name);
        return out;
    }
};

// The example disk: README.TXT, A.BAT, the directory SUBDIR and the label DATA.
std::vector<FakeEntry> exampleDisk() {
    return {
        {"README.TXT", 0x20, dosTime(13, 7, 58), dosDate(1990, 1, 5), 1234},
        {"DATA", 0x08, dosTime(9, 15, 0), dosDate(1990, 1, 4), 0},
        {"A.BAT", 0x20, dosTime(0, 30, 0), dosDate(1990, 1, 3), 0},
        {"SUBDIR", 0x10, dosTime(12, 0, 0), dosDate(1990, 1, 2), 0},
    };
}

TEST(ScanIntoCatalog, StoresEveryEntryInDirectoryOrder) {
    FakeDos dos;
    // The times sit at the edges of the 12-hour clock: 0:30 becomes 12:30am, 12:00 becomes 12:00pm
    // and 11:59:58 stays am. The attribute bytes combine bits: 0x21 is read-only (01h) with
    // archive (20h), and 0x07 is read-only, hidden and system.
    dos.drives['A'].entries = {
        {"README.TXT", 0x20, dosTime(13, 7, 58), dosDate(1990, 1, 5), 1234},
        {"A.BAT", 0x21, dosTime(0, 30, 0), dosDate(1991, 3, 4), 0},
        {"SUBDIR", 0x10, dosTime(12, 0, 0), dosDate(1992, 11, 12), 0},
        {"DATA", 0x08, dosTime(11, 59, 58), dosDate(1993, 6, 7), 0},
        {"IO.SYS", 0x07, 0, dosDate(1990, 1, 1), 33'430},
    };
    DiskCatalog catalog;
    // The scan must leave comments alone; clearing them is part of the whole Read, as
    // FillsTheCatalogSortedWithTheDiskFigures shows.
    catalog.entries[2].comment = "kept";
    ASSERT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 5);

    // Names are padded to 12 characters, dates and times to 10, so the columns line up without
    // further work.
    struct Row {
        const char* name;
        const char* date;
        const char* time;
        std::uint32_t size;
        const char* attributes;
    } const expected[] = {
        {"README.TXT  ", " 1-05-1990", " 1:07:58pm", 1234, "_____A"},
        {"A.BAT       ", " 3-04-1991", "12:30:00am", 0, "R____A"},
        {"SUBDIR      ", "11-12-1992", "12:00:00pm", 0, "____D_"},
        {"DATA        ", " 6-07-1993", "11:59:58am", 0, "___V__"},
        {"IO.SYS      ", " 1-01-1990", "12:00:00am", 33'430, "RHS___"},
    };
    for (int i = 1; i <= 5; ++i) {
        const CatalogEntry& row = catalog.entries[i];
        const Row& want = expected[i - 1];
        EXPECT_EQ(row.name, want.name);
        EXPECT_EQ(row.date, want.date) << want.name;
        EXPECT_EQ(row.time, want.time) << want.name;
        EXPECT_EQ(row.sizeBytes, want.size) << want.name;
        EXPECT_EQ(row.sizeText, "") << "the display form comes with formatCatalogEntry";
        EXPECT_EQ(row.attributes, want.attributes) << want.name;
    }
    EXPECT_EQ(catalog.entries[2].comment, "kept");
    // The row after the last entry found is not touched.
    EXPECT_TRUE(catalog.entries[6].name.empty());
}

TEST(ScanIntoCatalog, NothingFoundLeavesTheRowsAsTheyWere) {
    FakeDos dos;
    dos.drives['B'].ready = false;
    DiskCatalog catalog;
    catalog.entries[1].name = "OLD.TXT     ";
    // The three cases give the same 0, so this count cannot tell an empty diskette from a missing
    // drive. In a Read, the probe made beforehand finds a drive that is not ready.
    EXPECT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 0);  // empty diskette
    EXPECT_EQ(scanIntoCatalog(dos, "B:\\*.*", catalog), 0);  // drive not ready
    EXPECT_EQ(scanIntoCatalog(dos, "Q:\\*.*", catalog), 0);  // no such drive
    EXPECT_EQ(catalog.entries[1].name, "OLD.TXT     ");
}

TEST(ScanIntoCatalog, KeepsTheFirst255EntriesAndCountsTheRest) {
    CountingDos dos;
    for (int k = 1; k <= 300; ++k) dos.drives['A'].entries.push_back({"F" + std::to_string(k)});
    dos.drives['A'].entries.push_back({"LABEL", 0x08});
    DiskCatalog catalog;
    // 300 files and the label make 301 entries: 255 fill the rows and 46 go past them. F256 is
    // therefore the first of the rest and F300 has index 44.
    ASSERT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 255);
    EXPECT_EQ(catalog.entries[1].name, "F1          ");
    EXPECT_EQ(catalog.entries[255].name, "F255        ");
    EXPECT_EQ(catalog.entries[0].name, "");
    EXPECT_EQ(catalog.entriesFound, 301);
    // The rest is kept past the rows, in directory order, the label last.
    ASSERT_EQ(catalog.entriesPastRows.size(), 46u);
    EXPECT_EQ(catalog.entriesPastRows.front().name, "F256        ");
    EXPECT_EQ(catalog.entriesPastRows[44].name, "F300        ");
    EXPECT_EQ(catalog.entriesPastRows.back().name, "LABEL       ");
    EXPECT_EQ(catalog.entriesPastRows.back().attributes, "___V__");
    // The first entry comes from the opening search, the other 300 from one call each, and the
    // last call finds the end.
    EXPECT_EQ(dos.findNextCalls, 301);  // to the directory's end

    // A directory that fits: nothing past the rows.
    dos.drives['A'].entries.resize(10);
    EXPECT_EQ(scanIntoCatalog(dos, "A:\\*.*", catalog), 10);
    EXPECT_EQ(catalog.entriesFound, 10);
    EXPECT_TRUE(catalog.entriesPastRows.empty());
}

TEST(FormatCatalogEntry, AlignsSizesAndMarksDirectoriesAndTheLabel) {
    // A size has seven places. Up to 9,999,999 it is shown in bytes, then in K rounded up:
    // 10,000,000 / 1024 is 9765.6, shown as 9766K. The largest 32-bit size would need 4194304K,
    // which is one character too wide, so it is shown as 4096M.
    struct Case {
        const char* attributes;
        std::uint32_t size;
        const char* formattedSize;
        bool dateBlanked;
        // sizeBytes stays exact whatever the display form says, except that a directory loses a
        // size it should not have.
        std::uint32_t sizeKept;
    } const cases[] = {
        {"_____A", 1234, "   1234", false, 1234},
        {"______", 0, "      0", false, 0},
        {"RHS__A", 9'999'999, "9999999", false, 9'999'999},
        {"_____A", 10'000'000, "  9766K", false, 10'000'000},
        {"_____A", 4'294'967'295u, "  4096M", false, 4'294'967'295u},
        {"____D_", 0, "  <DIR>", true, 0},
        {"___V_A", 0, "  <VOL>", true, 0},
        {"____D_", 512, "  <DIR>", true, 0},  // a damaged entry: a directory has no size
    };
    for (const Case& c : cases) {
        DiskCatalog catalog;
        catalog.entries[1] = {"NAME.EXT    ", " 1-05-1990", " 1:07:58pm", "", c.attributes, ""};
        // Set apart from the braces above, which fill just the six texts of the row.
        catalog.entries[1].sizeBytes = c.size;
        formatCatalogEntry(catalog, 1);
        const CatalogEntry& row = catalog.entries[1];
        EXPECT_EQ(row.sizeText, c.formattedSize) << c.size << " " << c.attributes;
        EXPECT_EQ(row.sizeBytes, c.sizeKept) << c.size << " " << c.attributes;
        EXPECT_EQ(row.date, c.dateBlanked ? "          " : " 1-05-1990") << c.attributes;
        EXPECT_EQ(row.time, " 1:07:58pm") << "the time is never blanked";
    }
}

TEST(FormatCatalogEntry, TheLastLabelRowNamesTheVolume) {
    DiskCatalog catalog;
    catalog.entries[1] = {"FIRST       ", "", "", " 0", "___V__", ""};
    catalog.entries[2] = {"MYDISK11.ABC", "", "", " 0", "___V__", ""};
    formatCatalogEntry(catalog, 1);
    // The name is stored without the padding of its row, and each further label replaces the one
    // before it.
    EXPECT_EQ(catalog.volumeName, "FIRST");
    formatCatalogEntry(catalog, 2);
    EXPECT_EQ(catalog.volumeName, "MYDISK11.ABC");
}

TEST(SortCatalog, OrdersByCharacterCodesAndKeepsEqualNamesInOrder) {
    DiskCatalog catalog;
    // The order is that of unsigned codes: digits, capitals, small letters, then 80h, which would
    // come first if char were compared as signed. "A.TXT" precedes "AB.TXT" because a point (46)
    // is below "B" (66), and the blank after "README" (32) is below the point of "README.TXT".
    const char* scanned[] = {"AB.TXT      ", "\x80X.TXT      ", "A.TXT       ", "README      ",
                             "README.TXT  ", "1.TXT       ", "A.TXT       ", "a.txt       "};
    int row = 0;
    for (const char* name : scanned) {
        ++row;
        // The comment records the original row. It shows that whole rows move, not just names, and
        // that the two A.TXT rows keep their order, 3 before 7.
        catalog.entries[row] = {name, "", "", "", "", "row " + std::to_string(row)};
    }
    catalog.entryCount = static_cast<std::int16_t>(row);
    // This name would sort to the top if the sort went past the counted rows.
    catalog.entries[9].name = "0 NOT SORTED";  // beyond entryCount
    sortCatalog(catalog);
    std::vector<std::string> order;
    for (int i = 1; i <= 8; ++i) {
        order.push_back(catalog.entries[i].name + "|" + catalog.entries[i].comment);
    }
    const std::vector<std::string> expected = {
        "1.TXT       |row 6",  "A.TXT       |row 3", "A.TXT       |row 7",
        "AB.TXT      |row 1",  "README      |row 4", "README.TXT  |row 5",
        "a.txt       |row 8",  "\x80X.TXT      |row 2",
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(catalog.entries[9].name, "0 NOT SORTED");
}

TEST(ReadDateText, MonthDayYearWithLeadingZeros) {
    EXPECT_EQ(readDateText({1990, 12, 21}), "12/21/1990");
    EXPECT_EQ(readDateText({2026, 1, 5}), "01/05/2026");
}

TEST_F(ReadFixture, FillsTheCatalogSortedWithTheDiskFigures) {
    dos.drives['A'].entries = exampleDisk();
    // Sectors per cluster, free clusters, bytes per sector, total clusters. So the total is 2 *
    // 512 * 354 = 362,496 bytes and the free space 2 * 512 * 100 = 102,400.
    dos.drives['A'].space = {2, 100, 512, 354};
    catalog().entries[1].comment = "old comment";
    program.diskComments.lines[0] = "disk comment";
    read();

    EXPECT_EQ(names(), (std::vector<std::string>{"A.BAT       ", "DATA        ", "README.TXT  ",
                                                 "SUBDIR      "}));
    const auto& e = catalog().entries;
    EXPECT_EQ(e[1].sizeText, "      0");
    EXPECT_EQ(e[1].date, " 1-03-1990");
    EXPECT_EQ(e[2].sizeText, "  <VOL>");
    EXPECT_EQ(e[2].date, "          ");
    EXPECT_EQ(e[2].time, " 9:15:00am");
    EXPECT_EQ(e[3].sizeText, "   1234");
    EXPECT_EQ(e[3].time, " 1:07:58pm");
    EXPECT_EQ(e[4].sizeText, "  <DIR>");
    EXPECT_EQ(e[4].date, "          ");
    EXPECT_EQ(e[4].time, "12:00:00pm");
    // The old comment was on row 1 before the Read. It belonged to another disk's file and must
    // not attach itself to A.BAT.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(e[i].comment, "") << "a Read clears file comments";
    EXPECT_TRUE(e[5].name.empty());

    EXPECT_EQ(catalog().entryCount, 4);
    EXPECT_EQ(catalog().filesRead, 4);
    EXPECT_EQ(catalog().volumeName, "DATA");
    EXPECT_EQ(catalog().readDate, "12/21/1990");
    EXPECT_EQ(catalog().totalBytes, 362'496);
    EXPECT_EQ(catalog().freeBytes, 102'400);
    // Disk comments are not part of the catalog and survive a Read, unlike the file comments.
    EXPECT_EQ(program.diskComments.lines[0], "disk comment");
    // The last banner stays until the main loop redraws the screen.
    EXPECT_EQ(t.text(10, 33, 47), "  - Sorting -  ");
    EXPECT_EQ(t.attr(10, 33), attributeOf(4, 7));
}

// What the Read saw beyond the labels' texts: the serial number of the disk in the drive read,
// each row's exact size, and the entries past the 255 rows in their display form, in directory
// order, where the label past them names the disk.
TEST_F(ReadFixture, KeepsTheSerialNumberExactSizesAndTheEntriesPastTheRows) {
    std::vector<FakeEntry>& entries = dos.drives['A'].entries;
    // Each size is 100 plus the number in the name, so a row's size can be checked from its name
    // wherever sorting has put it.
    for (int k = 1; k <= 256; ++k) entries.push_back({"F" + std::to_string(k), 0x20, 0, 0, 100u + k});
    entries.push_back({"BIG.DAT", 0x20, dosTime(13, 7, 58), dosDate(1990, 1, 5), 20'000'000});
    entries.push_back({"SUB", 0x10, dosTime(12, 0, 0), dosDate(1990, 1, 5), 0});
    entries.push_back({"PASTLABEL", 0x08});
    // The label put in front takes one row, so the rows end at F254. F255, F256 and the three
    // entries after them make the five past the rows, 260 in all.
    entries.insert(entries.begin(), {"FIRSTLABEL", 0x08});
    dos.drives['A'].serial = 0x1A2B3C4D;
    // This drive is given no serial number, so the second Read must clear the one found on A.
    dos.drives['B'].entries = {{"ONLY.B", 0x20, 0, 0, 5}};
    read();

    ASSERT_TRUE(catalog().volumeSerial);
    EXPECT_EQ(*catalog().volumeSerial, 0x1A2B3C4Du);
    EXPECT_EQ(catalog().entryCount, 255);
    EXPECT_EQ(catalog().entriesFound, 260);
    // The label past the rows is met last and wins over FIRSTLABEL, so the entries past the rows
    // must be formatted too.
    EXPECT_EQ(catalog().volumeName, "PASTLABEL");
    for (int i = 1; i <= 255; ++i) {
        const CatalogEntry& row = catalog().entries[i];
        // The label has no number in its name and shows <VOL> instead of a size.
        if (row.attributes == "___V__") continue;
        EXPECT_EQ(row.sizeBytes, 100u + std::stoul(row.name.substr(1)));
        EXPECT_EQ(rightAligned(std::to_string(row.sizeBytes), 7), row.sizeText) << row.name;
    }
    const std::vector<CatalogEntry>& past = catalog().entriesPastRows;
    ASSERT_EQ(past.size(), 5u);
    // These stay in directory order: the sort covers the rows alone. 20,000,000 / 1024 is 19531.25
    // and is shown as 19532K, rounded up, while the exact size is kept beside it.
    const std::vector<std::string> shown = {
        "F255        |    355|355|_____A",       "F256        |    356|356|_____A",
        "BIG.DAT     | 19532K|20000000|_____A", "SUB         |  <DIR>|0|____D_",
        "PASTLABEL   |  <VOL>|0|___V__"};
    for (std::size_t i = 0; i < past.size(); ++i) {
        EXPECT_EQ(past[i].name + "|" + past[i].sizeText + "|" + std::to_string(past[i].sizeBytes) +
                      "|" + past[i].attributes,
                  shown[i]);
    }
    EXPECT_EQ(past[2].date, " 1-05-1990");
    EXPECT_EQ(past[2].time, " 1:07:58pm");
    EXPECT_EQ(past[3].date, "          ");

    // The next Read is of another disk: nothing of this one stays.
    program.settings.drive = "B";
    program.settings.scanPath = "B:\\*.*";
    read();
    EXPECT_FALSE(catalog().volumeSerial);
    EXPECT_TRUE(catalog().entriesPastRows.empty());
    EXPECT_EQ(catalog().entries[1].sizeBytes, 5u);
}

TEST_F(ReadFixture, EmptyDiskCompletesWithNoRows) {
    // One sector per cluster and 2847 clusters of 512 bytes make 1,457,664 bytes. An empty
    // directory is a valid result, so the figures are still filled in.
    dos.drives['A'].space = {1, 2847, 512, 2847};
    read();
    EXPECT_EQ(catalog().entryCount, 0);
    EXPECT_EQ(catalog().filesRead, 0);
    EXPECT_EQ(catalog().totalBytes, 1'457'664);
    EXPECT_EQ(catalog().volumeName, "");
}

TEST_F(ReadFixture, ReadsTheChosenDrive) {
    // The drive letter and the scan path are separate settings and must name the same drive.
    program.settings.drive = "B";
    program.settings.scanPath = "B:\\*.*";
    dos.drives['A'].entries = exampleDisk();
    dos.drives['B'].entries = {{"ONLY.B"}};
    read();
    EXPECT_EQ(names(), std::vector<std::string>{"ONLY.B      "});
}

TEST_F(ReadFixture, VolumePromptOffersTheLabelFound) {
    program.settings.promptForVolume = "Y";
    dos.drives['A'].entries = {{"WORK", 0x08}, {"A.BAT"}};
    // The field starts with the label found and typing continues at its end, so "s1" after WORK
    // gives WORKS1. Escape empties the field first. The name is stored in capitals and may hold a
    // blank.
    struct Case {
        std::vector<std::string> keys;
        std::string volumeName;
    } const cases[] = {
        {{kEnter}, "WORK"},
        {{kEscape, kEnter}, kNoVolumeName},
        {{kEscape, "m", "y", " ", "d", "i", "s", "k", kEnter}, "MY DISK"},
        {{"s", "1", kEnter}, "WORKS1"},
    };
    for (const Case& c : cases) {
        for (const std::string& k : c.keys) t.keys.push(k);
        // Each case reads the disk afresh, so the name entered in the case before does not become
        // the next offer.
        read();
        EXPECT_EQ(catalog().volumeName, c.volumeName);
        EXPECT_TRUE(t.keys.empty());
    }
    // The window of the last prompt is left for the main loop to paint over.
    EXPECT_EQ(t.text(12, 21, 59), "Enter Volume name below or press enter.");
    // The field shows the small "s" as it was typed; the change to capitals is made on the stored
    // name.
    EXPECT_EQ(t.text(13, 33, 44), "WORKs1      ");
    EXPECT_EQ(t.attr(12, 21), attributeOf(14, 9));
}

TEST_F(ReadFixture, VolumePromptWithoutLabelStartsEmpty) {
    program.settings.promptForVolume = "Y";
    dos.drives['A'].entries = {{"A.BAT"}};
    t.keys.push(kEnter);
    read();
    // Enter on an empty field stores the twelve FFh characters, although the field on the screen
    // shows blanks.
    EXPECT_EQ(catalog().volumeName, kNoVolumeName);
    EXPECT_EQ(t.text(13, 33, 44), std::string(12, ' '));

    // The same disk without the prompt gives an empty name, which also shows that the earlier
    // marker does not stay.
    program.settings.promptForVolume = "N";
    read();
    EXPECT_EQ(catalog().volumeName, "");
}

TEST_F(ReadFixture, ProbeRetriesWhileTheUserAnswersC) {
    dos.drives['A'].entries = exampleDisk();
    // The first two opens fail and each takes one answer; the third succeeds. The capital and the
    // small letter are both accepted.
    dos.drives['A'].notReadyOpens = 2;
    t.keys.push("C");
    t.keys.push("c");
    read();
    EXPECT_EQ(catalog().entryCount, 4);
    EXPECT_TRUE(t.keys.empty());
}

TEST_F(ReadFixture, AbandonedProbeKeepsThePreviousFigures) {
    dos.drives['A'].entries = exampleDisk();
    read();
    ASSERT_EQ(catalog().entryCount, 4);
    // A copy, since the catalog itself changes in the Read that follows.
    const DiskCatalog before = catalog();

    dos.drives['A'].ready = false;
    // A different date, so that a read date updated too early would be noticed.
    t.clock.date = {1991, 2, 3};
    // C tries once more and fails again, then A gives up. The exception leaves readDisk before the
    // scan.
    t.keys.push("C");
    t.keys.push("A");
    EXPECT_THROW(read(), CommandAbandoned);
    EXPECT_TRUE(t.keys.empty());

    // The rows and the volume name are cleared before the probe, while the figures are replaced
    // after it. An abandoned Read therefore leaves empty rows beside the old count of 4.
    for (int i = 1; i <= kCatalogRows; ++i) {
        EXPECT_TRUE(catalog().entries[i].name.empty()) << "row " << i;
    }
    EXPECT_EQ(catalog().volumeName, "");
    EXPECT_EQ(catalog().entryCount, before.entryCount);
    EXPECT_EQ(catalog().filesRead, before.filesRead);
    EXPECT_EQ(catalog().readDate, before.readDate);
    EXPECT_EQ(catalog().totalBytes, before.totalBytes);
    EXPECT_EQ(catalog().freeBytes, before.freeBytes);
}

TEST_F(ReadFixture, AnExistingProbeFileChangesNothing) {
    dos.drives['A'].entries = exampleDisk();
    // This is the name the probe opens. A file of that name is neither lost nor hidden: it is
    // listed as a fifth entry.
    dos.drives['A'].entries.push_back({"ZZ.ZZ", 0x20, 0, 0, 7});
    read();
    EXPECT_EQ(catalog().entryCount, 5);
    EXPECT_EQ(catalog().entries[5].name, "ZZ.ZZ       ");
}

TEST_F(ReadFixture, OtherProbeErrorsEndTheProgram) {
    // An error other than a drive that is not ready offers no retry. No key is queued, and the
    // Read ends with ProgramEnd instead of CommandAbandoned.
    dos.failingPaths["A:\\zz.zz"] = dos_error::deviceIoError;
    EXPECT_THROW(read(), ProgramEnd);
}

}  // namespace
}  // namespace qm
