#include "collection/sqlite_statement.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace qm
