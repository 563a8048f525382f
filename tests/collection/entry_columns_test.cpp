/*
 * Checks that a catalog can keep directory entries in a compact form, with dates, times and
 * attributes as numbers and with sizes and paths left out, and still give back the exact texts.
 * Rows are written to the table entry_stored directly, through a recorded Read, through an upgrade
 * from schema 4 or by another client's SQL, and are then read through the view entry. The tests
 * compare whole rows as quoted text, before and after each operation. A database object is usually
 * closed before the file is measured or changed by other means, since opening one is what moves an
 * old catalog up.
 */
#include "collection/entry_columns.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/entry_texts.h"
#include "collection/collection_database.h"
#include "support/sqlite_query.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::TempDir;

// Runs SQL through a connection of its own, as another client would. The message is copied and the
// connection closed before the result is checked, so a failing statement leaves no handle open. A
// failed ASSERT ends only this helper, and the calling test goes on.
void execute(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string said = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << said;
}

// Every column of every row, as quote() gives it, so that a number and its text differ.
std::string everyRow(const std::string& path, const std::string& table, const char* columns,
                     const char* order) {
    // Turns "a, b" into quote(a) || ',' || quote(b). In SQL a NULL operand makes a whole
    // concatenation NULL, but quote() writes it as the word NULL, so the row stays visible. The
    // list is cut at each comma, so a column cannot be an expression that has a comma of its own.
    std::string quoted;
    std::string rest = columns;
    // npos serves both as the end of the loop and as the length that takes the rest of the string,
    // so the last column needs no special case.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t comma = rest.find(',', at);
        std::string column = rest.substr(at, comma == std::string::npos ? comma : comma - at);
        column.erase(0, column.find_first_not_of(' '));
        quoted += (quoted.empty() ? "" : " || ',' || ") + std::string("quote(") + column + ")";
        at = comma == std::string::npos ? comma : comma + 1;
    }
    // The order has to settle the place of each row, because results are compared as one long
    // string.
    const std::string sql = "SELECT " + quoted + " FROM " + table + " ORDER BY " + order;
    return test::sqliteQuery(path, sql.c_str());
}

// The expected strings in the tests below list their values in this order, so a column added or
// moved here has to be moved there too.
constexpr const char* kEntryColumns =
    "disk_id, position, name, size_text, size_bytes, date, time, attributes, comment, excluded, "
    "past_rows, path, long_name, long_path, folder, sha256, unreadable_from";

// The view's texts are the program's, for every date and time word, every attribute bit and the
// sizes at each edge of the size column's forms.
TEST(EntryColumns, TheViewMakesEveryWordsTextAsTheProgramDoes) {
    TempDir dir;
    // Opening the catalog once creates its tables and view; the inner scope closes it before the
    // rows are put in by SQL.
    const std::string path = dir / "disks.db";
    { CollectionDatabase db(path); }
    // 9999999 is the last size written out in full, and 10000000 becomes 9766K. 1023998976 is
    // exactly 999999 times 1024, and the next value is one byte past it. 4294967295 is the largest
    // number of 32 bits.
    const std::vector<std::int64_t> sizes = {0,        1,        1023,       9999999,
                                             10000000, 10000001, 1023998976, 1023998977,
                                             1048576000, 4294967295};
    // Row n gets the size at index n % 10, so the divisor must stay equal to the number of sizes.
    // Row 65535, for example, takes index 5, which is 10000001.
    std::string sizeCase = "CASE n % 10";
    for (std::size_t k = 0; k < sizes.size(); ++k)
        sizeCase += " WHEN " + std::to_string(k) + " THEN " + std::to_string(sizes[k]);
    sizeCase += " END";
    // The number n serves as position, date word and time word at once, and its low six bits are
    // the attributes. size_text and path are not given, so the view has to make them from the
    // other columns.
    execute(path,
            "INSERT INTO disk (id, source, volume_label, contents_key, total_bytes, free_bytes, "
            "read_date, read_at, first_read_at) VALUES (1, 'a', 'A', 'k', 0, 0, '', '', '');"
            "WITH RECURSIVE word(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM word WHERE n < 65535) "
            "INSERT INTO entry_stored (disk_id, position, name, size_bytes, date, time, "
            "attributes) SELECT 1, n, 'F' || n, " +
                sizeCase + ", n, n, n % 64 FROM word");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    // Rows are read one at a time here instead of as one string, so that each can be compared with
    // what the program's own functions make of the same numbers.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT position, date, time, attributes, size_text, path, "
                                 "size_bytes FROM entry ORDER BY position",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    // The column must not be NULL: sqlite3_column_text would return a null pointer, from which no
    // std::string can be built.
    auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, c))); };
    int seen = 0;
    int wrong = 0;
    // The reading stops once ten texts were wrong; the rest of a bad row is still compared, so
    // slightly more than ten may be reported.
    while (sqlite3_step(rows) == SQLITE_ROW && wrong < 10) {
        const auto n = static_cast<unsigned>(sqlite3_column_int64(rows, 0));
        const std::int64_t size = sqlite3_column_int64(rows, 6);
        // The order follows columns 1 to 5 of the query, hence expected[c - 1] below. Position and
        // size, columns 0 and 6, are the inputs.
        const std::string expected[] = {shownDate(n), shownTime(n), attributeLetters(n % 64),
                                        madeSizeText(size, static_cast<int>(n % 64)),
                                        "\\F" + std::to_string(n)};
        for (int c = 1; c <= 5; ++c) {
            if (text(c) == expected[c - 1]) continue;
            ADD_FAILURE() << "word " << n << ", column " << c << ": the view gives " << text(c)
                          << ", the program " << expected[c - 1];
            ++wrong;
        }
        ++seen;
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    // Without this count a query that stopped early, on an error or with too few rows, would pass
    // unnoticed.
    EXPECT_EQ(seen, 65536);
}

TEST(EntryColumns, AWordOrBitsAreTakenOnlyWhereTheyGiveTheTextBack) {
    // A date must come back as the same word. A time is compared by its text instead, so the check
    // also holds where two words are shown alike; what matters is that the text survives.
    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        ASSERT_EQ(dateWordOf(shownDate(w)), w) << shownDate(w);
        const auto time = timeWordOf(shownTime(w));
        ASSERT_TRUE(time) << shownTime(w);
        ASSERT_EQ(shownTime(*time), shownTime(w));
    }
    // No word means that the text cannot be made from a number, and so has to be stored as it
    // stands.
    struct Case {
        const char* text;
        std::optional<std::uint16_t> word;
    };
    // A date word holds the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 8-08-1991 is 11 * 512 + 8 * 32 + 8 = 5896. Month 15, day 31 and year 2107 fill all 16 bits.
    // A spelling such as "08-08-1991" is refused although its meaning is clear, because the word
    // would come back as "8-08-1991".
    const Case dates[] = {
        {"8-08-1991", (11 << 9) | (8 << 5) | 8},
        {"0-00-1980", 0},                       // a damaged entry's month 0 and day 0
        {"13-05-1990", (10 << 9) | (13 << 5) | 5},  // month 13
        {"1-05-2100", (120 << 9) | (1 << 5) | 5},   // past 2099
        {"15-31-2107", 0xFFFF},
        {"", std::nullopt},  // a folder's and the volume label's blank date
        {" 8-08-1991", std::nullopt},
        {"08-08-1991", std::nullopt},
        {"8-8-1991", std::nullopt},
        {"8-08-91", std::nullopt},
        {"8-08-1979", std::nullopt},
        {"8-08-2108", std::nullopt},
        {"16-01-1990", std::nullopt},
        {"1-32-1990", std::nullopt},
        {"8-08-1991x", std::nullopt},
        {"Jan 5 1990", std::nullopt},  // edited in the directory list
    };
    for (const Case& c : dates) EXPECT_EQ(dateWordOf(c.text), c.word) << c.text;
    // A time word holds the hour from bit 11, the minute from bit 5 and half the seconds below:
    // 13:07:58pm is 25 * 2048 + 7 * 32 + 29 = 51453. Five bits end at hour 31, which is 19 pm, so
    // "20:00:00pm" has no word. Six bits end at minute 63, so "8:64:00am" has none either.
    const Case times[] = {
        {"12:00:00am", 0},
        {"12:00:00pm", 12 << 11},
        {"8:08:08am", (8 << 11) | (8 << 5) | 4},
        {"13:07:58pm", (25 << 11) | (7 << 5) | 29},  // hour 25 of a damaged entry
        {"11:63:62pm", (23 << 11) | (63 << 5) | 31},
        {"", std::nullopt},
        {"12:00:00", std::nullopt},
        {"8:08:08 am", std::nullopt},
        {"08:08:08am", std::nullopt},
        {"8:8:08am", std::nullopt},
        {"8:08:07am", std::nullopt},  // odd seconds: no word has them
        {"8:64:00am", std::nullopt},
        {"13:00:00am", std::nullopt},
        {"20:00:00pm", std::nullopt},
        {"0:00:00am", std::nullopt},
        {"noon", std::nullopt},
    };
    for (const Case& c : times) EXPECT_EQ(timeWordOf(c.text), c.word) << c.text;
    // Each letter has its own place and bit, from R as 1 to A as 32, so D alone gives 16. A letter
    // in another place, in lower case or beyond six characters gives no bits, since the text could
    // not be made again.
    EXPECT_EQ(attributeBitsOf("______"), 0);
    EXPECT_EQ(attributeBitsOf("RHSVDA"), 63);
    EXPECT_EQ(attributeBitsOf("____D_"), 16);
    for (const char* odd : {"_____a", "A_____", "RHSVD", "RHSVDA_", "", "??????"})
        EXPECT_EQ(attributeBitsOf(odd), std::nullopt) << odd;
    // The flag says whether the size text is exactly what the size and attributes would produce,
    // and so may be left out of storage.
    struct SizeCase {
        const char* text;
        std::int64_t bytes;
        const char* attributes;
        bool made;
    };
    // The volume bit goes before the folder bit, so "___VD_" shows <VOL>. "1234" is refused for a
    // folder, which would show <DIR>, and for "weird", from which no bits can be taken. "10000000"
    // is refused because that size is made as 9766K.
    const SizeCase sizeCases[] = {
        {"1234", 1234, "_____A", true},        {"<DIR>", 0, "____D_", true},
        {"<VOL>", 0, "___V__", true},          {"<VOL>", 0, "___VD_", true},
        {"9766K", 10000000, "_____A", true},   {"1000M", 1048576000, "_____A", true},
        {"10000000", 10000000, "_____A", false}, {"1234", 1234, "____D_", false},
        {"1234", 1234, "weird", false},        {"-1", -1, "______", false},
        {"big", 1234, "_____A", false},
    };
    for (const SizeCase& c : sizeCases)
        EXPECT_EQ(sizeTextIsMade(c.text, c.bytes, c.attributes), c.made) << c.text;
}

// Every text of a Read comes back through the view as the Read had it (as the table of schema 4
// kept it), whether compact or kept whole: the odd ones of damaged disks, edited ones, the sizes of
// host files, folders, long names, fingerprints, comments and exclusions.
TEST(EntryColumns, TheViewGivesEveryTextOfARead) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    auto entry = [](std::string name, std::string sizeText, std::int64_t size, std::string date,
                    std::string time, std::string attributes) {
        CollectionEntry e;
        e.name = std::move(name);
        e.sizeText = std::move(sizeText);
        e.sizeBytes = size;
        e.date = std::move(date);
        e.time = std::move(time);
        e.attributes = std::move(attributes);
        return e;
    };
    CollectionDisk disk;
    disk.source = "/img/odd.img";
    disk.volumeName = "ODD";
    disk.volumeSerial = 7;
    disk.readDate = "12/21/2026";
    disk.tree = TreeRecorded::fingerprints;
    // The order matters: the lines below change entries 2, 8 and 14 by index, and the place in
    // this list plus one becomes the stored position.
    disk.entries = {
        entry("GAMES", "<DIR>", 0, "", "12:00:00pm", "____D_"),
        entry("ODD", "<VOL>", 0, "", "1:00:00am", "___V_A"),
        entry("README.TXT", "1234", 1234, "8-08-1991", "8:08:08am", "_____A"),
        entry("ZERO.DAT", "0", 0, "0-00-1980", "12:00:00am", "RHS___"),
        entry("MONTH13.DAT", "1", 1, "13-05-1990", "13:07:58pm", "_____A"),
        entry("DAY0.DAT", "2", 2, "1-00-1990", "11:63:62pm", "_____A"),
        entry("LATE.DAT", "3", 3, "1-05-2100", "8:08:08am", "_____A"),
        entry("LAST.DAT", "4", 4, "15-31-2107", "19:63:62pm", "_____A"),
        entry("EDITED.TXT", "5", 5, "Jan 5 1990", "noon", "_____A"),
        entry("BIG.BIN", "9766K", 10000000, "1-05-1990", "1:07:58pm", "_____A"),
        entry("HUGE.BIN", "4096M", 4294967295, "1-05-1990", "1:07:58pm", "_____A"),
        entry("EXACT.BIN", "9999999", 9999999, "1-05-1990", "1:07:58pm", "_____A"),
        entry("SIZED.TXT", "12345", 5, "1-05-1990", "1:07:58pm", "_____A"),
        entry("ODDBITS.TXT", "6", 6, "1-05-1990", "1:07:58pm", "?_____"),
        entry("DOOM.WAD", "7", 7, "1-05-1994", "1:07:58pm", "_____A"),
    };
    disk.entries[2].longName = "readme.txt";
    disk.entries[2].longPath = "\\readme.txt";
    disk.entries[2].sha256 = std::string(64, 'a');
    // This path equals the one made from the name, while most entries leave theirs empty; both
    // must come back as a backslash and the name.
    disk.entries[8].path = "\\EDITED.TXT";
    disk.entries[14].path = "\\GAMES\\DOOM.WAD";
    disk.entries[14].longName = "Doom.wad";
    disk.entries[14].longPath = "\\Games\\Doom.wad";
    // The index counts from 0, but the folder column holds a position, which counts from 1, so 1
    // is expected for this row.
    disk.entries[14].folder = 0;
    disk.entries[14].unreadableFrom = 4096;
    PrintRecord print;
    print.print.printDate = "12/21/2026";
    // Only these two entries count as printed. The others are expected back as excluded, except
    // the file in a folder, which is marked in past_rows instead.
    print.printedEntries = {{"README.TXT", "read it"}, {"EDITED.TXT", ""}};
    CollectionDatabase db(path);
    db.recordRead(disk, "2026-12-21 09:00:00", &print);
    std::string expected;
    for (std::size_t k = 0; k < disk.entries.size(); ++k) {
        const CollectionEntry& e = disk.entries[k];
        const bool printed = e.name == "README.TXT" || e.name == "EDITED.TXT";
        // Quotes inside a text are not doubled as SQL would do, so the test's texts must contain
        // none.
        auto quoted = [](const std::string& text) { return "'" + text + "'"; };
        // Builds the row in the order of kEntryColumns, with "|" between rows as the query helper
        // gives them. The fingerprint of 64 letters a is stored as 32 bytes, which quote() writes
        // in capitals as X'AA...'.
        expected += (k == 0 ? "" : "|") + std::string("1,") + std::to_string(k + 1) + "," +
                    quoted(e.name) + "," + quoted(e.sizeText) + "," +
                    std::to_string(e.sizeBytes) + "," + quoted(e.date) + "," + quoted(e.time) +
                    "," + quoted(e.attributes) + "," +
                    quoted(e.name == "README.TXT" ? "read it" : "") + "," +
                    (printed || inFolder(e) ? "0" : "1") + "," + (inFolder(e) ? "1" : "0") + "," +
                    quoted(e.path.empty() ? "\\" + e.name : e.path) + "," + quoted(e.longName) +
                    "," + quoted(e.longPath) + "," + (inFolder(e) ? "1" : "NULL") + "," +
                    (e.sha256.empty() ? "NULL" : "X'" + std::string(64, 'A') + "'") + "," +
                    (e.unreadableFrom ? std::to_string(*e.unreadableFrom) : "NULL");
    }
    // The nine compact rows counted next are README.TXT to LAST.DAT, six in all, and BIG.BIN,
    // HUGE.BIN and EXACT.BIN. The others keep at least one text: a blank or edited date, a size
    // that cannot be made, or a path inside a folder.
    EXPECT_EQ(everyRow(path, "entry", kEntryColumns, "disk_id, position"), expected);
    // Compact where the texts allow it.
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM entry_stored WHERE typeof(date) = "
                                      "'integer' AND typeof(time) = 'integer' AND size_text IS "
                                      "NULL AND path IS NULL"),
              "9");
    // Reads the same disk through the program's own reader, which has to agree with the view
    // tested above.
    const StoredDisk stored = db.disk(1, true);
    ASSERT_EQ(stored.disk.entries.size(), disk.entries.size());
    for (std::size_t k = 0; k < disk.entries.size(); ++k) {
        const CollectionEntry& was = disk.entries[k];
        const CollectionEntry& now = stored.disk.entries[k];
        EXPECT_EQ(std::tie(now.name, now.sizeText, now.sizeBytes, now.date, now.time,
                           now.attributes, now.longName, now.longPath, now.sha256),
                  std::tie(was.name, was.sizeText, was.sizeBytes, was.date, was.time,
                           was.attributes, was.longName, was.longPath, was.sha256))
            << was.name;
        // Compared apart from the other fields because an empty path does not come back empty: it
        // returns as the root path made from the name.
        EXPECT_EQ(now.path, was.path.empty() ? "\\" + was.name : was.path);
    }
}

// A catalog of schema 4 as the program before made it, with the texts of every kind, edited and
// damaged ones too.
void makeSchemaFourCatalog(const std::string& path, int moreEntries = 0) {
    {
        // Only the first four schema steps are applied, so the steps that bring in the compact
        // table are still to be done when the catalog is next opened normally.
        const std::vector<SchemaStep> four(catalogSchema().begin(), catalogSchema().begin() + 4);
        CollectionDatabase(path, true, four).schemaVersion();
    }
    // The first disk has one row for each difficulty, such as blank dates, a damaged month, odd
    // seconds, edited words and files in a folder. The second has a single plain row and many NULL
    // columns, which must stay NULL. Tests below rely on these positions and texts.
    std::string sql =
        "INSERT INTO disk (id, source, volume_label, volume_serial, contents_key, total_bytes, "
        "free_bytes, read_date, read_at, first_read_at, read_order, print_date, printed_at, "
        "comment_1, comment_2, label_format, label_size, copies, tree, unreadable_files) VALUES "
        "(1, '/img/a.img', 'WORK', 439041101, 'k1', 1457664, 1000, '12/21/2026', "
        "'2026-12-21 08:00:00', '2026-12-20 08:00:00', 2, '12/21/2026', '2026-12-21 08:10:00', "
        "'Old disk', '', 4, 1, 2, 2, 1),"
        "(2, '/img/b.img', '', NULL, 'k2', 1457664, 2000, '12/21/2026', '2026-12-21 08:01:00', "
        "'2026-12-21 08:01:00', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0);"
        "INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
        "attributes, comment, excluded, past_rows, path, long_name, long_path, folder, sha256, "
        "unreadable_from) VALUES "
        "(1, 1, 'GAMES', '<DIR>', 0, '', '12:00:00pm', '____D_', '', 0, 0, '\\GAMES', 'Games', "
        "'', NULL, NULL, NULL),"
        "(1, 2, 'README.TXT', '1234', 1234, '8-08-1991', '8:08:08am', '_____A', 'read it', 0, 0, "
        "'\\README.TXT', 'readme.txt', '\\readme.txt', NULL, x'00112233445566778899aabbccddeeff0011"
        "2233445566778899aabbccddeeff', NULL),"
        "(1, 3, 'WORK', '<VOL>', 0, '', '1:00:00am', '___V_A', '', 0, 0, '\\WORK', '', '', NULL, "
        "NULL, NULL),"
        "(1, 4, 'ZERO.DAT', '0', 0, '0-00-1980', '12:00:00am', '_____A', '', 1, 0, '\\ZERO.DAT', "
        "'', '', NULL, NULL, NULL),"
        "(1, 5, 'ODD.DAT', '10000000', 10000000, '13-05-1990', '13:07:58pm', 'RHS__A', '', 0, 0, "
        "'\\ODD.DAT', '', '', NULL, NULL, NULL),"
        "(1, 6, 'DAY0.DAT', '9766K', 10000000, '1-00-1990', '11:63:62pm', '_____A', '', 0, 0, "
        "'\\DAY0.DAT', '', '', NULL, NULL, NULL),"
        "(1, 7, 'LATE.DAT', '100', 100, '1-05-2100', '8:08:07am', 'weird', '', 0, 0, "
        "'\\LATE.DAT', '', '', NULL, NULL, NULL),"
        "(1, 8, 'EDITED.TXT', 'big', 5, 'Jan 5 1990', 'noon', '_____A', 'mine', 0, 0, "
        "'\\EDITED.TXT', '', '', NULL, NULL, 0),"
        "(1, 9, 'DOOM.EXE', '12', 12, '1-05-1994', '1:07:58pm', '_____A', '', 0, 1, "
        "'\\GAMES\\DOOM.EXE', 'Doom.exe', '\\Games\\Doom.exe', 1, NULL, 4096),"
        "(1, 10, 'SAME.TXT', '5', 5, '1-05-1994', '1:07:58pm', '_____A', '', 0, 1, "
        "'\\GAMES\\SAME.TXT', '', '', 1, NULL, NULL),"
        "(2, 1, 'ONLY.TXT', '100', 100, '1-05-1990', '1:07:58pm', '_____A', '', 0, 0, "
        "'\\ONLY.TXT', '', '', NULL, NULL, NULL);"
        "INSERT INTO damage (disk_id, position, path, kind, what) VALUES "
        "(1, 1, '\\GAMES\\DOOM.EXE', 'unreadable', 'its cluster 40 does not read');"
        "INSERT INTO label_set (disk_id, bytes) VALUES (1, x'1b33');";
    // The count runs from 100 to 100 + moreEntries inclusive, which adds one row more than asked:
    // 20000 gives 20001. Starting at 100 keeps clear of position 1, which disk 2 already uses.
    if (moreEntries > 0)
        sql += "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(100 + moreEntries) +
               ") INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
               "attributes, path) SELECT 2, i, 'F' || i || '.TXT', i, i, '1-05-1990', "
               "'1:07:58pm', '_____A', '\\F' || i || '.TXT' FROM n;";
    execute(path, sql);
}

// Holds the quoted rows of four tables, so one comparison shows whether an upgrade changed
// anything a client can read.
struct CatalogSnapshot {
    std::string entries, disks, damage, labelSets;
    bool operator==(const CatalogSnapshot&) const = default;
};

// The name entry is a table in schema 4 and a view after the upgrade, with the same columns. The
// same query therefore reads both, and the two results can be compared directly.
CatalogSnapshot snapshotOf(const std::string& path) {
    return {everyRow(path, "entry", kEntryColumns, "disk_id, position"),
            everyRow(path, "disk",
                     "id, source, volume_label, volume_serial, contents_key, total_bytes, "
                     "free_bytes, read_date, read_at, first_read_at, times_read, read_order, "
                     "print_date, printed_at, comment_1, comment_2, comment_3, comment_4, "
                     "comment_5, label_format, label_size, copies, tree, unreadable_files",
                     "id"),
            everyRow(path, "damage", "disk_id, position, path, kind, what", "disk_id, position"),
            everyRow(path, "label_set", "disk_id, bytes", "disk_id")};
}

TEST(EntryColumns, ACatalogOfSchemaFourMovesUpCompactAndLosesNothing) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    makeSchemaFourCatalog(path);
    // Taken by plain SQL before the catalog is opened, because opening it already carries out the
    // upgrade.
    const CatalogSnapshot before = snapshotOf(path);
    // Guards against an empty snapshot: two failed queries could otherwise compare as equal.
    ASSERT_NE(before.entries.find("'Jan 5 1990'"), std::string::npos);
    CollectionDatabase db(path);
    EXPECT_EQ(db.schemaVersion(), catalogSchema().back().version);
    EXPECT_EQ(snapshotOf(path), before);
    // In the compact rows expected next, position 2 has 5896 for 8-08-1991, 16644 for 8:08:08am
    // and 32 for A. Position 4 has the number 0 for a date and a time, which is not the same as
    // the blank text of position 1. Position 5 keeps '10000000', since its size would be made as
    // 9766K, and position 7 keeps '100' because its attributes give no bits.
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA integrity_check"), "ok");
    // Compact where the program's texts give the stored ones back, the texts kept elsewhere.
    EXPECT_EQ(everyRow(path, "entry_stored", "position, date, time, attributes, size_text, path",
                       "disk_id, position"),
              "1,'',24576,16,NULL,NULL|"
              "2,5896,16644,32,NULL,NULL|"
              "3,'',2048,40,NULL,NULL|"
              "4,0,0,32,NULL,NULL|"
              "5,5541,51453,39,'10000000',NULL|"
              "6,5152,49151,32,NULL,NULL|"
              "7,61477,'8:08:07am','weird','100',NULL|"
              "8,'Jan 5 1990','noon',32,'big',NULL|"
              "9,7205,26877,32,NULL,'\\GAMES\\DOOM.EXE'|"
              "10,7205,26877,32,NULL,'\\GAMES\\SAME.TXT'|"
              "1,5157,26877,32,NULL,NULL");
    // The program's own readers give the same texts.
    const StoredDisk stored = db.disk(1, true);
    // The indexes below are the positions less one, so entries[4] is ODD.DAT at position 5. The
    // count is asserted first because those accesses are not checked.
    ASSERT_EQ(stored.disk.entries.size(), 10u);
    EXPECT_EQ(stored.disk.entries[4].sizeText, "10000000");
    EXPECT_EQ(stored.disk.entries[4].time, "13:07:58pm");
    EXPECT_EQ(stored.disk.entries[6].attributes, "weird");
    EXPECT_EQ(stored.disk.entries[7].date, "Jan 5 1990");
    EXPECT_EQ(stored.disk.entries[8].path, "\\GAMES\\DOOM.EXE");
    EXPECT_EQ(stored.disk.entries[1].path, "\\README.TXT");
    EXPECT_EQ(stored.disk.entries[0].sizeText, "<DIR>");
    EXPECT_EQ(stored.disk.entries[5].sizeText, "9766K");
    EXPECT_EQ(stored.disk.damage.size(), 1u);
    // The leading backslash makes this a search by path, and the path of this row is no longer
    // stored but made from its name.
    const std::vector<EntryMatch> found = db.findEntries("\\README.TXT", "");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].date, "8-08-1991");
    EXPECT_EQ(found[0].sizeText, "1234");
    // Finds DOOM.EXE and SAME.TXT, whose paths are still stored because they lie inside a folder.
    EXPECT_EQ(db.findEntries("\\GAMES\\*.*", "").size(), 2u);
    EXPECT_EQ(db.findEntries("D*", "").size(), 2u);  // DAY0.DAT, DOOM.EXE by the index of names
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // "\x1b3" would be read as one number.
    EXPECT_EQ(db.labelSet(1), "\x1b" "3");
}

// The file gives back the pages of the table that the step replaced.
TEST(EntryColumns, ACatalogMovedUpGivesBackThePagesOfTheTableItReplaced) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    // Thousands of rows are needed so that the table outweighs the fixed pages of the file and its
    // size tells something.
    makeSchemaFourCatalog(path, 20000);
    const auto before = std::filesystem::file_size(path);
    { CollectionDatabase db(path); }
    // A free list of zero shows that no unused pages remain in the file. The database is closed
    // first, so that its log has been written back before the size is taken.
    EXPECT_EQ(test::sqliteQuery(path, "PRAGMA freelist_count"), "0");
    // The limit needs both savings: the rows must be smaller, and the pages of the old table must
    // have left the file.
    EXPECT_LT(std::filesystem::file_size(path), before * 2 / 3);
    // 20001 generated rows and the 11 written out by hand.
    EXPECT_EQ(test::sqliteQuery(path, "SELECT count(*) FROM entry"), "20012");
}

// Another client's changes through the view are kept as it wrote them, the rest as it was.
TEST(EntryColumns, TheViewTakesAnotherClientsChanges) {
    TempDir dir;
    const std::string path = dir / "disks.db";
    makeSchemaFourCatalog(path);
    { CollectionDatabase db(path); }
    // Taken after the upgrade, so the differences that follow come from the client's statements
    // alone.
    const std::string before = everyRow(path, "entry", kEntryColumns, "disk_id, position");
    // The first update finds README.TXT by 'readme.txt', so names compare without case in the
    // view. The bare 5 written as a time must come back as the text '5' and not be taken for a
    // time word, which would show ten seconds past midnight. The insert leaves out several
    // columns, whose defaults are checked further down.
    execute(path,
            "UPDATE entry SET comment = 'noted', excluded = 1 WHERE name = 'readme.txt';"
            "UPDATE entry SET date = '1-05-1999x', time = 5 WHERE position = 4 AND disk_id = 1;"
            "UPDATE entry SET name = 'ONLY2.TXT', size_bytes = 7 WHERE disk_id = 2;"
            "DELETE FROM entry WHERE name = 'SAME.TXT';"
            "INSERT INTO entry (disk_id, position, name, size_text, size_bytes, date, time, "
            "attributes, path) VALUES (2, 2, 'NEW.TXT', '3', 3, '1-05-1990', '1:07:58pm', "
            "'_____A', '\\NEW.TXT');");
    std::string expected = before;
    // Replaces the first occurrence only, so each text looked for must be long enough to be found
    // in the right row. A missing text fails the test but ends only this function.
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("'read it',0,0", "'noted',1,0");
    replace("'0-00-1980','12:00:00am'", "'1-05-1999x','5'");
    // Name and size change, yet the size text '100' and the path \ONLY.TXT must stay. Both could
    // be made from the other columns before; now they differ from what would be made and have to
    // be kept whole.
    replace("2,1,'ONLY.TXT','100',100", "2,1,'ONLY2.TXT','100',7");
    // The separator in front of the row goes with it, or an empty row would remain in the expected
    // text.
    replace("|1,10,'SAME.TXT','5',5,'1-05-1994','1:07:58pm','_____A','',0,1,'\\GAMES\\SAME.TXT','','',1,NULL,NULL", "");
    // Disk 2, position 2 sorts last, so the new row can simply be added at the end.
    expected += "|2,2,'NEW.TXT','3',3,'1-05-1990','1:07:58pm','_____A','',0,0,'\\NEW.TXT','','',NULL,NULL,NULL";
    EXPECT_EQ(everyRow(path, "entry", kEntryColumns, "disk_id, position"), expected);
    EXPECT_EQ(test::sqliteQuery(path, "SELECT path FROM entry WHERE disk_id = 2 AND position = 1"),
              "\\ONLY.TXT");
}

// The steps are one transaction: a program killed during them leaves the catalog of schema 4
// whole (or, where the kill came after the commit, the catalog of schema 6 whole), and the next
// opening completes it.
TEST(EntryColumns, AProgramKilledDuringTheStepLeavesTheCatalogWhole) {
    // Each round starts from a fresh catalog and kills the child at a different moment: 0, 20 and
    // 40 milliseconds after its log is seen.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const std::string path = dir / "disks.db";
        // So many rows make the upgrade last long enough to be caught in the middle.
        makeSchemaFourCatalog(path, 100000);
        const CatalogSnapshot before = snapshotOf(path);
        // The snapshot is taken before the fork because the child starts to change the file at
        // once.
        const pid_t child = ::fork();
        if (child == 0) {
            // An exception must not leave this block, or the child would go on running the tests
            // as a second copy of the parent. _exit then ends it without destructors, so the child
            // does not remove the directory that the parent still uses.
            try {
                CollectionDatabase db(path);
            } catch (...) {
            }
            ::_exit(0);
        }
        // Killed once the step writes its log, a little later at each round.
        const std::string log = path + "-wal";
        // Waits about two seconds at the least before giving up, and then the kill happens anyway.
        // The error has to be checked as well as the size, because file_size returns the largest
        // possible number when the log does not exist yet.
        for (int wait = 0; wait < 20000; ++wait) {
            std::error_code error;
            if (std::filesystem::file_size(log, error) > 0 && !error) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it has ended, and with it its locks on the file,
        // before the catalog is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        // This first reading already has SQLite recover from the log that the killed child left
        // behind.
        EXPECT_EQ(test::sqliteQuery(path, "PRAGMA integrity_check"), "ok");
        const std::string version = test::sqliteQuery(path, "PRAGMA user_version");
        // Version 5 would mean that the steps were committed one by one. The 6 is written out
        // here, so a further schema step has to change it.
        EXPECT_TRUE(version == "4" || version == "6") << version;
        // Holds for either version, because the snapshot reads the same columns from the old table
        // and from the view.
        EXPECT_EQ(snapshotOf(path), before);
        CollectionDatabase db(path);
        EXPECT_EQ(db.schemaVersion(), catalogSchema().back().version);
        EXPECT_EQ(snapshotOf(path), before);
    }
}

}  // namespace
}  // namespace qm
