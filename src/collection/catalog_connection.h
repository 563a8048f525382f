#pragma once
// A connection to a catalog file: opened as asked, with the program's settings (extended result
// codes, the busy wait), its entry_match for the searches and the functions of schema step 5.

#include <sqlite3.h>

#include <string>

#include "collection/sqlite_handle.h"

namespace qm {

// How a connection opens the file: made when missing; only when it exists (for writing where the
// user may, else for reading); or as a file that nobody can change while it is read.
enum class Opening { create, existing, unchanging };

// A connection to the catalog with the program's settings and its dos_match. A connection is
// used by one thread (a CollectionDatabase is neither copied nor shared; a search's helper has
// its own), so SQLite need not lock it around every call. Refuses a file that is no database
// before SQLite can take it for an empty one. Throws CatalogError.
SqliteHandle openConnection(const std::string& path, Opening opening);

// The result of the connection's first read of the file: SQLITE_OK when it can be read.
int firstRead(sqlite3* db);

}  // namespace qm
