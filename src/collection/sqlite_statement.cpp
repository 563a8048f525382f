/*
 * Turns SQLite result codes into the words a CatalogError carries, and closes connections for
 * SqliteHandle.
 */
#include "collection/sqlite_statement.h"

namespace qm {

void SqliteClose::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

std::string describeSqliteError(sqlite3* db, int code) {
    // The low byte is the primary code, so extended codes match too: 517 (SQLITE_BUSY_SNAPSHOT) &
    // 0xFF gives 5, SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
        return "busy: another program has been writing to it for " +
               std::to_string(kBusyTimeout_ms / 1000) + " seconds";
    case SQLITE_NOTADB: return "not an SQLite database";
    case SQLITE_CORRUPT:
        return "the database is damaged (" + std::string(sqlite3_errstr(code)) + ")";
    case SQLITE_READONLY: return "the database is read-only";
    case SQLITE_FULL: return "the disk is full";
    // sqlite3_errmsg describes the connection's most recent call, so ask before using db again; a
    // null db leaves only the code's general text.
    default: return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
}

}  // namespace qm
