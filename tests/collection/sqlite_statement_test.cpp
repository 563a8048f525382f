#include "collection/sqlite_statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "collection/catalog_connection.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

SqliteHandle memoryDatabase() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    return SqliteHandle(db);
}

// A value goes to the parameter of its name wherever the name stands in the text and whatever
// the order of the bindings; a name the statement lacks is refused with both named, and nothing
// is bound in its place.
TEST(SqliteStatement, NamedParametersTakeTheirValuesAndRefuseAWrongName) {
    SqliteHandle db = memoryDatabase();
    CatalogStatements run(db.get());
    run("CREATE TABLE disk (volume_label TEXT, read_at TEXT, first_read_at TEXT)")->run();
    const char* const insert =
        "INSERT INTO disk (volume_label, read_at, first_read_at) VALUES (:label, :at, :at)";
    {
        auto row = run(insert);
        row->bind(":at", std::string("2026-12-21 10:00:00"));
        row->bind(":label", std::string("DISK"));
        row->run();
    }
    {
        auto rows = run("SELECT volume_label, read_at, first_read_at FROM disk");
        ASSERT_TRUE(rows->step());
        EXPECT_EQ(rows->text(0), "DISK");
        EXPECT_EQ(rows->text(1), "2026-12-21 10:00:00");
        EXPECT_EQ(rows->text(2), "2026-12-21 10:00:00");
    }

    auto row = run(insert);
    try {
        row->bind(":lable", std::string("DISK"));
        FAIL() << "a wrong name was bound";
    } catch (const CatalogError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("no parameter :lable"), std::string::npos) << what;
        EXPECT_NE(what.find(insert), std::string::npos) << what;
    }
    EXPECT_THROW(row->bind("label", std::string("DISK")), CatalogError);  // the colon is the name's
    EXPECT_THROW(row->bind(":", std::int64_t{1}), CatalogError);
    EXPECT_EQ(row->parameter(":label"), 1);
    EXPECT_EQ(row->parameter(":at"), 2);
}

// The names kept from earlier look-ups give what SQLite's own look-up gives, for names that are
// the start of others, the same name at another address, and a name whose text changed at an
// address already looked up; a wrong name stays refused after right ones.
TEST(SqliteStatement, KeptNamesGiveSqlitesOwnPositions) {
    SqliteHandle db = memoryDatabase();
    const char* const sql = "SELECT :a, :ab, :abc, :b, :a";
    Statement statement(db.get(), sql);
    sqlite3_stmt* plain = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &plain, nullptr), SQLITE_OK);
    char reused[8] = ":abc";
    const std::string copy = ":ab";
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {":ab", ":a", ":abc", ":b", copy.c_str(), ":b"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(statement.parameter(name), sqlite3_bind_parameter_index(plain, name));
        }
        std::snprintf(reused, sizeof reused, ":abc");
        EXPECT_EQ(statement.parameter(reused), sqlite3_bind_parameter_index(plain, ":abc"));
        std::snprintf(reused, sizeof reused, ":b");
        EXPECT_EQ(statement.parameter(reused), sqlite3_bind_parameter_index(plain, ":b"));
        std::snprintf(reused, sizeof reused, ":abcd");
        EXPECT_THROW(statement.parameter(reused), CatalogError);
        EXPECT_THROW(statement.parameter(":c"), CatalogError);
    }
    sqlite3_finalize(plain);
}

// name_match takes the search only as the program's own bound pointer: a text, a blob or a
// pointer of another type in its place is an error, never a pattern; with the search it matches
// the name (case, a star before an extension), and with an entry's key the long-name matches it
// was given, those and no others.
TEST(SqliteStatement, NameMatchTakesTheSearchOnlyAsTheProgramsOwnPointer) {
    test::TempDir dir;
    SqliteHandle db = openConnection(dir / "catalog.db", Opening::create);
    CatalogStatements run(db.get());
    NameSearch search("*.exe");
    search.longNameMatches = {{1, 2}, {3, 4}};
    const char* const match =
        "SELECT name_match(?1, 'GAME.EXE'), name_match(?1, 'GAME.TXT'), "
        "name_match(?1, 'NOTE.TXT', 3, 4), name_match(?1, 'NOTE.TXT', 3, 5), "
        "name_match(?1, 'NOTE.TXT', 1, 2)";
    {
        auto rows = run(match);
        rows->bindPointer(1, &search, kNameSearchType);
        ASSERT_TRUE(rows->step());
        EXPECT_EQ(rows->integer(0), 1);
        EXPECT_EQ(rows->integer(1), 0);
        EXPECT_EQ(rows->integer(2), 1);
        EXPECT_EQ(rows->integer(3), 0);
        EXPECT_EQ(rows->integer(4), 1);
    }
    auto refused = [&](auto bindFirst) {
        auto rows = run(match);
        bindFirst(*rows);
        try {
            rows->step();
        } catch (const CatalogError& error) {
            return std::string(error.what()).find("name_match needs the search's own value") !=
                   std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(refused([](Statement& s) { s.bind(1, std::string("*.exe")); }));
    EXPECT_TRUE(refused([](Statement& s) { s.bindBlob(1, std::string("*.exe")); }));
    EXPECT_TRUE(refused([&](Statement& s) { s.bindPointer(1, &search, "another-type"); }));
    EXPECT_TRUE(refused([](Statement&) {}));
}

}  // namespace
}  // namespace qm
