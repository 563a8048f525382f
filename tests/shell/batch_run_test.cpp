// The batch run's failure paths: what is reported, what goes on, what is written.

#include "shell/batch_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "catalog/view_and_tag.h"
#include "collection/collection_database.h"
#include "config/config_file.h"
#include "platform/headless_devices.h"
#include "platform/headless_keyboard.h"
#include "program.h"
#include "shell/collection_session.h"
#include "support/fake_dos.h"
#include "support/fat_test_image.h"
#include "support/sqlite_query.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::BorrowedDos;
using test::FakeDos;
using test::FakeEntry;

// A printer code is written as groups of three digits, one byte each: 027051018 sends the bytes
// 27, 51 and 18. The tests that damage the configuration find their codes by this text, so a
// changed code must be changed there too.
const std::string kConfig =
    "4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n"
    "027083001\r\n027084\r\n027051018\r\n027064\r\n";
// Five bytes. A string_view does not turn into a std::string by itself, hence the explicit
// conversions where it is searched for.
constexpr std::string_view kCleanUp = "\x12\x1bT\x1b@";  // condensed off, subscript off, reset

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class BatchRunTest : public testing::Test {
protected:
    void SetUp() override { home_.files["/cfg/QUILLMRK.CFG"] = kConfig; }

    // A disk image the run can find on the host, read as drive A of its own DOS.
    std::string disk(const std::string& name, std::vector<FakeEntry> entries, bool ready = true) {
        const std::string path = (dir_ / name).string();
        // The host must have a file at this path, or the run skips the source as missing. Its one
        // byte is not what is read: the entries come from the fake under the same path.
        std::ofstream(path).put('\0');
        disks_[path].drives['A'].entries = std::move(entries);
        disks_[path].drives['A'].ready = ready;
        // Sources are read in the order of the disk() calls, which the expected messages and
        // catalog rows rely on.
        options_.sources.push_back(path);
        return path;
    }

    // Each call builds a new context over the same fakes. What one run wrote is therefore still
    // there in the next, and the error text grows until a test empties it.
    int run(bool showProgress = false) {
        BatchContext context{
            [this](const std::string& source) -> std::unique_ptr<Dos> {
                // The empty source stands for the program's own DOS. The wrapper goes with the run
                // while home_ stays, so the tests can look at it afterwards.
                if (source.empty()) return std::make_unique<BorrowedDos>(home_);
                return std::make_unique<BorrowedDos>(disks_[source]);
            },
            console_, environment_, errors_, showProgress};
        return runBatch(options_, context);
    }

    std::string errors() const { return errors_.str(); }

    test::TempDir temp_;
    const fs::path dir_ = temp_.path;
    FakeDos home_;
    std::map<std::string, FakeDos> disks_;
    BatchOptions options_;
    // The batch run's devices, as the program gives them: no screen, and no key ever comes.
    NullDisplay display_;
    HeadlessKeyboard keys_;
    RecordingSpeaker speaker_;
    FakeClock clock_;
    // Members are built in the order they are declared, so the console must come after the four
    // devices it is given.
    Console console_{display_, keys_, clock_, speaker_};
    // The list ends at the first null pointer. A test that sets the middle slot must keep its
    // string alive until the run is over, since just the pointer is stored here.
    const char* environment_[3] = {"QM4=/cfg", nullptr, nullptr};  // room for QM4_CATALOG
    std::ostringstream errors_;
};

// The tests look for README.TXT and GAME.EXE by name to see that a disk with these entries got
// through.
const std::vector<FakeEntry> kTwoFiles = {{"README.TXT", 0x20, 0, 0, 1234},
                                          {"GAME.EXE", 0x20, 0, 0, 98304}};

// The line every run that started ends with.
std::string closing(const std::string& counts) { return "quillmark: " + counts + " written\n"; }

TEST_F(BatchRunTest, WithACatalogEveryDiskIsKeptWithItsPrintOnce) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    // The name points into setting, which lives to the end of the test and so through the runs
    // below.
    environment_[1] = setting.c_str();
    const std::string a = disk("a.img", kTwoFiles);
    disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    // 0x12345678 is the 305419896 expected from the database; b.img gets no serial number and
    // shows as "-".
    disks_[a].drives['A'].serial = 0x12345678;
    options_.outputFile = "/out/labels.prn";
    EXPECT_EQ(run(), 0) << errors();
    EXPECT_EQ(test::sqliteQuery(database, "SELECT ifnull(volume_serial, '-') || ',' || print_date FROM disk ORDER BY id"),
              "305419896,12/21/1990|-,12/21/1990");
    // Each disk's label set as it went out: the output is the two, then the clean-up.
    EXPECT_EQ(test::sqliteQuery(database, "SELECT sum(length(bytes)) FROM label_set"),
              std::to_string(home_.files["/out/labels.prn"].size() - kCleanUp.size()));

    // Read only: the catalog is enough to keep, the disks are known and not added again.
    options_.print = false;
    EXPECT_EQ(run(), 0) << errors();
    // b.img is known again even without a serial number: both disks have their count raised from 1
    // to 2 and no third row appears.
    EXPECT_EQ(test::sqliteQuery(database, "SELECT times_read FROM disk ORDER BY id"), "2|2");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) FROM label_set"), "2");

    // With the catalog gone and printing still off, the run has nothing to do, which is a usage
    // error with status 2 rather than a failure with status 1.
    environment_[1] = nullptr;
    EXPECT_EQ(run(), 2);
    EXPECT_NE(errors().find("--no-print without --catalog or QM4_CATALOG does nothing"),
              std::string::npos);
}

// An interactive Print with a typed disk comment, a file comment and two files left off, then
// batch over the same disk: without --comments the disk's labels come out as that Print sent
// them and the catalog keeps all of it; with --comments the file's lines win and are kept, the
// file comment and exclusions stay.
TEST_F(BatchRunTest, ADiskPrintedBeforeKeepsItsCommentsAndExclusionsAndPrintsThem) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    environment_[1] = setting.c_str();
    const std::string a = disk("a.img", {{"README.TXT", 0x20, 0, 0, 1234},
                                         {"GAME.EXE", 0x20, 0, 0, 98304},
                                         {"SAVE.DAT", 0x20, 0, 0, 512},
                                         {"HELP.TXT", 0x20, 0, 0, 77}});
    disks_[a].drives['A'].serial = 0x1A2B3C4D;
    disks_[a].drives['A'].source = a;
    std::string config = kConfig;
    config.replace(config.find("\r\nA\r\n1\r\n"), 8, "\r\nA\r\n4\r\n");  // format 4
    home_.files["/cfg/QUILLMRK.CFG"] = config;
    disks_[a].files["QUILLMRK.CFG"] = config;
    {
        Program interactive(console_, disks_[a]);
        loadConfiguration(interactive.dos, interactive.settings);
        CollectionSession collection(database);
        interactive.trap.armed = true;
        readAndRecall(interactive, &collection);
        interactive.diskComments.lines[0] = "Typed on the screen";
        interactive.catalog.entries[1].comment = "the game";  // rows: GAME, HELP, README, SAVE
        removeMarkedEntries(interactive.catalog, "0101");
        printAndRecord(interactive, &collection);
    }
    const std::string printed = disks_[a].printers[1].output;
    ASSERT_NE(printed.find("the game"), std::string::npos);
    const std::string marks = "SELECT name || ':' || comment || ':' || excluded FROM entry ORDER BY position";
    const std::string kept = "GAME.EXE:the game:0|HELP.TXT::1|README.TXT::0|SAVE.DAT::1";
    ASSERT_EQ(test::sqliteQuery(database, marks.c_str()), kept);

    options_.outputFile = "/out/labels.prn";
    EXPECT_EQ(run(), 0) << errors();
    EXPECT_EQ(home_.files["/out/labels.prn"], printed + std::string(kCleanUp));
    EXPECT_EQ(test::sqliteQuery(database, marks.c_str()), kept);
    EXPECT_EQ(test::sqliteQuery(database, "SELECT comment_1 || ',' || times_read FROM disk"),
              "Typed on the screen,2");
    EXPECT_EQ(test::sqliteQuery(database, "SELECT length(bytes) FROM label_set"),
              std::to_string(printed.size()));

    options_.commentsFile = (dir_ / "comments.txt").string();
    std::ofstream(options_.commentsFile) << "From the comments file\n";
    home_.files.erase("/out/labels.prn");
    EXPECT_EQ(run(), 0) << errors();
    const std::string& output = home_.files["/out/labels.prn"];
    EXPECT_NE(output.find("From the comments file"), std::string::npos);
    EXPECT_EQ(output.find("Typed on the screen"), std::string::npos);
    EXPECT_NE(output.find("the game"), std::string::npos);
    EXPECT_EQ(output.find("SAVE.DAT"), std::string::npos);
    EXPECT_EQ(output.find("HELP.TXT"), std::string::npos);
    EXPECT_EQ(test::sqliteQuery(database, "SELECT comment_1 FROM disk"), "From the comments file");
    EXPECT_EQ(test::sqliteQuery(database, marks.c_str()), kept);
}

TEST_F(BatchRunTest, EveryDiskOfAStackGoesIntoTheCatalogAndARefusedOneDoesNot) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    environment_[1] = setting.c_str();
    const std::string drive = (dir_ / "drive").string();
    std::ofstream(drive).put('\0');
    // The diskettes put in the drive one after another: the last one again, then a new one.
    const std::vector<std::pair<std::uint32_t, std::vector<FakeEntry>>> stack = {
        {0x1111, kTwoFiles}, {0x1111, kTwoFiles}, {0x2222, {{"LETTER.DOC", 0x20, 0, 0, 5}}}};
    std::size_t next = 0;
    auto insert = [&] {
        disks_[drive].drives['A'].serial = stack[next].first;
        disks_[drive].drives['A'].entries = stack[next].second;
        ++next;
    };
    insert();
    options_.eachDrive = "A";
    options_.outputFile = "/out/labels.prn";
    BatchContext context{
        [this](const std::string& source) -> std::unique_ptr<Dos> {
            if (source.empty()) return std::make_unique<BorrowedDos>(home_);
            return std::make_unique<BorrowedDos>(disks_[source]);
        },
        console_, environment_, errors_, false,
        [&](const std::string&) { return drive; },
        [&](const std::string&, const WhileWaiting&) {
            if (next == stack.size()) return NextDisk::finish;
            insert();
            return NextDisk::ready;
        },
        [](const std::string&) { return false; }};  // not the same diskette twice
    EXPECT_EQ(runBatch(options_, context), 0) << errors();
    EXPECT_EQ(test::sqliteQuery(database, "SELECT volume_serial || ':' || times_read || ':' || "
                                          "(print_date IS NOT NULL) FROM disk ORDER BY id"),
              "4369:1:1|8738:1:1");
    // Three diskettes read, the one refused skipped.
    const std::string text = errors();
    EXPECT_EQ(text.substr(text.rfind("quillmark: ")),
              closing("3 disks read, 2 labels printed, 1 disk skipped, 3 catalog entries"));
}

// Another client sees the catalog of a batch run grow a group at a time: by 100 disks on a clock
// that stands still, by the disks of 250 ms on one that goes on 100 ms a disk (a group of four:
// its fourth disk comes 300 ms after its first); the last group at the end of the run.
TEST_F(BatchRunTest, TheCatalogIsCommittedInGroupsByCountAndByTime) {
    options_.print = false;
    for (std::uint32_t n = 1; n <= 250; ++n)
        disks_[disk("d" + std::to_string(n) + ".img", kTwoFiles)].drives['A'].serial = n;
    const std::vector<std::string> all = options_.sources;
    struct Case {
        const char* what;
        std::size_t disks;
        std::chrono::milliseconds perDisk;
        std::size_t groupOf;
    } cases[] = {{"a clock that stands still", 250, std::chrono::milliseconds(0), 100},
                 {"100 ms a disk", 10, std::chrono::milliseconds(100), 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string database = (dir_ / (std::to_string(c.disks) + ".db")).string();
        const std::string setting = "QM4_CATALOG=" + database;
        environment_[1] = setting.c_str();
        options_.sources.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.disks));
        std::chrono::steady_clock::time_point now{};
        std::vector<std::string> seen;  // the disks in the catalog as each disk's turn comes
        BatchContext context{
            [&](const std::string& source) -> std::unique_ptr<Dos> {
                if (source.empty()) return std::make_unique<BorrowedDos>(home_);
                now += c.perDisk;
                seen.push_back(test::sqliteQuery(database, "SELECT count(*) FROM disk"));
                return std::make_unique<BorrowedDos>(disks_[source]);
            },
            console_, environment_, errors_, false, {}, {}, {}, [&] { return now; }};
        EXPECT_EQ(runBatch(options_, context), 0) << errors();
        ASSERT_EQ(seen.size(), c.disks);
        for (std::size_t n = 1; n <= c.disks; ++n)
            EXPECT_EQ(seen[n - 1], std::to_string((n - 1) / c.groupOf * c.groupOf))
                << "at disk " << n;
        EXPECT_EQ(test::sqliteQuery(database, "SELECT count(*) FROM disk"),
                  std::to_string(c.disks));
    }
}

// A group that cannot be committed is lost whole, and the message says so from its first disk
// on; the labels of all of them went out.
TEST_F(BatchRunTest, AGroupThatCannotBeCommittedIsSaidFromItsFirstDiskOn) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    environment_[1] = setting.c_str();
    {
        CollectionDatabase db(database);
        CollectionDisk known;
        known.volumeName = "KNOWN";
        db.recordRead(known, "2026-12-21 09:00:00");
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON entry_stored WHEN new.name = "
                           "'LETTER.DOC' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    const std::string a = disk("a.img", kTwoFiles);
    disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    disk("c.img", {{"NOTES.TXT", 0x20, 0, 0, 7}});
    options_.outputFile = "/out/labels.prn";
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(errors(), "quillmark: catalog not kept from " + a + " on: " + database +
                            ": 3 disks were not recorded: refused by the test\n" +
                            closing("3 disks read, 3 labels printed, 0 disks skipped, 0 catalog "
                                    "entries"));
    for (const char* name : {"README.TXT", "LETTER.DOC", "NOTES.TXT"})
        EXPECT_NE(home_.files["/out/labels.prn"].find(name), std::string::npos) << name;
    EXPECT_EQ(test::sqliteQuery(database, "SELECT group_concat(volume_label) FROM disk"), "KNOWN");
}

// --verify over a stack: each diskette read again and set beside its record, the catalog left as
// it was; a summary ends the run, whose status is the worst disk's. The drive's DOS has no tree:
// the records are of the root directory alone, compared in names, sizes, dates and times.
TEST_F(BatchRunTest, VerifyGoesThroughAStackAndEndsWithASummary) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    environment_[1] = setting.c_str();
    const std::string drive = (dir_ / "drive").string();
    std::ofstream(drive).put('\0');
    std::vector<std::pair<std::uint32_t, std::vector<FakeEntry>>> stack = {
        {0x1111, kTwoFiles}, {0x2222, {{"LETTER.DOC", 0x20, 0, 0, 5}}}};
    std::size_t next = 0;
    auto insert = [&] {
        disks_[drive].drives['A'].serial = stack[next].first;
        disks_[drive].drives['A'].entries = stack[next].second;
        ++next;
    };
    auto runStack = [&] {
        next = 0;
        insert();
        BatchContext context{
            [this](const std::string& source) -> std::unique_ptr<Dos> {
                if (source.empty()) return std::make_unique<BorrowedDos>(home_);
                return std::make_unique<BorrowedDos>(disks_[source]);
            },
            console_, environment_, errors_, false,
            [&](const std::string&) { return drive; },
            [&](const std::string&, const WhileWaiting&) {
                if (next == stack.size()) return NextDisk::finish;
                insert();
                return NextDisk::ready;
            },
            [](const std::string&) { return true; }};
        return runBatch(options_, context);
    };
    options_.eachDrive = "A";
    options_.print = false;
    ASSERT_EQ(runStack(), 0) << errors();
    const std::string recorded = test::sqliteQuery(database, "SELECT read_at, times_read FROM disk");

    stack[1].second.push_back({"NEW.TXT", 0x20, 0, 0, 7});
    stack.push_back({0x3333, kTwoFiles});
    options_.verify = true;
    errors_.str("");
    EXPECT_EQ(runStack(), 1) << errors();
    const std::string text = errors();
    EXPECT_NE(text.find("(no label) 0000-2222, recorded "), std::string::npos) << text;
    EXPECT_NE(text.find("  added  \\NEW.TXT\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0000-3333 is not in the catalog"), std::string::npos) << text;
    EXPECT_NE(text.find("3 disks verified: 1 changed, 1 the same as far as compared (no "
                        "fingerprints), 1 not in the catalog\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(test::sqliteQuery(database, "SELECT read_at, times_read FROM disk"), recorded);
}

// The labels come first: a collection catalog that cannot be opened or fails at the first disk
// is said once, and every disk is still printed and written to --catalog; the status is 1.
TEST_F(BatchRunTest, ACatalogThatFailsIsSaidOnceAndEveryDiskIsPrinted) {
    const std::string notes = (dir_ / "notes.txt").string();
    std::ofstream(notes) << "not a database";
    const std::string oneByte = (dir_ / "one.db").string();
    std::ofstream(oneByte) << "x";
    // A catalog whose tables' and indexes' pages are overwritten (each is one page here), its
    // schema whole.
    const std::string damaged = (dir_ / "damaged.db").string();
    {
        CollectionDatabase db(damaged);
        for (std::uint32_t serial = 1; serial <= 20; ++serial) {
            CollectionDisk d;
            d.volumeName = "DISK" + std::to_string(serial);
            d.volumeSerial = serial;
            d.entries.push_back({"FILE.TXT", "1", 1, "1-01-1990", "1:00:00am", "_____A", "", false});
            db.recordRead(d, "2026-12-21 09:00:00");
        }
    }
    {
        std::istringstream roots(test::sqliteQuery(
            damaged, "SELECT group_concat(rootpage, ' ') FROM sqlite_master WHERE rootpage > 1"));
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(4096, '\xA5');
        for (std::int64_t page = 0; roots >> page;) {
            file.seekp((page - 1) * 4096);
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
    }
    struct Case {
        std::string path;
        std::string message;
        std::string reason;
    } cases[] = {
        {notes, "quillmark: catalog not kept: " + notes + ": not an SQLite database\n", ""},
        {oneByte, "quillmark: catalog not kept: " + oneByte + ": not an SQLite database\n", ""},
        {damaged, "quillmark: catalog not kept from " + (dir_ / "a.img").string() + " on: " + damaged,
         "the database is damaged"},
    };
    disk("a.img", kTwoFiles);
    disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    disk("c.img", {{"NOTES.TXT", 0x20, 0, 0, 7}});
    options_.outputFile = "/out/labels.prn";
    options_.catalogFile = "/out/all.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string bytes = test::readFile(c.path);
        const std::string setting = "QM4_CATALOG=" + c.path;
        environment_[1] = setting.c_str();
        errors_.str("");
        home_.files.erase("/out/labels.prn");
        home_.files.erase("/out/all.csv");
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(errors().substr(0, c.message.size()), c.message);
        EXPECT_NE(errors().find(c.reason), std::string::npos) << errors();
        EXPECT_EQ(occurrences(errors(), "quillmark:"), 2U) << errors();
        EXPECT_EQ(occurrences(errors(), "catalog not kept"), 1U) << errors();
        EXPECT_NE(errors().find(closing("3 disks read, 3 labels printed, 0 disks skipped, 4 catalog "
                                        "entries")),
                  std::string::npos)
            << errors();
        for (const char* name : {"README.TXT", "LETTER.DOC", "NOTES.TXT"}) {
            EXPECT_NE(home_.files["/out/labels.prn"].find(name), std::string::npos) << name;
            EXPECT_NE(home_.files["/out/all.csv"].find(name), std::string::npos) << name;
        }
        if (c.path != damaged) {
            EXPECT_EQ(test::readFile(c.path), bytes);
        }
    }
}

TEST_F(BatchRunTest, EveryDiskIsPrintedAndTheCleanUpComesOnceAtTheEnd) {
    disk("a.img", kTwoFiles);
    disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    options_.outputFile = "/out/labels.prn";
    EXPECT_EQ(run(), 0) << errors();
    const std::string& output = home_.files["/out/labels.prn"];
    EXPECT_NE(output.find("README.TXT"), std::string::npos);
    EXPECT_NE(output.find("LETTER.DOC"), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - kCleanUp.size()), kCleanUp);
    EXPECT_EQ(occurrences(output, std::string(kCleanUp)), 1U);
    EXPECT_EQ(errors(), closing("2 disks read, 2 labels printed, 0 disks skipped, 0 catalog entries"));
}

// A run ends with one line: the disks read, the labels printed (every copy), the disks skipped
// (unreadable, or refused as the last one again) and the entries written to the catalogs (each
// disk's once, also when it went to the collection catalog and a catalog file).
TEST_F(BatchRunTest, TheRunEndsWithOneLineOfWhatItDid) {
    const std::string database = (dir_ / "disks.db").string();
    const std::string setting = "QM4_CATALOG=" + database;
    std::vector<FakeEntry> many;
    for (int k = 1; k <= 20; ++k) many.push_back({"F" + std::to_string(k) + ".TXT", 0x20, 0, 0, 1});
    disk("a.img", kTwoFiles);
    disk("bad.img", kTwoFiles, false);
    disk("big.img", many);  // two labels of size 1
    options_.outputFile = "/out/labels.prn";
    options_.copies = 3;
    struct Case {
        const char* what;
        bool catalog;
        std::string catalogFile;
        std::string counts;
    };
    const Case cases[] = {
        {"no catalog", false, "", "2 disks read, 9 labels printed, 1 disk skipped, 0 catalog entries"},
        {"a catalog file", false, "/out/all.csv",
         "2 disks read, 9 labels printed, 1 disk skipped, 22 catalog entries"},
        {"the collection catalog", true, "",
         "2 disks read, 9 labels printed, 1 disk skipped, 22 catalog entries"},
        {"both", true, "/out/all.json",
         "2 disks read, 9 labels printed, 1 disk skipped, 22 catalog entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_[1] = c.catalog ? setting.c_str() : nullptr;
        options_.catalogFile = c.catalogFile;
        errors_.str("");
        EXPECT_EQ(run(), 1);
        const std::string text = errors();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), closing(c.counts)) << text;
    }

    // Read only, with one disk of one entry: the singular words.
    options_ = BatchOptions();
    disk("one.img", {{"ONE.TXT", 0x20, 0, 0, 1}});
    options_.print = false;
    options_.catalogFile = "/out/one.csv";
    errors_.str("");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(errors(), closing("1 disk read, 0 labels printed, 0 disks skipped, 1 catalog entry"));
}

TEST_F(BatchRunTest, AFailingOutputStopsThePrintingOnceAndTheRunReadsOnAndWritesTheCatalog) {
    const std::string a = disk("a.img", kTwoFiles);
    const std::string b = disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    const std::string c = disk("c.img", {{"NOTES.TXT", 0x20, 0, 0, 7}});
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::string message;
    } cases[] = {
        {"a full disk",
         [this] {
             options_.outputFile = "/out/labels.prn";
             home_.failingWrites["/out/labels.prn"] = 61;
         },
         "quillmark: printing the labels of " + a +
             " to /out/labels.prn failed: disk full (error 61); nothing more is printed\n"},
        {"an output that cannot be opened",
         [this] {
             options_.outputFile = "/out/labels.prn";
             home_.failingPaths["/out/labels.prn"] = 70;
         },
         "quillmark: cannot write to /out/labels.prn: permission denied (error 70); nothing is "
         "printed\n"},
        {"a printer that is not ready",
         [this] { home_.printers[1].status = 0x00; },
         "quillmark: the printer on port 1 is not ready; nothing is printed\n"},
        {"a printer that fails in the middle",
         [this] {
             home_.printers[1].failAfterBytes = 100;
             home_.printers[1].failError = 27;
         },
         "quillmark: printing the labels of " + a +
             " to the printer on port 1 failed: out of paper (error 27); nothing more is "
             "printed\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        home_ = FakeDos();
        home_.files["/cfg/QUILLMRK.CFG"] = kConfig;
        errors_.str("");
        options_.outputFile.clear();
        options_.catalogFile = "/out/all.csv";
        k.breakIt();
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(errors(), k.message + closing("3 disks read, 0 labels printed, 0 disks skipped, "
                                                "4 catalog entries"));
        const std::string& csv = home_.files["/out/all.csv"];
        for (const char* name : {"README.TXT", "GAME.EXE", "LETTER.DOC", "NOTES.TXT"})
            EXPECT_NE(csv.find(name), std::string::npos) << name << " missing in\n" << csv;
        for (const std::string& source : {a, b, c})
            EXPECT_NE(csv.find(source + ","), std::string::npos) << source;
        // Nothing after the failure: no later disk, no clean-up on a printer that failed.
        EXPECT_EQ(home_.printers[1].output.find("LETTER.DOC"), std::string::npos);
        EXPECT_EQ(home_.printers[1].output.find(std::string(kCleanUp)), std::string::npos);
    }
}

TEST_F(BatchRunTest, UnreadableDisksAreSkippedWithTheirReasonAndTheOthersDone) {
    const std::string empty = disk("empty.img", {});
    const std::string notReady = disk("corrupt.img", kTwoFiles, false);
    disk("good.img", kTwoFiles);
    const std::string missing = (dir_ / "gone.img").string();
    options_.sources.push_back(missing);
    options_.outputFile = "/out/labels.prn";
    options_.catalogFile = "/out/all.csv";
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(errors(), "quillmark: " + notReady +
                            ": no FAT file system, or no medium (error 71); skipped\n"
                            "quillmark: " + missing + ": No such file or directory; skipped\n" +
                            closing("2 disks read, 2 labels printed, 2 disks skipped, 2 catalog "
                                    "entries"));
    EXPECT_NE(home_.files["/out/labels.prn"].find("README.TXT"), std::string::npos);
    const std::string& csv = home_.files["/out/all.csv"];
    EXPECT_NE(csv.find("\r\n" + empty + ",,"), std::string::npos) << csv;  // its own row
    EXPECT_EQ(csv.find(notReady), std::string::npos);
}

// A drive that answers otherwise at the Read than at the probe before it: the error trap's
// question (no diskette) cannot be answered without a keyboard, and its fatal report (a read
// error) ends that disk only. Either way the disk is skipped, and the run goes on.
TEST_F(BatchRunTest, ADiskTheErrorTrapStopsAtIsSkippedAndTheRunGoesOn) {
    for (const int error : {dos_error::diskNotReady, 57}) {
        options_ = {};
        errors_.str("");
        const std::string changing = disk("changing" + std::to_string(error) + ".img", kTwoFiles);
        disks_[changing].drives['A'].openError = error;  // from the second opening, the Read's
        disks_[changing].drives['A'].opensBeforeError = 1;
        disk("good.img", kTwoFiles);
        options_.outputFile = "/out/labels.prn";
        EXPECT_EQ(run(), 1) << error;
        EXPECT_EQ(errors(), "quillmark: " + changing +
                                ": the disk could not be read; skipped\n" +
                                closing("1 disk read, 1 label printed, 1 disk skipped, 0 catalog "
                                        "entries"))
            << error;
    }
    EXPECT_THROW(keys_.waitForKey(-1), KeyWaitRefused);
}

TEST_F(BatchRunTest, ARootOfMoreEntriesThanRowsIsSaidAndTheCatalogFileListsThemAll) {
    std::vector<FakeEntry> entries;
    for (int k = 1; k <= 299; ++k) entries.push_back({"F" + std::to_string(k) + ".TXT", 0x20, 0, 0,
                                                     static_cast<std::uint32_t>(k)});
    entries.push_back({"BIGDISK", 0x08});
    const std::string big = disk("big.img", entries);
    options_.outputFile = "/out/labels.prn";
    options_.catalogFile = "/out/all.csv";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(errors(), "quillmark: " + big +
                            ": the root directory holds 300 entries; the labels list the first 255\n" +
                            closing("1 disk read, 17 labels printed, 0 disks skipped, 300 catalog "
                                    "entries"));
    const std::string& csv = home_.files["/out/all.csv"];
    EXPECT_EQ(occurrences(csv, "\r\n" + big + ",BIGDISK,"), 300U) << "one row per entry";
    EXPECT_NE(csv.find(",F299.TXT,299,299,"), std::string::npos);
    EXPECT_NE(csv.find(",BIGDISK,<VOL>,0,"), std::string::npos);
    EXPECT_EQ(home_.files["/out/labels.prn"].find("F299.TXT"), std::string::npos);
}

TEST_F(BatchRunTest, ACatalogThatCannotBeWrittenIsReportedAfterThePrinting) {
    disk("a.img", kTwoFiles);
    options_.outputFile = "/out/labels.prn";
    options_.catalogFile = "/ro/all.json";
    home_.failingPaths["/ro/all.json"] = 61;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(errors(), "quillmark: cannot write /ro/all.json: disk full (error 61)\n" +
                            closing("1 disk read, 1 label printed, 0 disks skipped, 0 catalog "
                                    "entries"));
    EXPECT_NE(home_.files["/out/labels.prn"].find("README.TXT"), std::string::npos);
}

TEST_F(BatchRunTest, ARunThatCannotStartSaysWhy) {
    disk("a.img", kTwoFiles);
    home_.files.clear();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(errors(), "quillmark: /cfg/QUILLMRK.CFG does not exist\n");

    errors_.str("");
    home_.files["/cfg/QUILLMRK.CFG"] = "4.0\r\nN\r\nA\r\n";
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(errors(), "quillmark: cannot read /cfg/QUILLMRK.CFG: input past end of file "
                        "(error 62)\n");

    // A configuration named from the current directory, or from a relative QM4: by its whole
    // path, as the interactive program names it.
    const std::string here = fs::current_path().string();
    options_.configName = "SHEET";
    for (const char* qm4 : {"", "QM4=disks/cfg"}) {
        environment_[0] = *qm4 ? qm4 : nullptr;
        errors_.str("");
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(errors(), "quillmark: " + here + (*qm4 ? "/disks/cfg" : "") +
                                "/SHEET.CFG does not exist\n");
    }
}

TEST_F(BatchRunTest, NamesFromOutsideReachTheTerminalWithTheirControlsEscaped) {
    const std::string path = disk("x\x1b]2;owned\x07.img", kTwoFiles, false);
    options_.outputFile = "/out/labels.prn";
    EXPECT_EQ(run(true), 1);
    const std::string shown = dir_.string() + "/x\\x1b]2;owned\\x07.img";
    EXPECT_EQ(errors(), "disk 1 of 1: " + shown + "\nquillmark: " + shown +
                            ": no FAT file system, or no medium (error 71); skipped\n" +
                            closing("0 disks read, 0 labels printed, 1 disk skipped, 0 catalog "
                                    "entries"));
    EXPECT_EQ(errors().find('\x1b'), std::string::npos);
}

// On a print command the whole run is one job: every disk's set, then the clean-up once, then
// the end of its input; a job the command fails is reported at the end.
TEST_F(BatchRunTest, OnAPrintCommandTheRunIsOneJob) {
    disk("a.img", kTwoFiles);
    disk("b.img", {{"LETTER.DOC", 0x20, 0, 0, 5}});
    home_.printers[1].takesJobs = true;
    EXPECT_EQ(run(), 0) << errors();
    ASSERT_EQ(home_.printers[1].jobs.size(), 1U);
    const std::string& job = home_.printers[1].jobs[0];
    EXPECT_NE(job.find("README.TXT"), std::string::npos);
    EXPECT_NE(job.find("LETTER.DOC"), std::string::npos);
    EXPECT_EQ(occurrences(job, std::string(kCleanUp)), 1U);
    EXPECT_EQ(job.substr(job.size() - kCleanUp.size()), kCleanUp);

    home_.printers[1] = test::FakePrinter();
    home_.printers[1].takesJobs = true;
    home_.printers[1].jobError = 25;
    errors_.str("");
    EXPECT_EQ(run(), 1);
    // The job did not go through: none of its labels is printed.
    EXPECT_EQ(errors(),
              "quillmark: the print job on the printer on port 1 failed: device fault (printer) "
              "(error 25)\n" +
                  closing("2 disks read, 0 labels printed, 0 disks skipped, 0 catalog entries"));
}

// A group above 255 makes its code send nothing: batch says so, naming the file, the code and
// the group, and goes on.
TEST_F(BatchRunTest, ACodeGroupThatIsNoByteIsReportedAndTheRunGoesOn) {
    disk("a.img", kTwoFiles);
    options_.outputFile = "/out/labels.prn";
    std::string config = kConfig;
    config.replace(config.find("027051018"), 9, "027051300");
    config.replace(config.find("027069"), 6, "999069");
    home_.files["/cfg/QUILLMRK.CFG"] = config;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(errors(),
              "quillmark: /cfg/QUILLMRK.CFG: printer code BOLD has the group 999, which is no "
              "byte (000 to 255); the code sends nothing\n"
              "quillmark: /cfg/QUILLMRK.CFG: printer code LINE SET has the group 300, which is no "
              "byte (000 to 255); the code sends nothing\n" +
                  closing("1 disk read, 1 label printed, 0 disks skipped, 0 catalog entries"));
    EXPECT_EQ(home_.files["/out/labels.prn"].find("\x1b" "3"), std::string::npos);
}

// The comments file is text as the Comments editor would have it typed: é, ½ and ░ become their
// code page 437 codes; a character code page 437 lacks is refused, naming it and its line, with
// the status of a usage error; so is a file that is no regular file, at once.
TEST_F(BatchRunTest, CommentsAreTurnedIntoCodePage437OrRefused) {
    disk("a.img", kTwoFiles);
    options_.outputFile = "/out/labels.prn";
    options_.commentsFile = (dir_ / "comments.txt").string();
    std::ofstream(options_.commentsFile) << "Caf\u00e9 \u00bd \u2591\n^Centred\n";
    EXPECT_EQ(run(), 0) << errors();
    const std::string& output = home_.files["/out/labels.prn"];
    EXPECT_NE(output.find("* Caf\x82 \xAB \xB0" + std::string(54 - 8, ' ') + "  *"),
              std::string::npos);
    EXPECT_NE(output.find("* " + std::string(23, ' ') + "Centred"), std::string::npos);

    std::ofstream(options_.commentsFile) << "first line\nprice 5 \u20ac\n";
    home_.files.erase("/out/labels.prn");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(errors().substr(errors().find("quillmark: " + options_.commentsFile)),
              "quillmark: " + options_.commentsFile +
                  ", line 2: \"\u20ac\" (U+20AC) has no code page 437 character\n");
    EXPECT_EQ(home_.files.count("/out/labels.prn"), 0U);

    // A line longer than the labels hold is cut, said with its number and length, and printed.
    errors_.str("");
    std::ofstream(options_.commentsFile) << "short\n" << std::string(50, '=') << " caf\u00e9 au lait\n";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(errors(), "quillmark: " + options_.commentsFile +
                            ", line 2: 63 characters; a label of size 1 holds 54, the rest is left "
                            "off\n" +
                            closing("1 disk read, 1 label printed, 0 disks skipped, 0 catalog entries"));
    EXPECT_NE(home_.files["/out/labels.prn"].find("* " + std::string(50, '=') + " caf  *"),
              std::string::npos);

    errors_.str("");
    options_.commentsFile = (dir_ / "comments.fifo").string();
    ASSERT_EQ(mkfifo(options_.commentsFile.c_str(), 0600), 0);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(errors(), "quillmark: the comments file " + options_.commentsFile +
                            " is not a regular file\n");
}

}  // namespace
}  // namespace qm
