#include "collection/catalog_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "base/unique_fd.h"
#include "collection/dos_wildcard.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

// entry_match(pattern, name, long_name, path, long_path). The pattern is compiled at the first
// row and kept by SQLite for the rest of the statement (a bound value stays the same from row to
// row).
void entryMatchFunction(sqlite3_context* context, int, sqlite3_value** values) {
    auto* compiled = static_cast<const EntryPattern*>(sqlite3_get_auxdata(context, 0));
    if (compiled == nullptr) {
        const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
        if (pattern == nullptr) {
            sqlite3_result_int(context, 0);
            return;
        }
        try {
            sqlite3_set_auxdata(
                context, 0,
                new EntryPattern(std::string_view(
                    pattern, static_cast<std::size_t>(sqlite3_value_bytes(values[0])))),
                [](void* kept) { delete static_cast<EntryPattern*>(kept); });
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
            return;
        }
        // SQLite may have had no room to keep it, and has then deleted it already.
        compiled = static_cast<const EntryPattern*>(sqlite3_get_auxdata(context, 0));
        if (compiled == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const bool found = compiled->ofPaths()
                           ? compiled->matches({}, {}, textOf(values[3]), textOf(values[4]))
                           : compiled->matches(textOf(values[1]), textOf(values[2]), {}, {});
    sqlite3_result_int(context, found ? 1 : 0);
}

// name_match(search, name[, disk_id, position]). The name is taken as SQLite holds it for the
// row, in UTF-8 (the catalog's text), without a copy or a conversion of the program's.
void nameMatchFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    // Kept from row to row as the pattern of entry_match is: a bound value stays the same.
    const auto* search = static_cast<const NameSearch*>(sqlite3_get_auxdata(context, 0));
    if (search == nullptr) {
        search = static_cast<const NameSearch*>(sqlite3_value_pointer(values[0], kNameSearchType));
        if (search == nullptr) {
            sqlite3_result_error(context, "name_match needs the search's own value", -1);
            return;
        }
        sqlite3_set_auxdata(context, 0, const_cast<NameSearch*>(search), nullptr);
    }
    const std::string_view name = textOf(values[1]);
    bool found = search->pattern.matches(name);
    if (!found && count == 4 && !search->longNameMatches.empty())
        found =
            std::binary_search(search->longNameMatches.begin(), search->longNameMatches.end(),
                               std::pair<std::int64_t, std::int64_t>(
                                   sqlite3_value_int64(values[2]), sqlite3_value_int64(values[3])));
    sqlite3_result_int(context, found ? 1 : 0);
}

// SQLite takes a file of one byte for an empty database and would make a catalog over it: only a
// missing or empty file may become a new catalog, and a file of other bytes, however short, is no
// database.
void refuseWhatIsNoDatabase(const std::string& path) {
    constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero, 16 bytes
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;  // missing, or for SQLite to say why it cannot be opened
    struct stat info {};
    char start[sizeof kHeader] = {};
    const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t n = regular && info.st_size > 0 ? ::read(fd.get(), start, sizeof start) : 0;
    if (regular && info.st_size > 0 &&
        (n != static_cast<ssize_t>(sizeof start) || std::memcmp(start, kHeader, sizeof start) != 0))
        throw CatalogError(describeSqliteError(nullptr, SQLITE_NOTADB));
}

// The URI of the file read as unchanging (immutable=1): SQLite then reads a catalog in the
// write-ahead log's mode without the log's shared memory, which a read-only folder or file system
// has no room for; nobody can write the file there either.
std::string unchangingFileUri(const std::string& path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

// SQLite's count of the memory it holds, which nothing here reads, takes a mutex at every
// allocation that the threads of a search wait on: off, before the process's first connection.
void leaveMemoryUncounted() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

int firstRead(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int code =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &statement, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

SqliteHandle openConnection(const std::string& path, Opening opening) {
    leaveMemoryUncounted();
    refuseWhatIsNoDatabase(path);
    const bool create = opening == Opening::create;
    const int flags = SQLITE_OPEN_NOMUTEX |
                      (opening == Opening::unchanging ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                      : SQLITE_OPEN_READWRITE) |
                      (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* opened = nullptr;
    const std::string name = opening == Opening::unchanging ? unchangingFileUri(path) : path;
    const int code = sqlite3_open_v2(name.c_str(), &opened, flags, nullptr);
    SqliteHandle db(opened);  // SQLite makes a handle even where the opening fails
    if (code != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
        throw CatalogError((code & 0xFF) == SQLITE_CANTOPEN && !create
                               ? "no catalog database there (" + reason + ")"
                               : reason);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeout_ms);
    const int registered = sqlite3_create_function_v2(
        db.get(), "entry_match", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        entryMatchFunction, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) throw CatalogError(describeSqliteError(db.get(), registered));
    for (const int arguments : {2, 4}) {
        const int added =
            sqlite3_create_function_v2(db.get(), "name_match", arguments,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, nameMatchFunction, nullptr, nullptr, nullptr);
        if (added != SQLITE_OK) throw CatalogError(describeSqliteError(db.get(), added));
    }
    return db;
}

}  // namespace qm
