// The records of the catalog: a disk's Read (its row and entries), its Print (what went on its
// labels), and the disks as the catalog knows them.

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/fingerprint.h"
#include "collection/collection_database.h"
#include "collection/entry_columns.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

// The serial number and the label must both agree, so a disk that was given a new label counts as
// a new disk. Where several rows fit, the one read last is taken.
const char* const kDiskBySerial =
    "SELECT id FROM disk WHERE volume_serial = ?1 AND volume_label = ?2 "
    "ORDER BY read_order DESC LIMIT 1";
// Only rows without a serial number are looked at, so a disk that has none is not taken for one
// that has.
const char* const kDiskByContents =
    "SELECT id FROM disk WHERE volume_serial IS NULL AND volume_label = ?1 AND contents_key = ?2 "
    "ORDER BY read_order DESC LIMIT 1";
// The statements of many values name them: a value bound to a name the statement lacks is an
// error, where a position would put it in the wrong column without a word.
const char* const kInsertDisk =
    "INSERT INTO disk (source, volume_label, volume_serial, contents_key, total_bytes, "
    "free_bytes, read_date, read_at, first_read_at, read_order) VALUES (:source, :volume_label, "
    ":volume_serial, :contents_key, :total_bytes, :free_bytes, :read_date, :read_at, :read_at, "
    "(SELECT coalesce(max(read_order), 0) + 1 FROM disk))";
// The serial number is not set: knownDisk found the row by the same number, or by both having
// none. first_read_at and the columns of the last print keep their values. The row itself is in
// the table, so max(read_order) is not null here, while the insert needs coalesce for an empty
// table.
const char* const kUpdateDisk =
    "UPDATE disk SET source = :source, volume_label = :volume_label, contents_key = "
    ":contents_key, total_bytes = :total_bytes, free_bytes = :free_bytes, read_date = :read_date, "
    "read_at = :read_at, times_read = times_read + 1, "
    "read_order = (SELECT max(read_order) + 1 FROM disk) WHERE id = :id";
const char* const kUpdateTree =
    "UPDATE disk SET tree = :tree, unreadable_files = :unreadable WHERE id = :disk";
const char* const kDeleteDamage = "DELETE FROM damage WHERE disk_id = :disk";
const char* const kInsertDamage =
    "INSERT INTO damage (disk_id, position, path, kind, what) "
    "VALUES (:disk, :position, :path, :kind, :what)";
const char* const kSelectDamage =
    "SELECT path, kind, what FROM damage WHERE disk_id = :disk ORDER BY position";
// insertEntryRows numbers from 1 again, so old rows left behind would share their positions with
// the new ones.
const char* const kDeleteEntries = "DELETE FROM entry_stored WHERE disk_id = ?1";
// The entries compact (entry_columns.h), as the view entry gives them back.
const char* const kInsertEntry =
    "INSERT INTO entry_stored (disk_id, position, name, size_text, size_bytes, date, time, "
    "attributes, comment, excluded, past_rows, path, long_name, long_path, folder, sha256, "
    "unreadable_from) "
    "VALUES (:disk_id, :position, :name, :size_text, :size_bytes, :date, :time, :attributes, "
    ":comment, :excluded, :past_rows, :path, :long_name, :long_path, :folder, :sha256, "
    ":unreadable_from)";
// A disk's names into the index of names, in one statement: FTS5 writes the names it holds into
// a segment of their own at every statement of the transaction (a trigger on each entry's insert
// made a batch three times slower). The tokens and the rowid as the schema's triggers make them.
const char* const kIndexNames =
    "INSERT INTO entry_name (rowid, names) SELECT disk_id * 4294967296 + position, "
    "hex(lower(name)) || ' ' || hex(lower(long_name)) FROM entry_stored WHERE disk_id = ?1";
// storedDisk reads these columns by their numbers, 0 to 22; a new one belongs at the end, or the
// numbers there must move with it.
const char* const kSelectDisk =
    "SELECT id, source, volume_label, volume_serial, total_bytes, free_bytes, read_date, read_at, "
    "first_read_at, times_read, print_date, printed_at, comment_1, comment_2, comment_3, "
    "comment_4, comment_5, label_format, label_size, copies, "
    "(SELECT count(*) FROM entry_stored AS e WHERE e.disk_id = disk.id), tree, unreadable_files "
    "FROM disk WHERE id = ?1";
const char* const kDisksFirstRead = "SELECT id FROM disk ORDER BY id";
// Every Read gives its disk the highest read_order, so a disk read again moves to the top while
// its id stays.
const char* const kDisksNewestFirst = "SELECT id FROM disk ORDER BY read_order DESC";
// Read straight from the table, so dates, times, attributes, size texts and paths come in their
// compact form, and readEntriesOf turns them back. It takes the columns by number, 0 to 14.
const char* const kSelectEntries =
    "SELECT name, size_text, size_bytes, date, time, attributes, comment, excluded, past_rows, "
    "path, long_name, long_path, folder, sha256, unreadable_from "
    "FROM entry_stored WHERE disk_id = ?1 ORDER BY position";
// Entries past the rows are on no label, so a printed name must not find them.
const char* const kEntryPositions =
    "SELECT position, name FROM entry_stored WHERE disk_id = ?1 AND NOT past_rows";
const char* const kUpdatePrint =
    "UPDATE disk SET print_date = :print_date, printed_at = :printed_at, comment_1 = :comment_1, "
    "comment_2 = :comment_2, comment_3 = :comment_3, comment_4 = :comment_4, comment_5 = "
    ":comment_5, label_format = :label_format, label_size = :label_size, copies = :copies "
    "WHERE id = :id";
// Every row is left off the labels unless it was printed; the entries past the rows are on none.
const char* const kExcludeEntries =
    "UPDATE entry_stored SET comment = '', excluded = NOT past_rows WHERE disk_id = ?1";
const char* const kPrintedEntry =
    "UPDATE entry_stored SET comment = ?1, excluded = 0 WHERE disk_id = ?2 AND position = ?3";
const char* const kReplaceLabelSet =
    "INSERT OR REPLACE INTO label_set (disk_id, bytes) VALUES (?1, ?2)";
const char* const kDeleteLabelSet = "DELETE FROM label_set WHERE disk_id = ?1";
const char* const kSelectLabelSet = "SELECT bytes FROM label_set WHERE disk_id = ?1";

// A fingerprint of the catalog's rows: tells two disks without a serial number and with the same
// label apart. The entries past the rows are left out, as they were when the catalog kept the rows
// alone: a disk recorded then is known again.
std::string contentsKeyOf(const CollectionDisk& disk) {
    Fingerprint hash;
    // The byte after each value keeps neighbours apart: without it the name A1 with size 2 and the
    // name A with size 12 would both add A12.
    auto add = [&](const std::string& text) {
        hash.add(text);
        hash.addByte(0x1F);
    };
    for (const CollectionEntry& e : disk.entries) {
        // The loop ends here and does not skip, so the rows of the root directory must come first
        // in the list; what follows the first other entry does not count. Long names, comments and
        // fingerprints are not in the key either, so a change in them alone does not make another
        // disk.
        if (e.pastRows || inFolder(e)) break;
        add(e.name);
        add(std::to_string(e.sizeBytes));
        add(e.date);
        add(e.time);
        add(e.attributes);
    }
    // Sixteen hex digits and the closing zero. The leading zeros give every key the same length: a
    // value of 255 ends in 00ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

// A known disk read again: its row brought up to date, its old entries gone.
void updateDiskRow(CatalogStatements& run, std::int64_t diskId, const CollectionDisk& disk,
                   const std::string& contentsKey, const std::string& readAt) {
    auto update = run(kUpdateDisk);
    update->bind(":source", disk.source);
    update->bind(":volume_label", disk.volumeName);
    update->bind(":contents_key", contentsKey);
    update->bind(":total_bytes", std::int64_t{disk.totalBytes});
    update->bind(":free_bytes", std::int64_t{disk.freeBytes});
    update->bind(":read_date", disk.readDate);
    update->bind(":read_at", readAt);
    update->bind(":id", diskId);
    update->run();
    // writeRead has already taken the old entries into its outcome. Deleted before that, their
    // comments and exclusions would be lost.
    auto clear = run(kDeleteEntries);
    clear->bind(1, diskId);
    clear->run();
}

// A disk seen for the first time; its new row's id.
std::int64_t insertDiskRow(CatalogStatements& run, sqlite3* db, const CollectionDisk& disk,
                           const std::string& contentsKey, const std::string& readAt) {
    auto insert = run(kInsertDisk);
    insert->bind(":source", disk.source);
    insert->bind(":volume_label", disk.volumeName);
    // A disk without a serial number has to be stored with NULL here, since kDiskByContents looks
    // for just that.
    insert->bind(":volume_serial", disk.volumeSerial);
    insert->bind(":contents_key", contentsKey);
    insert->bind(":total_bytes", std::int64_t{disk.totalBytes});
    insert->bind(":free_bytes", std::int64_t{disk.freeBytes});
    insert->bind(":read_date", disk.readDate);
    // One value fills two columns, read_at and first_read_at, as the statement names it twice.
    insert->bind(":read_at", readAt);
    insert->run();
    // Must be asked before anything else is inserted on this connection: the entries that follow
    // would change the answer.
    return sqlite3_last_insert_rowid(db);
}

// A text that fits a word is stored as a number and one that does not as it stands, so the column
// may hold either and an odd date is not lost. The test is whether there is a word, so a word of 0
// is stored as a number too.
void bindWordOrText(Statement& insert, const char* name, std::optional<std::uint16_t> word,
                    const std::string& text) {
    if (word) {
        insert.bind(name, std::int64_t{*word});
    } else {
        insert.bind(name, text);
    }
}

// The disk's entries in their order, each entry of the root directory with the comment and
// exclusion it had before.
void insertEntryRows(CatalogStatements& run, std::int64_t diskId, const CollectionDisk& disk,
                     const std::map<std::string, const CollectionEntry*>& remembered) {
    auto insert = run(kInsertEntry);
    std::int64_t position = 0;
    for (const CollectionEntry& e : disk.entries) {
        // SQLite refuses new values for a statement that has run and was not reset. sqlite3_reset
        // itself keeps the old values, which is why the branches below bind NULL outright: a
        // parameter passed over could carry the previous entry's value into this row.
        insert->reset();
        // An entry in a folder is not looked up, so that a README.TXT in a folder does not take
        // over the comment of the README.TXT in the root directory.
        const auto known = inFolder(e) ? remembered.end() : remembered.find(e.name);
        const bool kept = known != remembered.end();
        insert->bind(":disk_id", diskId);
        insert->bind(":position", ++position);
        insert->bind(":name", e.name);
        // A size text that follows from the size and the attributes is stored as NULL and made
        // again on reading; any other is kept word for word.
        if (sizeTextIsMade(e.sizeText, e.sizeBytes, e.attributes)) {
            insert->bindNull(insert->parameter(":size_text"));
        } else {
            insert->bind(":size_text", e.sizeText);
        }
        insert->bind(":size_bytes", e.sizeBytes);
        bindWordOrText(*insert, ":date", dateWordOf(e.date), e.date);
        bindWordOrText(*insert, ":time", timeWordOf(e.time), e.time);
        if (const auto bits = attributeBitsOf(e.attributes)) {
            insert->bind(":attributes", std::int64_t{*bits});
        } else {
            insert->bind(":attributes", e.attributes);
        }
        insert->bind(":comment", kept ? known->second->comment : std::string());
        // kept is tested first, since known may be the end of the map, which must not be
        // dereferenced. An entry not seen before starts with no comment and not excluded.
        insert->bind(":excluded", std::int64_t{kept && known->second->excluded});
        // Entries in folders are marked as past the rows too, so the statements for the labels
        // need to test this one column only. readEntriesOf takes the mark off again.
        insert->bind(":past_rows", std::int64_t{e.pastRows || inFolder(e)});
        // A path that is just a backslash and the name can be made from the name: \README.TXT for
        // README.TXT is stored as NULL, \DOS\README.TXT is stored in full.
        if (e.path.empty() || (e.path.starts_with('\\') && e.path.substr(1) == e.name)) {
            insert->bindNull(insert->parameter(":path"));
        } else {
            insert->bind(":path", e.path);
        }
        insert->bind(":long_name", e.longName);
        insert->bind(":long_path", e.longPath);
        if (inFolder(e)) {
            // Stored one higher, as positions count from 1: folder 4 becomes 5, and readEntriesOf
            // subtracts the one again. NULL means the root directory.
            insert->bind(":folder", std::int64_t{e.folder} + 1);
        } else {
            insert->bindNull(insert->parameter(":folder"));
        }
        // 32 bytes in place of 64 characters. A missing or malformed fingerprint gives an empty
        // string and is stored as NULL, so it cannot make files look alike in the search for
        // duplicates.
        const std::string digest = sha256Bytes(e.sha256);
        if (digest.empty()) {
            insert->bindNull(insert->parameter(":sha256"));
        } else {
            insert->bindBlob(insert->parameter(":sha256"), digest);
        }
        // The optional is tested and not its number, so a file unreadable from byte 0 is stored as
        // 0 and stays apart from a readable one, which gets NULL.
        if (e.unreadableFrom) {
            insert->bind(":unreadable_from", static_cast<std::int64_t>(*e.unreadableFrom));
        } else {
            insert->bindNull(insert->parameter(":unreadable_from"));
        }
        insert->run();
    }
}

// What the Read recorded of the disk's tree: how far, the unreadable files, the damage.
void writeTreeOfDisk(CatalogStatements& run, std::int64_t diskId, const CollectionDisk& disk) {
    {
        auto update = run(kUpdateTree);
        update->bind(":tree", static_cast<std::int64_t>(disk.tree));
        update->bind(":unreadable", std::int64_t{disk.unreadableFiles});
        update->bind(":disk", diskId);
        update->run();
    }
    {
        // Cleared even when this Read found no damage, so that records of an earlier Read do not
        // stay with the disk.
        auto clear = run(kDeleteDamage);
        clear->bind(":disk", diskId);
        clear->run();
    }
    auto damage = run(kInsertDamage);
    // Counted from 1 in the order of the Read; kSelectDamage sorts by it, so the records come back
    // in that order.
    std::int64_t position = 0;
    for (const TreeDamageRecord& d : disk.damage) {
        damage->reset();
        damage->bind(":disk", diskId);
        damage->bind(":position", ++position);
        damage->bind(":path", d.path);
        damage->bind(":kind", d.kind);
        damage->bind(":what", d.what);
        damage->run();
    }
}

}  // namespace

// The same rule as knownDisk applies to the catalog's rows, here for two disks in memory; the two
// must change together.
bool sameCatalogDisk(const CollectionDisk& a, const CollectionDisk& b) {
    if (a.volumeSerial != b.volumeSerial || a.volumeName != b.volumeName) return false;
    // The serial numbers are equal by now, so one of them tells whether there is any. The contents
    // are compared only when there is none.
    return b.volumeSerial || contentsKeyOf(a) == contentsKeyOf(b);
}

// Gives the 32 bytes or nothing: a wrong length or a single character that is no hex digit empties
// the whole result. Capitals are accepted, though sha256Hex writes small letters.
std::string sha256Bytes(std::string_view hex) {
    if (hex.size() != 64) return {};
    std::string bytes;
    bytes.reserve(32);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        // For a7 the digits are 10 and 7, which makes 10 * 16 + 7 = 167.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The reverse of sha256Bytes; no bytes give an empty text, which stands for no fingerprint.
std::string sha256Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        // Where char is signed, the byte A7 is -89 and shifting it would give a negative index; as
        // unsigned it is 167 and gives 10, the digit a.
        hex += kDigits[static_cast<unsigned char>(b) >> 4];
        hex += kDigits[static_cast<unsigned char>(b) & 15];
    }
    return hex;
}

std::string volumeSerialText(std::uint32_t serial) {
    // Four digits, the hyphen, four digits and the closing zero fill it exactly: 0x1A2B3C4D
    // becomes 1A2B-3C4D.
    char text[10];
    std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

// Gives the row's id, or 0 when the catalog does not know the disk; the row ids SQLite hands out
// begin at 1. A disk with a serial number is looked up by it alone, and its contents are not tried
// when that fails.
std::int64_t CollectionDatabase::knownDisk(const CollectionDisk& disk,
                                           const std::string& contentsKey) {
    CatalogStatements& run = *statements_;
    if (disk.volumeSerial) {
        auto found = run(kDiskBySerial);
        found->bind(1, disk.volumeSerial);
        found->bind(2, disk.volumeName);
        return found->step() ? found->integer(0) : 0;
    }
    auto found = run(kDiskByContents);
    found->bind(1, disk.volumeName);
    found->bind(2, contentsKey);
    return found->step() ? found->integer(0) : 0;
}

namespace {
void readEntriesOf(CatalogStatements& run, std::int64_t id, CollectionDisk& disk);
}  // namespace

StoredDisk CollectionDatabase::storedDisk(std::int64_t id, bool withEntries) {
    CatalogStatements& run = *statements_;
    StoredDisk stored;
    {
        auto row = run(kSelectDisk);
        row->bind(1, id);
        // The message goes without the file's path; the public methods that lead here catch the
        // error and add it.
        if (!row->step()) throw CatalogError("no disk " + std::to_string(id));
        stored.id = row->integer(0);
        stored.disk.source = row->text(1);
        stored.disk.volumeName = row->text(2);
        stored.disk.volumeSerial = row->serial(3);
        stored.disk.totalBytes = static_cast<std::int32_t>(row->integer(4));
        stored.disk.freeBytes = static_cast<std::int32_t>(row->integer(5));
        stored.disk.readDate = row->text(6);
        stored.readAt = row->text(7);
        stored.firstReadAt = row->text(8);
        stored.timesRead = static_cast<int>(row->integer(9));
        // writePrint sets all columns of the print together, so the date stands for them all: NULL
        // means never printed, and lastPrint stays empty.
        if (!row->isNull(10)) {
            DiskPrint print;
            print.printDate = row->text(10);
            print.printedAt = row->text(11);
            // The five comment lines are columns 12 to 16, so the label's format follows at 17.
            for (int line = 0; line < 5; ++line) print.diskComments[line] = row->text(12 + line);
            print.labelFormat = static_cast<int>(row->integer(17));
            print.labelSize = static_cast<int>(row->integer(18));
            print.copies = static_cast<int>(row->integer(19));
            stored.lastPrint = print;
        }
        stored.entryCount = static_cast<int>(row->integer(20));
        stored.disk.tree = static_cast<TreeRecorded>(row->integer(21));
        stored.disk.unreadableFiles = static_cast<std::uint32_t>(row->integer(22));
    }
    // Without the entries the list of damage stays empty too; entryCount, tree and unreadableFiles
    // come from the disk's own row and are set either way.
    if (withEntries) readEntriesOf(run, id, stored.disk);
    return stored;
}

namespace {

// The disk's entries and the damage of its tree.
void readEntriesOf(CatalogStatements& run, std::int64_t id, CollectionDisk& disk) {
    {
        auto damage = run(kSelectDamage);
        damage->bind(":disk", id);
        while (damage->step())
            disk.damage.push_back({damage->text(0), damage->text(1), damage->text(2)});
    }
    auto rows = run(kSelectEntries);
    rows->bind(1, id);
    while (rows->step()) {
        CollectionEntry e;
        e.name = rows->text(0);
        // The order of these calls is not that of the columns: the size text is made from the size
        // and the attributes, and the path from the name, so those must be read first.
        e.sizeBytes = rows->integer(2);
        readShownDate(*rows, 3, e.date);
        readShownTime(*rows, 4, e.time);
        const int bits = readShownAttributes(*rows, 5, e.attributes);
        readShownSizeText(*rows, 1, e.sizeBytes, bits, e.sizeText);
        e.comment = rows->text(6);
        e.excluded = rows->integer(7) != 0;
        e.pastRows = rows->integer(8) != 0;
        readShownPath(*rows, 9, e.name, e.path);
        e.longName = rows->text(10);
        e.longPath = rows->text(11);
        // With NULL the entry keeps the folder value it was made with, and past_rows stays as
        // stored.
        if (const auto folder = rows->optionalInteger(12)) {
            e.folder = static_cast<std::int32_t>(*folder - 1);
            e.pastRows = false;  // past them as every entry of a folder is
        }
        e.sha256 = sha256Hex(rows->blob(13));
        if (const auto from = rows->optionalInteger(14))
            e.unreadableFrom = static_cast<std::uint64_t>(*from);
        disk.entries.push_back(std::move(e));
    }
}

}  // namespace

// Records one Read inside the transaction of its caller: finds the disk, keeps what was known of
// it, writes its row, its entries, their names in the index and the damage, and then the print if
// there is one. It neither commits nor adds the path to errors; recordRead and recordReads do
// both.
CollectionDatabase::ReadOutcome CollectionDatabase::writeRead(const CollectionDisk& disk,
                                                              const std::string& readAt,
                                                              const PrintRecord* print) {
    CatalogStatements& run = *statements_;
    const std::string contentsKey = contentsKeyOf(disk);
    ReadOutcome outcome;
    outcome.diskId = knownDisk(disk, contentsKey);
    // The pointers lead into the entries held by outcome.previous, so that must not be changed
    // until insertEntryRows is done.
    std::map<std::string, const CollectionEntry*> remembered;
    if (outcome.diskId != 0) {
        // Has to come before updateDiskRow, which deletes these entries.
        outcome.previous = storedDisk(outcome.diskId, true);
        // emplace keeps the first entry of a name, so where old entries share one, the first by
        // position gives the comment and the exclusion.
        for (const CollectionEntry& e : outcome.previous->disk.entries)
            remembered.emplace(e.name, &e);
        updateDiskRow(run, outcome.diskId, disk, contentsKey, readAt);
    } else {
        outcome.diskId = insertDiskRow(run, db_.get(), disk, contentsKey, readAt);
    }
    insertEntryRows(run, outcome.diskId, disk, remembered);
    // Selects from the rows just inserted, so it must follow them. The row id holds both numbers:
    // disk 2, position 3 gives 2 * 4294967296 + 3 = 8589934595.
    auto index = run(kIndexNames);
    index->bind(1, outcome.diskId);
    index->run();
    writeTreeOfDisk(run, outcome.diskId, disk);
    // Comes last, as it marks the new rows. Its marks take the place of the remembered comments
    // and exclusions, which stay only when nothing was printed.
    if (print) writePrint(outcome.diskId, *print);
    return outcome;
}

CollectionDatabase::ReadOutcome CollectionDatabase::recordRead(const CollectionDisk& disk,
                                                               const std::string& readAt,
                                                               const PrintRecord* print) {
    try {
        // The lookup and the writes share one transaction, so the disk's row, entries and print
        // are kept together or, when an error leaves before the commit, not at all.
        WriteTransaction transaction(*statements_);
        ReadOutcome outcome = writeRead(disk, readAt, print);
        transaction.commit();
        return outcome;
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the disk was not recorded: " + error.what());
    }
}

void CollectionDatabase::recordReads(const std::vector<DiskRead>& reads) {
    try {
        // One transaction for the batch: a failure at any disk keeps none of them. A later Read
        // sees the rows of an earlier one, so a disk that comes twice is updated the second time
        // and not inserted again.
        WriteTransaction transaction(*statements_);
        for (const DiskRead& read : reads)
            writeRead(read.disk, read.readAt, read.print ? &*read.print : nullptr);
        transaction.commit();
    } catch (const CatalogError& error) {
        // One Read gives "the disk was not recorded", three give "3 disks were not recorded".
        throw CatalogError(path_ + ": " +
                           (reads.size() == 1 ? std::string("the disk was")
                                              : std::to_string(reads.size()) + " disks were") +
                           " not recorded: " + error.what());
    }
}

void CollectionDatabase::recordPrint(std::int64_t diskId, const PrintRecord& print) {
    CatalogStatements& run = *statements_;
    try {
        WriteTransaction transaction(run);
        writePrint(diskId, print);
        transaction.commit();
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the print was not recorded: " + error.what());
    }
}

std::optional<StoredDisk> CollectionDatabase::lookUp(const CollectionDisk& disk) {
    CatalogStatements& run = *statements_;
    try {
        // Keeps the id and the rows read by it in one state of the file, even if another program
        // writes between the two.
        Transaction snapshot(run, kBeginRead);
        const std::int64_t id = knownDisk(disk, contentsKeyOf(disk));
        // An unknown disk is an ordinary answer and no error.
        if (id == 0) return std::nullopt;
        return storedDisk(id, true);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": the disk's last print cannot be read: " + error.what());
    }
}

// Replaces all that the catalog holds of the disk's last print. Runs in the caller's transaction,
// so the moment when every row is excluded is not seen by others.
void CollectionDatabase::writePrint(std::int64_t diskId, const PrintRecord& record) {
    CatalogStatements& run = *statements_;
    const DiskPrint& print = record.print;
    {
        auto update = run(kUpdatePrint);
        constexpr const char* kCommentLines[] = {":comment_1", ":comment_2", ":comment_3",
                                                 ":comment_4", ":comment_5"};
        update->bind(":print_date", print.printDate);
        update->bind(":printed_at", print.printedAt);
        for (int line = 0; line < 5; ++line)
            update->bind(kCommentLines[line], print.diskComments[line]);
        update->bind(":label_format", std::int64_t{print.labelFormat});
        update->bind(":label_size", std::int64_t{print.labelSize});
        update->bind(":copies", std::int64_t{print.copies});
        update->bind(":id", diskId);
        update->run();
    }
    // A multimap, since rows of one disk may share a name.
    std::multimap<std::string, std::int64_t> positions;
    {
        auto rows = run(kEntryPositions);
        rows->bind(1, diskId);
        while (rows->step()) positions.emplace(rows->text(1), rows->integer(0));
    }
    {
        // Must run before the printed entries are marked; afterwards it would wipe out their
        // comments and exclude them again.
        auto exclude = run(kExcludeEntries);
        exclude->bind(1, diskId);
        exclude->run();
    }
    auto printed = run(kPrintedEntry);
    for (const auto& [name, comment] : record.printedEntries) {
        // Every row of the name gets the comment, as the record tells them apart by name alone. A
        // name the disk does not have gives an empty range and is passed over.
        auto [first, last] = positions.equal_range(name);
        for (auto at = first; at != last; ++at) {
            printed->reset();
            printed->bind(1, comment);
            printed->bind(2, diskId);
            printed->bind(3, at->second);
            printed->run();
        }
    }
    // A print without a label set removes the earlier one, so that labelSet does not return labels
    // that no longer match the last print.
    if (record.labelSet.empty()) {
        auto remove = run(kDeleteLabelSet);
        remove->bind(1, diskId);
        remove->run();
    } else {
        auto replace = run(kReplaceLabelSet);
        replace->bind(1, diskId);
        replace->bindBlob(2, record.labelSet);
        replace->run();
    }
}

StoredDisk CollectionDatabase::disk(std::int64_t id, bool withEntries) {
    try {
        return storedDisk(id, withEntries);
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

std::vector<StoredDisk> CollectionDatabase::disks(DiskOrder order, bool withEntries) {
    CatalogStatements& run = *statements_;
    std::vector<StoredDisk> found;
    try {
        // One state of the file for the list and every disk's rows, whatever another program
        // commits meanwhile.
        Transaction snapshot(run, kBeginRead);
        std::vector<std::int64_t> ids;
        {
            auto rows = run(order == DiskOrder::firstRead ? kDisksFirstRead : kDisksNewestFirst);
            while (rows->step()) ids.push_back(rows->integer(0));
        }
        // Keeps all disks in memory at once, entries included when asked for; eachDisk goes
        // through them one at a time.
        for (std::int64_t id : ids) found.push_back(storedDisk(id, withEntries));
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
    return found;
}

void CollectionDatabase::eachDisk(DiskOrder order, bool withEntries,
                                  const std::function<void(StoredDisk&)>& each) {
    CatalogStatements& run = *statements_;
    const auto named = [&](const CatalogError& error) {
        return CatalogError(path_ + ": " + error.what());
    };
    // Held outside the try block so that the transaction can begin inside it and still last until
    // the final disk has been handed over. The read state therefore stays open while each runs.
    std::optional<Transaction> snapshot;
    std::vector<std::int64_t> ids;
    try {
        snapshot.emplace(run, kBeginRead);
        auto rows = run(order == DiskOrder::firstRead ? kDisksFirstRead : kDisksNewestFirst);
        while (rows->step()) ids.push_back(rows->integer(0));
    } catch (const CatalogError& error) {
        throw named(error);
    }
    for (std::int64_t id : ids) {
        StoredDisk disk;
        try {
            disk = storedDisk(id, withEntries);
        } catch (const CatalogError& error) {
            throw named(error);
        }
        // Outside the try blocks, so an error thrown by each reaches the caller unchanged, without
        // the catalog's path. The disk is made anew for every id, so each may move its contents
        // away.
        each(disk);
    }
}

std::string CollectionDatabase::labelSet(std::int64_t diskId) {
    CatalogStatements& run = *statements_;
    try {
        auto row = run(kSelectLabelSet);
        row->bind(1, diskId);
        // No row gives an empty string; writePrint stores no empty set, so empty means there is
        // none.
        return row->step() ? row->blob(0) : std::string();
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
}

}  // namespace qm
