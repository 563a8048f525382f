#pragma once
// A connection to a catalog file: opened as asked, with the program's settings (extended result
// codes, the busy wait), its match functions for the searches and the functions of schema step 6.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/dos_wildcard.h"
#include "collection/sqlite_handle.h"

namespace qm {

// How a connection opens the file: made when missing; only when it exists (for writing where the
// user may, else for reading); or as a file that nobody can change while it is read.
enum class Opening { create, existing, unchanging };

// What a search over all names matches the entries with: the pattern, compiled once, and the
// entries whose long name matches where their short name may not (disk_id, position; sorted).
// The statements get it as a bound pointer of the type kNameSearchType, which no SQL text can
// make: name_match(search, name) for a name alone, name_match(search, name, disk_id, position)
// for an entry's short name or its long name among those found.
struct NameSearch {
    explicit NameSearch(std::string_view text) : pattern(text) {}
    DosPattern pattern;
    std::vector<std::pair<std::int64_t, std::int64_t>> longNameMatches;
};
inline constexpr char kNameSearchType[] = "quillmark-name-search";

// A connection to the catalog with the program's settings and its entry_match and name_match. A
// connection is used by one thread (a CollectionDatabase is neither copied nor shared; a search's
// helper has its own), so SQLite need not lock it around every call. Refuses a file that is no
// database before SQLite can take it for an empty one. Throws CatalogError.
SqliteHandle openConnection(const std::string& path, Opening opening);

// The result of the connection's first read of the file: SQLITE_OK when it can be read.
int firstRead(sqlite3* db);

}  // namespace qm
