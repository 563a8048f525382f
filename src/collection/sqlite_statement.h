#pragma once
// The catalog's SQL wrapper over SQLite's C API: prepared statements that bind by position or by
// name, a connection's statements by their text, and transactions that roll back unless
// committed. Every statement is a fixed text: values go in through bound parameters only.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/collection_database.h"

namespace qm {

// A writer waits this long for another one to finish before giving up on its change.
inline constexpr int kBusyTimeout_ms = 10000;

inline constexpr char kBegin[] = "BEGIN IMMEDIATE";
inline constexpr char kCommit[] = "COMMIT";
inline constexpr char kRollback[] = "ROLLBACK";
// A search reads one state of the file from its first statement to its last; the state is the
// one of the transaction's first read.
inline constexpr char kBeginRead[] = "BEGIN DEFERRED";

// The words of an SQLite failure, as a CatalogError says them.
std::string describeSqliteError(sqlite3* db, int code);

// A prepared statement, kept for the life of the connection.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, const char** tail = nullptr) : db_(db) {
        const int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, tail);
        if (code != SQLITE_OK) throw CatalogError(describeSqliteError(db, code));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool empty() const { return stmt_ == nullptr; }
    // The position of a named parameter (":name"): a name the statement does not have is an
    // error, not a value left unbound. Names looked up once are kept with their address, so that
    // a statement run for every entry does not search its names for every value; a name at a
    // known address is compared once more, in case that text has changed.
    int parameter(const char* name) {
        for (const KnownName& known : names_) {
            if (known.at == name && known.name == name) return known.position;
        }
        const int position = sqlite3_bind_parameter_index(stmt_, name);
        if (position == 0)
            throw CatalogError(std::string("no parameter ") + name + " in \"" + sqlite3_sql(stmt_) +
                               "\"");
        names_.push_back({name, name, position});
        return position;
    }
    template <typename Value>
    void bind(const char* name, const Value& value) {
        bind(parameter(name), value);
    }
    void bind(int i, std::int64_t value) { check(sqlite3_bind_int64(stmt_, i, value)); }
    void bind(int i, const std::string& text) {
        check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bind(int i, std::optional<std::uint32_t> value) {
        check(value ? sqlite3_bind_int64(stmt_, i, *value) : sqlite3_bind_null(stmt_, i));
    }
    void bindNull(int i) { check(sqlite3_bind_null(stmt_, i)); }
    // An object of the program for the statement's functions, which only they can take back
    // (sqlite3_value_pointer with the same type); it must outlive the statement's run.
    void bindPointer(int i, const void* object, const char* type) {
        check(sqlite3_bind_pointer(stmt_, i, const_cast<void*>(object), type, nullptr));
    }
    void bindBlob(int i, const std::string& bytes) {
        check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    // True while there is a row.
    bool step() {
        const int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        throw CatalogError(describeSqliteError(db_, code));
    }
    void run() {
        while (step()) {}
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bool isNull(int c) { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    bool isInteger(int c) { return sqlite3_column_type(stmt_, c) == SQLITE_INTEGER; }
    std::optional<std::int64_t> optionalInteger(int c) {
        if (isNull(c)) return std::nullopt;
        return integer(c);
    }
    std::int64_t integer(int c) { return sqlite3_column_int64(stmt_, c); }
    std::string text(int c) {
        std::string value;
        text(c, value);
        return value;
    }
    // Into a string kept from row to row, which keeps its room.
    void text(int c, std::string& value) { value.assign(view(c)); }
    // The text as SQLite holds it, until the next step.
    std::string_view view(int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string_view();
    }
    std::string blob(int c) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string();
    }
    std::optional<std::uint32_t> serial(int c) {
        if (isNull(c)) return std::nullopt;
        return static_cast<std::uint32_t>(integer(c));
    }

private:
    void check(int code) {
        if (code != SQLITE_OK) throw CatalogError(describeSqliteError(db_, code));
    }
    sqlite3* db_;
    struct KnownName {
        const char* at;
        std::string name;
        int position;
    };
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<KnownName> names_;
};

// The connection's statements, prepared at first use and kept by the address of their text: each
// statement is one constant, and the same text at two addresses is prepared twice.
struct CatalogStatements {
    explicit CatalogStatements(sqlite3* db_) : db(db_) {}
    sqlite3* db;
    std::map<const char*, std::unique_ptr<Statement>> prepared;

    // The statement ready for new bindings; reset again when the use ends, so that no read
    // transaction stays open behind a half-read result.
    class Use {
    public:
        explicit Use(Statement& statement) : s(statement) { s.reset(); }
        ~Use() { s.reset(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Statement* operator->() { return &s; }
        Statement& operator*() { return s; }

    private:
        Statement& s;
    };
    Use operator()(const char* sql) {
        std::unique_ptr<Statement>& statement = prepared[sql];
        if (!statement) statement = std::make_unique<Statement>(db, sql);
        return Use(*statement);
    }
};

// A transaction, rolled back unless committed. BEGIN IMMEDIATE takes the write lock at once, so
// that a second writer waits in the busy handler instead of failing when it would turn its read
// into a write.
class Transaction {
public:
    Transaction(CatalogStatements& run, const char* begin) : run_(run) { run_(begin)->run(); }
    ~Transaction() {
        if (!open_) return;
        try {
            run_(kRollback)->run();
        } catch (const CatalogError&) {
            // SQLite has already rolled back a transaction it could not keep.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        run_(kCommit)->run();
        open_ = false;
    }

private:
    CatalogStatements& run_;
    bool open_ = true;
};

class WriteTransaction : public Transaction {
public:
    explicit WriteTransaction(CatalogStatements& run) : Transaction(run, kBegin) {}
};

}  // namespace qm
