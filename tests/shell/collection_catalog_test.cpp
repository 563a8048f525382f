/*
 * Checks how the catalog of one disk becomes a collection record, and how such records are written
 * out as CSV and JSON. Each test builds a DiskCatalog in memory and passes it with a source path
 * to collectionDiskOf. The resulting record is then checked field by field or handed to
 * collectionAsCsv or collectionAsJson. The source paths are only text here, so they can hold bytes
 * that no real file needs to have.
 */
#include "shell/collection_catalog.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Rows count from 1, so entries[1] here is disk.entries[0] in the record. The texts carry the
// blank padding of fixed-width columns. No serial number is set, and the directory gets no size,
// which comes out as 0.
DiskCatalog twoEntryCatalog() {
    DiskCatalog c;
    c.entryCount = 2;
    c.filesRead = 2;
    c.volumeName = "WORK";
    c.readDate = "12/21/1990";
    c.totalBytes = 1457664;
    c.freeBytes = 1024;
    c.entries[1] = {"A.BAT       ", " 1-05-1990", " 1:07:58pm", "     12", "_____A", ""};
    c.entries[2] = {"SUBDIR      ", "          ", "12:00:00pm", "  <DIR>", "____D_", ""};
    c.entries[1].sizeBytes = 12;
    return c;
}

TEST(CollectionCatalog, CsvHasHeaderRowAndOneCrlfRowPerEntry) {
    auto disk = collectionDiskOf("disks/a.img", twoEntryCatalog());
    // The padding is gone from the fields: "     12" is written as 12, and SUBDIR's all-blank date
    // leaves nothing between its two commas.
    EXPECT_EQ(collectionAsCsv({disk}),
              "source,volume,read_date,total_bytes,free_bytes,name,size_text,size_bytes,date,"
              "time,attributes\r\n"
              "disks/a.img,WORK,12/21/1990,1457664,1024,A.BAT,12,12,1-05-1990,1:07:58pm,_____A\r\n"
              "disks/a.img,WORK,12/21/1990,1457664,1024,SUBDIR,<DIR>,0,,12:00:00pm,____D_\r\n");
}

// The record is the Read's: its serial number, each row's exact size (also where the row shows
// it in K or M), then the entries past the rows by name, marked as such.
TEST(CollectionCatalog, TheDiskIsWhatTheReadSawOfIt) {
    DiskCatalog c = twoEntryCatalog();
    c.volumeSerial = 0x1A2B3C4D;
    // The count has to grow with the new row, since rows beyond entryCount are not taken over.
    c.entryCount = 3;
    c.entries[3] = {"HUGE.BIN    ", " 1-05-1990", " 1:07:58pm", "  2862M", "_____A", ""};
    // Too large for a signed 32-bit number (at most 2,147,483,647). Divided by 1,048,576 it is a
    // little over 2861, so the text 2862M could not give the exact size back.
    c.entries[3].sizeBytes = 3'000'000'000u;
    CatalogEntry zulu = c.entries[1];
    zulu.name = "ZULU.TXT    ";
    zulu.sizeBytes = 77;
    CatalogEntry alpha = c.entries[2];
    alpha.name = "ALPHA       ";
    // Put in out of order, to show the sorting by name. HUGE.BIN is also a row, and the expected
    // list has it twice: an equal name is not dropped.
    c.entriesPastRows = {zulu, alpha, c.entries[3]};
    // Three rows and three entries past them.
    c.entriesFound = 6;
    const CollectionDisk disk = collectionDiskOf("a.img", c);
    // The next line dereferences the value, so the test must stop here if there is none.
    ASSERT_TRUE(disk.volumeSerial);
    EXPECT_EQ(*disk.volumeSerial, 0x1A2B3C4Du);
    std::vector<std::string> rows;
    for (const CollectionEntry& e : disk.entries)
        rows.push_back(e.name + "," + e.sizeText + "," + std::to_string(e.sizeBytes) +
                       (e.pastRows ? ",past" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"A.BAT,12,12", "SUBDIR,<DIR>,0",
                                              "HUGE.BIN,2862M,3000000000", "ALPHA,<DIR>,0,past",
                                              "HUGE.BIN,2862M,3000000000,past",
                                              "ZULU.TXT,12,77,past"}));
    // Without a serial number in the catalog the field stays empty, which keeps it apart from any
    // real number.
    EXPECT_FALSE(collectionDiskOf("a.img", twoEntryCatalog()).volumeSerial);
}

TEST(CollectionCatalog, ADiskWithoutEntriesKeepsItsRowInTheCsv) {
    DiskCatalog empty;
    empty.volumeName = "BLANK";
    empty.readDate = "12/21/1990";
    empty.totalBytes = 368640;
    empty.freeBytes = 368640;
    const auto blank = collectionDiskOf("blank.img", empty);
    const auto full = collectionDiskOf("a.img", twoEntryCatalog());
    // The blank disk stands between two full ones, so the search below pins its row at both ends.
    const std::string csv = collectionAsCsv({full, blank, full});
    // Five disk fields are filled and the six entry fields are empty, size_bytes too, where a 0
    // would look like an empty file.
    EXPECT_NE(csv.find("____D_\r\nblank.img,BLANK,12/21/1990,368640,368640,,,,,,\r\na.img,"),
              std::string::npos)
        << csv;
    EXPECT_NE(collectionAsJson({blank}).find("\"entries\": []"), std::string::npos);
}

TEST(CollectionCatalog, FieldsWithCommasQuotesAndLineBreaksAreQuoted) {
    DiskCatalog c = twoEntryCatalog();
    c.volumeName = "A,\"B\"";
    auto disk = collectionDiskOf("my \"disks\", 1990/x\n.img", c);
    std::string csv = collectionAsCsv({disk});
    // A quote inside a field is doubled, and the line feed in the path stays a bare one within the
    // quotes; only rows end in CR LF.
    EXPECT_NE(csv.find("\"my \"\"disks\"\", 1990/x\n.img\",\"A,\"\"B\"\"\","), std::string::npos)
        << csv;
}

// A text field that a spreadsheet would take as a formula starts with an apostrophe inside its
// quotes; the numbers stay numbers, and bytes of a path that are not UTF-8 become U+FFFD.
TEST(CollectionCatalog, FieldsASpreadsheetWouldTakeAsFormulasAreWrittenAsText) {
    struct Case {
        std::string text;
        std::string field;
    };
    // Only the first character decides: A=B-C stays as it is, and so does a text that already
    // starts with an apostrophe.
    const std::vector<Case> cases = {
        {"=CMD|CALC", "\"'=CMD|CALC\""}, {"+A.TXT", "\"'+A.TXT\""},
        {"-BACKUP-", "\"'-BACKUP-\""},   {"@SUM(1)", "\"'@SUM(1)\""},
        {"=\"X\",1", "\"'=\"\"X\"\",1\""}, {"A=B-C", "A=B-C"},
        {"'QUOTED", "'QUOTED"},
    };
    for (const Case& c : cases) {
        DiskCatalog catalog = twoEntryCatalog();
        catalog.volumeName = c.text;
        // One entry gives one row, so everything after the header can be compared whole.
        catalog.entryCount = 1;
        catalog.entries[1].name = c.text;
        catalog.entries[1].attributes = c.text;
        const std::string csv = collectionAsCsv({collectionDiskOf(c.text, catalog)});
        const std::string row = csv.substr(csv.find("\r\n") + 2);
        EXPECT_EQ(row, c.field + ',' + c.field + ",12/21/1990,1457664,1024," + c.field +
                           ",12,12,1-05-1990,1:07:58pm," + c.field + "\r\n")
            << c.text;
    }
    // Names come in code page 437, where a tab is a glyph; a path may start with one.
    for (const char* control : {"\tTAB", "\rCR"}) {
        const std::string csv = collectionAsCsv({collectionDiskOf(control, twoEntryCatalog())});
        EXPECT_NE(csv.find("\r\n\"'" + std::string(control) + "\",WORK,"), std::string::npos) << csv;
    }
    // FF and FE never occur in UTF-8, and the last C3 lacks its second byte, so each becomes one
    // U+FFFD. C3 A9 is a valid e-acute and stays.
    const std::string path = "disks/\xff\xfe-\xC3\xA9t\xC3.img";
    const std::string csv = collectionAsCsv({collectionDiskOf(path, twoEntryCatalog())});
    EXPECT_NE(csv.find("\r\ndisks/\xEF\xBF\xBD\xEF\xBF\xBD-\xC3\xA9t\xEF\xBF\xBD.img,WORK,"),
              std::string::npos)
        << csv;
    EXPECT_NE(collectionAsJson({collectionDiskOf(path, twoEntryCatalog())})
                  .find("\"disks/\\ufffd\\ufffd-\xC3\xA9t\\ufffd.img\""),
              std::string::npos);
}

TEST(CollectionCatalog, EmptyVolumeCodesShowAsNothingAndCp437BecomesUtf8) {
    DiskCatalog c = twoEntryCatalog();
    // Code page 437 has a no-break space at FF; the name must come out empty, not as twelve of
    // those.
    c.volumeName = std::string(12, '\xFF');
    c.entries[1].name = "\x82T\x82.TXT    ";  // e-acute
    auto disk = collectionDiskOf("x.img", c);
    EXPECT_EQ(disk.volumeName, "");
    EXPECT_EQ(disk.entries[0].name, "\xC3\xA9T\xC3\xA9.TXT");
}

TEST(CollectionCatalog, JsonIsAnArrayOfDisksWithEscapedTexts) {
    DiskCatalog c = twoEntryCatalog();
    c.volumeName = "Q\"\\";
    auto disk = collectionDiskOf("a\tb.img", c);
    std::string json = collectionAsJson({disk});
    EXPECT_NE(json.find("\"source\": \"a\\tb.img\", \"volume\": \"Q\\\"\\\\\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"A.BAT\", \"size_text\": \"12\", \"size_bytes\": 12, "
                        "\"date\": \"1-05-1990\", \"time\": \"1:07:58pm\", \"attributes\": "
                        "\"_____A\"}"),
              std::string::npos)
        << json;
    EXPECT_EQ(collectionAsJson({}), "[]\n");
}

TEST(CollectionCatalog, JsonKeepsUtf8AndReplacesBytesThatAreNot) {
    DiskCatalog c = twoEntryCatalog();
    // A host path in Latin-1 (E9 alone), one in UTF-8, and a truncated sequence at the end.
    auto latin1 = collectionDiskOf("caf\xE9.img", c);
    auto utf8 = collectionDiskOf("caf\xC3\xA9.img", c);
    auto cut = collectionDiskOf("x\xE2\x82", c);
    std::string json = collectionAsJson({latin1, utf8, cut});
    EXPECT_NE(json.find("\"source\": \"caf\\ufffd.img\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"source\": \"caf\xC3\xA9.img\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"source\": \"x\\ufffd\\ufffd\""), std::string::npos) << json;
}

}  // namespace
}  // namespace qm
