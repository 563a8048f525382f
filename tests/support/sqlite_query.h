#pragma once
// The collection database as another client sees it: a query of the test's own, read-only.

#include <sqlite3.h>

#include <string>

namespace qm::test {

// The first column of every row, joined by "|"; NULL as "NULL"; "(error)" when the query fails.
inline std::string sqliteQuery(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string result = "(error)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        result.clear();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (!result.empty()) result += '|';
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            result += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

}  // namespace qm::test
