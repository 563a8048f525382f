// The searches of the catalog: entries by a DOS pattern and a comment text, newest disk first,
// through the name index, in one pass over the entries or shared out among helper threads; and
// the disk comments of the last prints.

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "collection/catalog_connection.h"
#include "collection/collection_database.h"
#include "collection/dos_wildcard.h"
#include "collection/entry_columns.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

// A search shared among threads waits this long for the write lock, else searches alone.
constexpr int kShareLockWait_ms = 100;

const char* const kFirstRead = "SELECT 1 FROM disk LIMIT 1";
// A search, and each helper of a shared one, reads most pages once: in a small cache they take
// each other's room, where the connection's 64 MB for batches would take new memory for each page
// read, and the helpers do not all wait for SQLite's allocator to fill a cache of their own.
const char* const kSearchCache = "PRAGMA cache_size = -256";
const char* const kCacheSize = "PRAGMA cache_size";

// The searches for entries: their columns, then the filters, a name pattern (?1) and a comment
// text (?2, empty for any). Matches are listed newest disk first (read_order DESC; it is unique,
// and id DESC makes the order whole for the planner), each disk's entries in catalog order. A
// pattern of names is matched against the short and the long name, one of paths against the
// path in 8.3 and in long names (EntryPattern).
#define QM_ENTRY_COLUMNS                                                               \
    "SELECT e.disk_id, e.name, e.size_text, e.size_bytes, e.date, e.comment, e.path, " \
    "e.long_name, e.attributes"
#define QM_COMMENT_FILTER "(?2 = '' OR instr(lower(e.comment), lower(?2)))"
// A pattern of paths, as text: entry_match compiles it at the first row.
#define QM_PATH_FILTERS \
    "entry_match(?1, e.name, e.long_name, e.path, e.long_path) AND " QM_COMMENT_FILTER
// A pattern of names, as the search's NameSearch: the short name, whose column comes early in
// the row, and the long names found before through their index (kLongNameMatches), by the
// entries' keys where there are any. The columns at the row's end are read for the matches alone.
#define QM_NAME_FILTERS "name_match(?1, e.name) AND " QM_COMMENT_FILTER
#define QM_LONG_NAME_FILTERS "name_match(?1, e.name, e.disk_id, e.position) AND " QM_COMMENT_FILTER
// The statements of a pass over all entries, with the filters of one kind of pattern.
struct PassStatements {
    // Every entry, in reverse order of the key: one pass over the table with nothing compared
    // but the pattern. A disk's matches come last one first; the disks come by id, which is the
    // order of their reads except for the disks read again since (ofDisk finds those).
    const char* byKey;
    // A stretch of that pass: the entries of the disks from ?3 up to ?4.
    const char* byKeyBetween;
    const char* ofDisk;
    // Where many disks were read again out of order: the disks newest first through their
    // index, each disk's entries through the key (a comparison with the disk's id for every
    // entry).
    const char* byDisk;
};
#define QM_PASS_STATEMENTS(FILTERS)                                                           \
    {                                                                                         \
        QM_ENTRY_COLUMNS " FROM entry_stored AS e WHERE " FILTERS                             \
                         " ORDER BY e.disk_id DESC, e.position DESC",                         \
            QM_ENTRY_COLUMNS                                                                  \
            " FROM entry_stored AS e WHERE e.disk_id BETWEEN ?3 AND ?4 AND " FILTERS          \
            " ORDER BY e.disk_id DESC, e.position DESC",                                      \
            QM_ENTRY_COLUMNS " FROM entry_stored AS e WHERE e.disk_id = ?3 AND " FILTERS      \
                             " ORDER BY e.position",                                          \
            QM_ENTRY_COLUMNS                                                                  \
            " FROM disk AS d CROSS JOIN entry_stored AS e ON e.disk_id = d.id WHERE " FILTERS \
            " ORDER BY d.read_order DESC, d.id DESC, e.position"                              \
    }
const PassStatements kPathPass = QM_PASS_STATEMENTS(QM_PATH_FILTERS);
const PassStatements kNamePass = QM_PASS_STATEMENTS(QM_NAME_FILTERS);
const PassStatements kLongNamePass = QM_PASS_STATEMENTS(QM_LONG_NAME_FILTERS);
// The entries whose long name matches a pattern of names, through the partial index of the long
// names alone (entry_by_long_name: long_name, disk_id, position), for kLongNamePass.
const char* const kLongNameMatches =
    "SELECT disk_id, position FROM entry_stored WHERE long_name <> '' AND name_match(?1, "
    "long_name)";
// Where a pattern of names starts with letters: the index of names finds the few entries whose
// short or long name starts with them (?3, a prefix query of their digits), sorted then, with
// their disks' columns from the tenth on.
#define QM_DISK_COLUMNS ", d.id, d.volume_label, d.volume_serial, d.source, d.read_date "
const char* const kFindEntriesInRange = QM_ENTRY_COLUMNS QM_DISK_COLUMNS
    "FROM entry_name AS n CROSS JOIN entry_stored AS e ON e.disk_id = n.rowid >> 32 AND "
    "e.position = n.rowid & 4294967295 JOIN disk AS d ON d.id = e.disk_id "
    "WHERE n.entry_name MATCH ?3 AND " QM_PATH_FILTERS
    " ORDER BY d.read_order DESC, d.id DESC, e.position";
// The same in a catalog of an older schema, only read here: the names' B-tree indexes find those
// in their range (?3, ?4).
const char* const kFindEntriesInNameRange = QM_ENTRY_COLUMNS QM_DISK_COLUMNS
    "FROM entry_stored AS e JOIN disk AS d ON d.id = e.disk_id "
    "WHERE ((e.name >= ?3 AND e.name < ?4) OR "
    "(e.long_name <> '' AND e.long_name >= ?3 AND e.long_name < ?4)) AND " QM_PATH_FILTERS
    " ORDER BY d.read_order DESC, d.id DESC, e.position";
#undef QM_PASS_STATEMENTS
#undef QM_LONG_NAME_FILTERS
#undef QM_NAME_FILTERS
#undef QM_PATH_FILTERS
#undef QM_COMMENT_FILTER
#undef QM_DISK_COLUMNS
#undef QM_ENTRY_COLUMNS
// The disks of a search as the table has them, with their order of reads (sorted in the program:
// quicker than through the index, a row at a time).
const char* const kDisksOfSearch =
    "SELECT id, volume_label, volume_serial, source, read_date, read_order FROM disk";
const char* const kFindDiskComments =
    "SELECT id, volume_label, volume_serial, source, print_date, comment_1, comment_2, comment_3, "
    "comment_4, comment_5 FROM disk WHERE print_date IS NOT NULL AND ("
    "instr(lower(comment_1), lower(?1)) OR instr(lower(comment_2), lower(?1)) OR "
    "instr(lower(comment_3), lower(?1)) OR instr(lower(comment_4), lower(?1)) OR "
    "instr(lower(comment_5), lower(?1))) ORDER BY read_order DESC";

// The least text above every text that starts with prefix, compared as the name column does
// (letters folded): prefix with its last byte raised by one. UTF-8 never holds byte FFh.
std::string pastPrefix(std::string_view prefix) {
    std::string bound;
    for (char c : prefix) bound += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
    return bound;
}

// The prefix query of the index of names for the entries whose names start with prefix, in the
// tokens' digits: "726561"* for REA, rea and Rea.
std::string namePrefixQuery(std::string_view prefix) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string query = "\"";
    for (char c : prefix) {
        const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        query += kDigits[byte >> 4];
        query += kDigits[byte & 15];
    }
    return query + "\"*";
}

std::size_t firstUpperByte(std::string_view text) {
    const auto upper = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(upper - text.begin());
}

bool containsWithoutCase(const std::string& text, const std::string& part) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// The disks, newest first, that the pass in reverse order of the key finds in their turn: the
// longest run of them with falling ids. The others were read again after disks of higher ids.
std::vector<bool> inKeyOrder(const std::vector<std::int64_t>& ids) {
    // Patience sorting: ends[k] is the disk that ends the falling run of k + 1 disks with the
    // highest last id, before[i] the disk before disk i in its run.
    std::vector<std::size_t> ends;
    std::vector<std::size_t> before(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto place = std::partition_point(ends.begin(), ends.end(),
                                                [&](std::size_t e) { return ids[e] > ids[i]; });
        before[i] = place == ends.begin() ? ids.size() : *(place - 1);
        if (place == ends.end()) {
            ends.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> found(ids.size(), false);
    for (std::size_t i = ends.empty() ? ids.size() : ends.back(); i != ids.size(); i = before[i])
        found[i] = true;
    return found;
}

// The texts of a found entry that the program makes of its stored columns (entry_columns.h),
// kept from row to row.
struct ShownTexts {
    std::string sizeText, date, path, attributes;
};

// A found entry's own columns, as the searches for entries list them first.
MatchView entryColumns(Statement& row, const MatchDisk& disk, ShownTexts& shown) {
    const std::int64_t sizeBytes = row.integer(3);
    const std::string_view name = row.view(1);
    const int bits = readShownAttributes(row, 8, shown.attributes);
    readShownSizeText(row, 2, sizeBytes, bits, shown.sizeText);
    readShownDate(row, 4, shown.date);
    readShownPath(row, 6, name, shown.path);
    return {&disk,      name,        shown.sizeText, sizeBytes,
            shown.date, row.view(5), shown.path,     row.view(7)};
}

void readDiskColumns(Statement& row, int first, MatchDisk& disk) {
    disk.id = row.integer(first);
    row.text(first + 1, disk.volumeName);
    disk.volumeSerial = row.serial(first + 2);
    row.text(first + 3, disk.source);
    row.text(first + 4, disk.readDate);
}

using Found = std::function<void(const MatchView&)>;

// The matches of the range query, sorted by it.
std::size_t listInRange(Statement& rows, const Found& found) {
    std::size_t count = 0;
    MatchDisk disk;
    ShownTexts shown;
    while (rows.step()) {
        if (count == 0 || rows.integer(0) != disk.id) readDiskColumns(rows, 9, disk);
        found(entryColumns(rows, disk, shown));
        ++count;
    }
    return count;
}

// Matches kept past the statement that found them: their texts one after another in one string.
class KeptMatches {
    static constexpr int kTexts = 6;

public:
    void keep(const MatchView& m) {
        Kept& k = kept_.emplace_back();
        k.disk = m.disk;
        k.at = texts_.size();
        k.sizeBytes = m.sizeBytes;
        const std::string_view texts[] = {m.name,    m.sizeText, m.date,
                                          m.comment, m.path,     m.longName};
        for (int t = 0; t < kTexts; ++t) {
            texts_.append(texts[t]);
            k.lengths[t] = texts[t].size();
        }
    }
    std::size_t size() const { return kept_.size(); }
    // The matches from the first-th on in the other order (their texts stay where they are).
    void turnRoundFrom(std::size_t first) {
        std::reverse(kept_.begin() + static_cast<std::ptrdiff_t>(first), kept_.end());
    }
    // Hands them over in the order they are kept and forgets them; the room stays for more.
    std::size_t handOver(const Found& found) {
        const std::size_t count = kept_.size();
        for (const Kept& k : kept_) found(view(k));
        kept_.clear();
        texts_.clear();
        return count;
    }
    void swap(KeptMatches& other) noexcept {
        kept_.swap(other.kept_);
        texts_.swap(other.texts_);
    }

private:
    struct Kept {
        const MatchDisk* disk;
        std::size_t at;  // in texts_: name, size, date, comment, path and long name
        std::size_t lengths[kTexts];
        std::int64_t sizeBytes;
    };
    MatchView view(const Kept& k) const {
        std::string_view texts[kTexts];
        std::size_t at = k.at;
        for (int t = 0; t < kTexts; ++t) {
            texts[t] = std::string_view(texts_).substr(at, k.lengths[t]);
            at += k.lengths[t];
        }
        return {k.disk, texts[0], texts[1], k.sizeBytes, texts[2], texts[3], texts[4], texts[5]};
    }
    std::vector<Kept> kept_;
    std::string texts_;
};

// What a search asks of the entries, ?1 and ?2: the pattern (a pattern of names as its
// NameSearch, else as text) and the comment text.
struct EntryFilters {
    const std::string& pattern;
    NameSearch* names;  // null for a pattern of paths
    const std::string& commentText;
    const PassStatements& pass() const {
        if (names == nullptr) return kPathPass;
        return names->longNameMatches.empty() ? kNamePass : kLongNamePass;
    }
    void bindTo(Statement& rows) const {
        if (names != nullptr) {
            rows.bindPointer(1, names, kNameSearchType);
        } else {
            rows.bind(1, pattern);
        }
        rows.bind(2, commentText);
    }
    // The long names that match, read in the state of the file the pass will read, before it.
    void findLongNames(CatalogStatements& run) const {
        if (names == nullptr) return;
        names->longNameMatches.clear();
        auto rows = run(kLongNameMatches);
        rows->bindPointer(1, names, kNameSearchType);
        while (rows->step())
            names->longNameMatches.emplace_back(rows->integer(0), rows->integer(1));
        std::sort(names->longNameMatches.begin(), names->longNameMatches.end());
    }
};

// A search over all entries: the disks newest first, and which of them the pass in reverse
// order of the key finds in their turn.
struct SearchPlan {
    std::vector<MatchDisk> disks;
    std::vector<bool> inOrder;
    std::size_t readAgain = 0;  // the disks not in their turn
};

SearchPlan planSearch(CatalogStatements& run) {
    SearchPlan plan;
    std::vector<std::pair<std::int64_t, std::size_t>> newestFirst;  // read_order, in the table
    std::vector<MatchDisk> disks;
    {
        auto rows = run(kDisksOfSearch);
        while (rows->step()) {
            readDiskColumns(*rows, 0, disks.emplace_back());
            newestFirst.emplace_back(rows->integer(5), newestFirst.size());
        }
    }
    // The table holds the disks by id: of two disks with the same read_order, the higher id first.
    std::sort(newestFirst.begin(), newestFirst.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : disks[a.second].id > disks[b.second].id;
    });
    plan.disks.reserve(disks.size());
    for (const auto& [readOrder, k] : newestFirst) plan.disks.push_back(std::move(disks[k]));
    std::vector<std::int64_t> ids;
    ids.reserve(plan.disks.size());
    for (const MatchDisk& d : plan.disks) ids.push_back(d.id);
    plan.inOrder = inKeyOrder(ids);
    plan.readAgain =
        static_cast<std::size_t>(std::count(plan.inOrder.begin(), plan.inOrder.end(), false));
    return plan;
}

// With many disks read again out of order, a query for each of them would cost more than
// comparing every entry with its disk.
bool manyReadAgain(const SearchPlan& plan) {
    constexpr std::size_t kFewReadAgain = 64;
    return plan.readAgain > kFewReadAgain && plan.readAgain > plan.disks.size() / 8;
}

// The disks newest first, each disk's entries compared with it on the way.
std::size_t listDiskByDisk(CatalogStatements& run, const SearchPlan& plan,
                           const EntryFilters& filters, const Found& found) {
    std::unordered_map<std::int64_t, const MatchDisk*> byId;
    for (const MatchDisk& d : plan.disks) byId.emplace(d.id, &d);
    auto rows = run(filters.pass().byDisk);
    filters.bindTo(*rows);
    std::size_t count = 0;
    const MatchDisk* disk = nullptr;
    ShownTexts shown;
    for (; rows->step(); ++count) {
        if (disk == nullptr || rows->integer(0) != disk->id) disk = byId.at(rows->integer(0));
        found(entryColumns(*rows, *disk, shown));
    }
    return count;
}

// The disks first to last of the plan (a stretch of it) in one pass over the table in reverse
// order of the key, each disk's matches turned round; a disk not in its turn there has a query
// of its own. The pass goes over the whole table, or, for a stretch, from the highest to the
// lowest id of the stretch's disks in their turn (a comparison for every entry). The matches are
// kept, and handed over to found disk by disk where there is one.
std::size_t listInOnePass(CatalogStatements& run, const SearchPlan& plan, std::size_t first,
                          std::size_t last, bool stretch, const EntryFilters& filters,
                          KeptMatches& kept, const Found* found) {
    std::optional<std::int64_t> highest, lowest;
    for (std::size_t k = first; k < last; ++k) {
        if (!plan.inOrder[k]) continue;
        if (!highest) highest = plan.disks[k].id;
        lowest = plan.disks[k].id;
    }
    auto pass = run(stretch ? filters.pass().byKeyBetween : filters.pass().byKey);
    filters.bindTo(*pass);
    if (stretch) {
        pass->bind(3, lowest.value_or(0));
        pass->bind(4, highest.value_or(-1));
    }
    // The disk of the match the pass stands on, not yet listed; none past the last one.
    std::optional<std::int64_t> pending;
    auto advance = [&] { pending = pass->step() ? std::optional(pass->integer(0)) : std::nullopt; };
    if (highest) advance();
    ShownTexts shown;
    std::size_t count = 0;
    for (std::size_t k = first; k < last; ++k) {
        const MatchDisk& disk = plan.disks[k];
        const std::size_t before = kept.size();
        if (!plan.inOrder[k]) {
            auto rows = run(filters.pass().ofDisk);
            filters.bindTo(*rows);
            rows->bind(3, disk.id);
            while (rows->step()) kept.keep(entryColumns(*rows, disk, shown));
        } else {
            // Matches of higher ids are of disks read again, listed in their own turn.
            while (pending && *pending > disk.id) advance();
            for (; pending == disk.id; advance()) kept.keep(entryColumns(*pass, disk, shown));
            kept.turnRoundFrom(before);
        }
        count += kept.size() - before;
        if (found != nullptr) kept.handOver(*found);
    }
    return count;
}

// A helper's connection to the catalog, in a read transaction of its own from its start.
class HelperConnection {
public:
    explicit HelperConnection(const std::string& path)
        : db_(openConnection(path, Opening::existing)) {
        statements_ = std::make_unique<CatalogStatements>(db_.get());
        (*statements_)(kSearchCache)->run();
        (*statements_)(kBeginRead)->run();
        (*statements_)(kFirstRead)->run();
    }
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;
    CatalogStatements& statements() { return *statements_; }

private:
    SqliteHandle db_;  // its closing ends the read transaction
    std::unique_ptr<CatalogStatements> statements_;
};

// The pass shared out among helper threads, each with a connection of its own: the plan's disks
// in stretches, each listed by one helper and kept until the listing gets to it; helpers run
// ahead by two stretches each at most, so that a search of many matches keeps a part of them.
class SharedPass {
public:
    SharedPass(const SearchPlan& plan, const EntryFilters& filters, unsigned helpers)
        : plan_(plan), filters_(filters) {
        const std::size_t stretches = std::min(std::size_t{helpers} * 8, plan.disks.size());
        for (std::size_t s = 0; s < stretches; ++s)
            stretches_.push_back({plan.disks.size() * s / stretches,
                                  plan.disks.size() * (s + 1) / stretches,
                                  {},
                                  nullptr,
                                  false});
        lookAhead_ = std::size_t{helpers} * 2;
    }
    ~SharedPass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    SharedPass(const SharedPass&) = delete;
    SharedPass& operator=(const SharedPass&) = delete;

    // Starts the helpers (the object is whole by then, so that its end waits for them even
    // when a thread cannot be made) and waits until every one has its read transaction, or one
    // could not have one: true when all have (they read the state the file had then).
    bool start(const std::string& path, unsigned helpers) {
        for (unsigned h = 0; h < helpers; ++h) threads_.emplace_back([this, path] { help(path); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_ + failedToStart_ == threads_.size(); });
        return failedToStart_ == 0;
    }

    std::size_t list(const Found& found) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return longNamesRead_; });
        }
        if (longNamesFailure_) std::rethrow_exception(longNamesFailure_);
        std::size_t count = 0;
        for (std::size_t s = 0; s < stretches_.size(); ++s) {
            Stretch& stretch = stretches_[s];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stretch.done; });
            }
            if (stretch.failure) std::rethrow_exception(stretch.failure);
            count += stretch.matches.handOver(found);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The room of these matches for a stretch no helper has begun (helpers stay
                // lookAhead_ stretches ahead of the listing at most): memory taken once.
                if (s + lookAhead_ < stretches_.size())
                    stretches_[s + lookAhead_].matches.swap(stretch.matches);
                listed_ = s + 1;
            }
            changed_.notify_all();
        }
        return count;
    }

private:
    // Each on cache lines of its own: the helpers write their stretches' matches side by side.
    struct alignas(64) Stretch {
        std::size_t first, last;  // in the plan's disks
        KeptMatches matches;
        std::exception_ptr failure;
        bool done;
    };

    // The first helper reads the long names that match, in the state of the file all read,
    // after the write lock is let go; the passes begin once it has.
    void readLongNames(HelperConnection& connection, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            filters_.findLongNames(connection.statements());
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        longNamesFailure_ = failure;
        longNamesRead_ = true;
        changed_.notify_all();
    }

    void help(const std::string& path) {
        std::unique_ptr<HelperConnection> connection;
        try {
            connection = std::make_unique<HelperConnection>(path);
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++failedToStart_;
            changed_.notify_all();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        const bool readsLongNames = started_++ == 0;
        changed_.notify_all();
        if (readsLongNames) readLongNames(*connection, lock);
        changed_.wait(lock, [&] { return stop_ || longNamesRead_; });
        if (stop_ || longNamesFailure_) return;
        // The search of this thread's own, in its own memory: the compiled pattern is read for
        // every entry, and a cache line shared with what another thread writes would be handed
        // from core to core at each of those reads.
        lock.unlock();
        std::optional<NameSearch> names;
        if (filters_.names != nullptr) names.emplace(*filters_.names);
        const EntryFilters filters{filters_.pattern, names ? &*names : nullptr,
                                   filters_.commentText};
        lock.lock();
        for (;;) {
            changed_.wait(lock, [&] {
                return stop_ || next_ == stretches_.size() || next_ < listed_ + lookAhead_;
            });
            if (stop_ || next_ == stretches_.size()) return;
            Stretch& stretch = stretches_[next_++];
            lock.unlock();
            try {
                listInOnePass(connection->statements(), plan_, stretch.first, stretch.last, true,
                              filters, stretch.matches, nullptr);
            } catch (...) {
                stretch.failure = std::current_exception();
            }
            lock.lock();
            stretch.done = true;
            changed_.notify_all();
        }
    }

    const SearchPlan& plan_;
    const EntryFilters& filters_;
    std::vector<Stretch> stretches_;
    std::size_t lookAhead_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // the next stretch for a helper
    std::size_t listed_ = 0;  // the stretches handed over
    std::size_t started_ = 0, failedToStart_ = 0;
    bool longNamesRead_ = false;
    std::exception_ptr longNamesFailure_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The connection's page cache of a search, as it was again at its end.
class SearchCache {
public:
    explicit SearchCache(CatalogStatements& run) : run_(run) {
        auto size = run(kCacheSize);
        was_ = size->step() ? size->integer(0) : 0;
        run(kSearchCache)->run();
    }
    ~SearchCache() {
        try {
            Statement(run_.db, ("PRAGMA cache_size = " + std::to_string(was_)).c_str()).run();
        } catch (const CatalogError&) {
            // The cache stays small: slower, never wrong.
        }
    }
    SearchCache(const SearchCache&) = delete;
    SearchCache& operator=(const SearchCache&) = delete;

private:
    CatalogStatements& run_;
    std::int64_t was_ = 0;
};

// The matches among all entries, newest disk first, in this thread.
std::size_t listNewestFirst(CatalogStatements& run, const EntryFilters& filters,
                            const Found& found) {
    Transaction snapshot(run, kBeginRead);
    const SearchPlan plan = planSearch(run);
    filters.findLongNames(run);
    if (manyReadAgain(plan)) return listDiskByDisk(run, plan, filters, found);
    KeptMatches ofDisk;
    return listInOnePass(run, plan, 0, plan.disks.size(), false, filters, ofDisk, &found);
}

// The same with helper threads: this connection takes the write lock while the helpers begin
// their read transactions, so that no program commits between them and all read one state of
// the file; writers wait for those few milliseconds only, and a search does not wait long for
// a writer either. Nothing is listed (nullopt) where the lock, a thread or a helper's connection
// cannot be had, or where the catalog is too small to share out.
std::optional<std::size_t> listShared(sqlite3* db, CatalogStatements& run, const std::string& path,
                                      const CollectionDatabase::SearchSharing& sharing,
                                      const EntryFilters& filters, const Found& found) {
    std::optional<Transaction> lock;
    sqlite3_busy_timeout(db, kShareLockWait_ms);
    try {
        lock.emplace(run, kBegin);
    } catch (const CatalogError&) {
        // A catalog this user may only read, or a writer in the middle of a transaction.
    }
    sqlite3_busy_timeout(db, kBusyTimeout_ms);
    if (!lock) return std::nullopt;
    const SearchPlan plan = planSearch(run);
    if (plan.disks.size() < sharing.sharedFromDisks || manyReadAgain(plan)) return std::nullopt;
    SharedPass pass(plan, filters, sharing.helpers);
    try {
        if (!pass.start(path, sharing.helpers)) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had
    }
    lock.reset();
    return pass.list(found);
}

}  // namespace

std::size_t CollectionDatabase::findEntries(const std::string& pattern,
                                            const std::string& commentText,
                                            const std::function<void(const MatchView&)>& found) {
    CatalogStatements& run = *statements_;
    try {
        const SearchCache cache(run);
        // The index of names folds A to Z alone: its prefix ends before a letter above 127.
        std::string_view prefix =
            isPathPattern(pattern) ? std::string_view() : literalPrefix(pattern);
        prefix = prefix.substr(0, std::min(prefix.size(), firstUpperByte(prefix)));
        const std::string namePattern = pattern.empty() ? std::string("*") : pattern;
        if (!prefix.empty()) {
            Transaction snapshot(run, kBeginRead);
            auto rows = run(nameIndex_ ? kFindEntriesInRange : kFindEntriesInNameRange);
            EntryFilters{namePattern, nullptr, commentText}.bindTo(*rows);
            if (nameIndex_) {
                rows->bind(3, namePrefixQuery(prefix));
            } else {
                rows->bind(3, std::string(prefix));
                rows->bind(4, pastPrefix(prefix));
            }
            return listInRange(*rows, found);
        }
        std::optional<NameSearch> names;
        if (!isPathPattern(namePattern)) names.emplace(namePattern);
        const EntryFilters filters{namePattern, names ? &*names : nullptr, commentText};
        if (search_.helpers > 1) {
            if (const auto count = listShared(db_.get(), run, path_, search_, filters, found))
                return *count;
        }
        return listNewestFirst(run, filters, found);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

std::vector<EntryMatch> CollectionDatabase::findEntries(const std::string& pattern,
                                                        const std::string& commentText) {
    std::vector<EntryMatch> matches;
    findEntries(pattern, commentText, [&](const MatchView& e) {
        const MatchDisk& d = *e.disk;
        matches.push_back({d.id, d.volumeName, d.volumeSerial, d.source, d.readDate,
                           std::string(e.name), std::string(e.sizeText), e.sizeBytes,
                           std::string(e.date), std::string(e.comment), std::string(e.path),
                           std::string(e.longName)});
    });
    return matches;
}

std::vector<DiskCommentMatch> CollectionDatabase::findDiskComments(const std::string& text) {
    CatalogStatements& run = *statements_;
    std::vector<DiskCommentMatch> matches;
    try {
        auto rows = run(kFindDiskComments);
        rows->bind(1, text);
        while (rows->step()) {
            for (int line = 1; line <= 5; ++line) {
                const std::string comment = rows->text(4 + line);
                if (!containsWithoutCase(comment, text)) continue;
                DiskCommentMatch m;
                m.diskId = rows->integer(0);
                m.volumeName = rows->text(1);
                m.volumeSerial = rows->serial(2);
                m.source = rows->text(3);
                m.printDate = rows->text(4);
                m.line = line;
                m.text = comment;
                matches.push_back(std::move(m));
            }
        }
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
    return matches;
}

}  // namespace qm
