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
#include "collection/entry_columns.h"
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
    bool found = false;
    if (!compiled->ofPaths()) {
        found = compiled->matches(textOf(values[1]), textOf(values[2]), {}, {});
    } else if (sqlite3_value_type(values[3]) != SQLITE_NULL) {
        found = compiled->matches({}, {}, textOf(values[3]), textOf(values[4]));
    } else {
        // entry_stored leaves out the path of an entry of the root directory: "" and its name.
        thread_local std::string rootPath;
        rootPath.assign(1, '\\');
        rootPath.append(textOf(values[1]));
        found = compiled->matches({}, {}, rootPath, textOf(values[4]));
    }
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

// The compact forms of schema step 6 (entry_columns.h): a date, time or attributes text as its
// word or bits where that gives it back, else the value as it is; a size text NULL where it is
// the one the program makes of the size and the attributes.
template <std::optional<std::uint16_t> (*wordOf)(std::string_view)>
void storedWordFunction(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_TEXT) {
        if (const auto word = wordOf(textOf(values[0]))) {
            sqlite3_result_int(context, *word);
            return;
        }
    }
    sqlite3_result_value(context, values[0]);
}

void storedAttributesFunction(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_TEXT) {
        if (const auto bits = attributeBitsOf(textOf(values[0]))) {
            sqlite3_result_int(context, *bits);
            return;
        }
    }
    sqlite3_result_value(context, values[0]);
}

void storedSizeTextFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const bool made =
        sqlite3_value_type(values[0]) == SQLITE_TEXT &&
        sqlite3_value_type(values[1]) == SQLITE_INTEGER &&
        sqlite3_value_type(values[2]) == SQLITE_TEXT &&
        sizeTextIsMade(textOf(values[0]), sqlite3_value_int64(values[1]), textOf(values[2]));
    if (made) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_value(context, values[0]);
    }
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
    using Function = void (*)(sqlite3_context*, int, sqlite3_value**);
    const struct {
        const char* name;
        int arguments;
        Function function;
    } functions[] = {{"entry_match", 5, entryMatchFunction},
                     {"name_match", 2, nameMatchFunction},
                     {"name_match", 4, nameMatchFunction},
                     {"entry_stored_date", 1, storedWordFunction<dateWordOf>},
                     {"entry_stored_time", 1, storedWordFunction<timeWordOf>},
                     {"entry_stored_attributes", 1, storedAttributesFunction},
                     {"entry_stored_size_text", 3, storedSizeTextFunction}};
    for (const auto& f : functions) {
        const int registered = sqlite3_create_function_v2(
            db.get(), f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            nullptr, f.function, nullptr, nullptr, nullptr);
        if (registered != SQLITE_OK) throw CatalogError(describeSqliteError(db.get(), registered));
    }
    return db;
}

}  // namespace qm
