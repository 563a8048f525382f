// The collection catalog around Read and Print: what is recorded, what a known disk gets back.

#include "shell/collection_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/keys.h"
#include "catalog/view_and_tag.h"
#include "config/config_file.h"
#include "support/program_fixture.h"
#include "shell/status_screen.h"
#include "shell/whole_path.h"
#include "support/dos_words.h"
#include "support/fat_test_image.h"
#include "support/sqlite_query.h"

namespace qm {
namespace {

using test::FakeEntry;

// Format 4 (Name/Comment), a disk of three files with a serial number, the printer ready.
struct CatalogSession : testing::Test, test::ProgramFixture {
    test::TempDir dir;
    std::string database = dir / "disks.db";
    // The shell's, beside the Program.
    std::unique_ptr<CollectionSession> collection;

    CatalogSession() {
        dos.files["QUILLMRK.CFG"] = test::configFile({.format = "4"});
        loadConfiguration(program.dos, program.settings);
        const std::uint16_t date = test::dosDate(1991, 8, 8);
        dos.drives['A'].entries = {{"SAVE.DAT", 0x20, 0, date, 512},
                                   {"README.TXT", 0x21, 0, date, 1234},
                                   {"GAME.EXE", 0x20, 0, date, 98304}};
        dos.drives['A'].serial = 0x1A2B3C4D;
        dos.drives['A'].source = "disks/games.img";
        collection = std::make_unique<CollectionSession>(database);
        program.trap.armed = true;  // as in the main loop: the probe's file is not found
    }

    // Comments on the disk and on GAME.EXE, SAVE.DAT left off, then a Print that goes out.
    void commentAndPrint() {
        program.diskComments.lines = {"Games of 1991", " ", "", "", "^ignored"};
        program.catalog.entries[1].comment = "the game";  // rows sorted: GAME, README, SAVE
        removeMarkedEntries(program.catalog, "001");
        printAndRecord(program, collection.get());
        ASSERT_NE(dos.printers[1].output, "");
    }
    std::string notice() {
        showStatusScreen(program);
        return row(24);
    }
};

TEST_F(CatalogSession, AReadIsRecordedWithItsSerialNumberSourceAndEntries) {
    readAndRecall(program, collection.get());
    EXPECT_EQ(program.catalog.entryCount, 3);
    EXPECT_EQ(program.statusNotice, "");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT source || ',' || volume_serial || ',' || read_date || ',' || "
                              "read_at || ',' || (print_date IS NULL) FROM disk"),
              (std::filesystem::current_path() / "disks/games.img").string() +
                  ",439041101,12/21/1990,1990-12-21 10:00:00,1");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT name || ',' || size_bytes || ',' || date || ',' || "
                              "attributes FROM entry ORDER BY position"),
              "GAME.EXE,98304,8-08-1991,_____A|README.TXT,1234,8-08-1991,R____A|"
              "SAVE.DAT,512,8-08-1991,_____A");
}

// The source means the same from any folder: an image file or a folder by its whole path, a
// device as it was named.
TEST(CatalogSourcePath, IsWholeForFilesAndFoldersAndAsGivenForDevices) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path / "img");
    const std::string folder = (dir.path / "img").string();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    struct Case {
        std::string source;
        std::string kept;
    };
    const Case cases[] = {
        {"a.img", folder + "/a.img"},
        {"./x/../b.img", folder + "/b.img"},
        {"..", dir.path.string() + "/"},
        {folder + "/", folder + "/"},
        {"/dev/null", "/dev/null"},    // a device: as named
        {"/dev/./zero", "/dev/./zero"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(catalogSourcePath(c.source), c.kept) << c.source;
    std::filesystem::current_path(before);
}

TEST_F(CatalogSession, APrintIsRecordedAndTheSameDiskReadAgainGetsItsCommentsBack) {
    readAndRecall(program, collection.get());
    commentAndPrint();
    EXPECT_EQ(test::sqliteQuery(database, "SELECT print_date || ',' || comment_1 || ',[' || comment_2 || "
                              "'],' || label_format || ',' || copies FROM disk"),
              "12/21/1990,Games of 1991,[ ],4,1");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT name || ':' || comment || ':' || excluded FROM entry "
                              "ORDER BY position"),
              "GAME.EXE:the game:0|README.TXT::0|SAVE.DAT::1");
    // One copy of the label set as Print sent it (the printer also has nothing else yet).
    EXPECT_EQ(test::sqliteQuery(database, "SELECT length(bytes) FROM label_set"),
              std::to_string(dos.printers[1].output.size()));

    program.diskComments = {};
    t.clock.date = {1991, 1, 2};
    readAndRecall(program, collection.get());
    EXPECT_EQ(program.diskComments.lines,
              (std::array<std::string, 5>{"Games of 1991", " ", "", "", "^ignored"}));
    // SAVE.DAT stays, marked as left off.
    ASSERT_EQ(program.catalog.entryCount, 3);
    EXPECT_EQ(program.catalog.filesRead, 3);
    EXPECT_EQ(program.catalog.entries[1].comment, "the game");
    EXPECT_EQ(program.catalog.entries[2].name, "README.TXT  ");
    EXPECT_EQ(program.catalog.entries[3].name, "SAVE.DAT    ");
    EXPECT_TRUE(program.catalog.entries[3].excluded);
    EXPECT_EQ(notice(), std::string(24, ' ') + "Comments of 12/21/1990 restored" +
                            std::string(25, ' '));
    EXPECT_EQ(t.attr(24, 25), 2 * 16 + 15);
    EXPECT_EQ(test::sqliteQuery(database, "SELECT times_read || ',' || read_date FROM disk"), "2,01/02/1991");
}

// A file left off before comes back as a mark: the status screen counts it out of Selected, a
// Print leaves it off and records it so, and it is there at every Read, until View unmarks it;
// the next Print then has it.
TEST_F(CatalogSession, AnExclusionPutBackIsAMarkThatTheNextPrintKeepsUntilViewTakesItOff) {
    readAndRecall(program, collection.get());
    commentAndPrint();
    for (int read = 0; read < 2; ++read) {
        dos.printers[1].output.clear();
        readAndRecall(program, collection.get());
        showStatusScreen(program);
        EXPECT_EQ(row(11, 43, 58), " # Files: 3     ");
        EXPECT_EQ(row(12, 43, 58), "Selected: 2     ");
        EXPECT_EQ(program.labelCount, 1);
        printAndRecord(program, collection.get());
        EXPECT_EQ(dos.printers[1].output.find("SAVE.DAT"), std::string::npos);
        EXPECT_NE(dos.printers[1].output.find("README.TXT"), std::string::npos);
        EXPECT_EQ(test::sqliteQuery(database, "SELECT name || ':' || excluded FROM entry "
                                              "ORDER BY position"),
                  "GAME.EXE:0|README.TXT:0|SAVE.DAT:1");
    }
    // View: SAVE.DAT is the third line, marked; Space takes the mark off.
    int choice = 3;
    for (const std::string& k : {extendedKey(KeyCode::down), extendedKey(KeyCode::down),
                                 std::string(1, key::space), std::string(1, key::enter)})
        t.keys.push(k);
    viewAndTag(program.console, program.catalog, choice);
    EXPECT_EQ(program.catalog.entryCount, 3);
    showStatusScreen(program);
    EXPECT_EQ(row(12, 43, 58), "Selected: 3     ");
    dos.printers[1].output.clear();
    printAndRecord(program, collection.get());
    EXPECT_NE(dos.printers[1].output.find("SAVE.DAT"), std::string::npos);
    EXPECT_EQ(test::sqliteQuery(database, "SELECT name || ':' || excluded FROM entry "
                                          "ORDER BY position"),
              "GAME.EXE:0|README.TXT:0|SAVE.DAT:0");
}

TEST_F(CatalogSession, ADiskWithTheSameLabelAndAnotherSerialNumberGetsNothingBack) {
    readAndRecall(program, collection.get());
    commentAndPrint();
    program.diskComments = {};
    dos.drives['A'].serial = 0x55667788;
    readAndRecall(program, collection.get());
    EXPECT_EQ(program.diskComments.lines, (std::array<std::string, 5>{}));
    EXPECT_EQ(program.catalog.entryCount, 3);
    EXPECT_EQ(program.catalog.entries[1].comment, "");
    EXPECT_EQ(notice(), std::string(80, ' '));
    EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) FROM disk"), "2");
}

// A root directory of more entries than the catalog's rows: the catalog keeps every entry, those
// past the rows on no label; the rows' comments and exclusions come back as on any disk.
TEST_F(CatalogSession, ARootOfMoreEntriesThanRowsIsKeptWholeAndItsRowsGetTheirMarksBack) {
    std::vector<FakeEntry>& entries = dos.drives['A'].entries;
    entries.clear();
    for (int k = 1; k <= 299; ++k)
        entries.push_back({"F" + std::to_string(k) + ".TXT", 0x20, 0, 0, static_cast<std::uint32_t>(k)});
    entries.push_back({"BIGDISK", 0x08});  // the label, past the rows
    readAndRecall(program, collection.get());
    ASSERT_EQ(program.catalog.entryCount, 255);
    EXPECT_EQ(test::sqliteQuery(database, "SELECT past_rows || ':' || count(*) || ':' || min(position) || "
                                          "':' || max(position) FROM entry GROUP BY past_rows"),
              "0:255:1:255|1:45:256:300");
    // Past the rows, by name among themselves, as the batch catalog file lists them.
    EXPECT_EQ(test::sqliteQuery(database, "SELECT name FROM entry WHERE position IN (256, 257, 300) "
                                          "ORDER BY position"),
              "BIGDISK|F256.TXT|F299.TXT");

    // Rows sorted by name: F1.TXT, F10.TXT, F100.TXT ...
    program.catalog.entries[1].comment = "first";
    removeMarkedEntries(program.catalog, "01");
    printAndRecord(program, collection.get());
    EXPECT_EQ(test::sqliteQuery(database, "SELECT name || ':' || comment || ':' || excluded FROM entry "
                                          "WHERE comment <> '' OR excluded ORDER BY position"),
              "F1.TXT:first:0|F10.TXT::1");

    readAndRecall(program, collection.get());
    EXPECT_EQ(program.catalog.entryCount, 255);
    EXPECT_EQ(selectedCount(program.catalog), 254);
    EXPECT_EQ(program.catalog.filesRead, 255);
    EXPECT_EQ(program.catalog.entries[1].comment, "first");
    EXPECT_EQ(program.catalog.entries[2].name, "F10.TXT     ");
    EXPECT_TRUE(program.catalog.entries[2].excluded);
    EXPECT_EQ(program.statusNotice, "Comments of 12/21/1990 restored");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) || ',' || sum(past_rows) FROM entry"), "300,45");
}

TEST_F(CatalogSession, APrintThatDoesNotGoOutIsNotRecorded) {
    readAndRecall(program, collection.get());
    program.diskComments.lines[0] = "never printed";
    dos.printers[1].status = 0x00;  // off line: the user gives up
    t.keys.type("a");
    printAndRecord(program, collection.get());
    dos.printers[1].status = 0x90;
    dos.printers[1].failAfterBytes = 10;  // fails in the middle of the label set
    t.keys.type("x");
    printAndRecord(program, collection.get());
    EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) FROM disk WHERE print_date IS NULL"), "1");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) FROM label_set"), "0");

    dos.printers[1].failAfterBytes = -1;
    printAndRecord(program, collection.get());
    EXPECT_EQ(test::sqliteQuery(database, "SELECT comment_1 FROM disk"), "never printed");
}

TEST_F(CatalogSession, ACatalogThatCannotBeOpenedIsNamedOnTheStatusScreenAndTheReadGoesOn) {
    test::writeFile(database, "these are my notes, not a database\n");
    readAndRecall(program, collection.get());
    EXPECT_EQ(program.catalog.entryCount, 3);
    EXPECT_NE(notice().find("Catalog not kept: " + database.substr(0, 40)), std::string::npos)
        << notice();
    EXPECT_EQ(test::readFile(database), "these are my notes, not a database\n");
    printAndRecord(program, collection.get());  // prints as without a catalog
    EXPECT_NE(dos.printers[1].output, "");
}

TEST_F(CatalogSession, WithoutACatalogReadAndPrintAreTheCommandsOfOld) {
    collection.reset();
    readAndRecall(program, collection.get());
    program.diskComments.lines[0] = "kept";
    printAndRecord(program, collection.get());
    EXPECT_EQ(program.statusNotice, "");
    EXPECT_NE(dos.printers[1].output, "");
    EXPECT_FALSE(std::filesystem::exists(database));
}

}  // namespace
}  // namespace qm
