#pragma once
// A connection to an SQLite database that closes itself.

#include <memory>

struct sqlite3;

namespace qm {

// Closes the connection once its statements are finalized (sqlite3_close_v2).
struct SqliteClose {
    void operator()(sqlite3* db) const noexcept;
};

using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;

}  // namespace qm
