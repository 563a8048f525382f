// The files on more than one disk: by their fingerprints, or where too few disks have them by
// name, size, date and time.

#include <string>

#include "collection/collection_database.h"
#include "collection/sqlite_statement.h"

namespace qm {

namespace {

// The copies of the files whose contents are on more than one disk, largest first, each file's
// copies newest disk first; empty files are all the same and left out.
const char* const kDuplicatesByFingerprint =
    "SELECT e.sha256, e.name, e.size_bytes, e.date, e.time, d.id, d.volume_label, "
    "d.volume_serial, d.source, e.path, e.long_path "
    "FROM entry AS e JOIN disk AS d ON d.id = e.disk_id "
    "WHERE e.sha256 IN (SELECT sha256 FROM entry WHERE sha256 IS NOT NULL AND size_bytes > 0 "
    "GROUP BY sha256 HAVING count(DISTINCT disk_id) > 1) "
    "ORDER BY e.size_bytes DESC, e.sha256, d.read_order DESC, e.position";
// Without fingerprints: files (no folders, no volume labels) of one name, size, date and time.
const char* const kDuplicatesByName =
    "WITH file AS (SELECT * FROM entry WHERE size_bytes > 0 AND instr(attributes, 'D') = 0 AND "
    "instr(attributes, 'V') = 0), "
    "twice AS (SELECT name, size_bytes, date, time FROM file GROUP BY name, size_bytes, date, "
    "time HAVING count(DISTINCT disk_id) > 1) "
    "SELECT '', f.name, f.size_bytes, f.date, f.time, d.id, d.volume_label, d.volume_serial, "
    "d.source, f.path, f.long_path FROM file AS f JOIN twice AS t ON t.name = f.name AND "
    "t.size_bytes = f.size_bytes AND t.date = f.date AND t.time = f.time "
    "JOIN disk AS d ON d.id = f.disk_id "
    "ORDER BY f.size_bytes DESC, f.name, f.date, f.time, d.read_order DESC, f.position";
const char* const kDisksWithFingerprints =
    "SELECT count(*) FILTER (WHERE tree = 2), count(*) FILTER (WHERE tree <> 2) FROM disk";

}  // namespace

Duplicates CollectionDatabase::findDuplicates() {
    CatalogStatements& run = *statements_;
    Duplicates found;
    try {
        Transaction snapshot(run, kBeginRead);
        {
            auto counts = run(kDisksWithFingerprints);
            if (counts->step()) {
                found.disksCompared = static_cast<int>(counts->integer(0));
                found.disksLeftOut = static_cast<int>(counts->integer(1));
            }
        }
        found.byFingerprint = found.disksCompared >= 2;
        if (!found.byFingerprint) {
            found.disksCompared += found.disksLeftOut;
            found.disksLeftOut = 0;
        }
        auto rows = run(found.byFingerprint ? kDuplicatesByFingerprint : kDuplicatesByName);
        while (rows->step()) {
            const std::string sha = sha256Hex(rows->blob(0));
            const std::string name = rows->text(1);
            const std::int64_t size = rows->integer(2);
            const std::string date = rows->text(3);
            const std::string time = rows->text(4);
            const bool same = !found.files.empty() && found.files.back().sizeBytes == size &&
                              (found.byFingerprint ? found.files.back().sha256 == sha
                                                   : found.files.back().name == name &&
                                                         found.files.back().date == date &&
                                                         found.files.back().time == time);
            if (!same) found.files.push_back({sha, name, size, date, time, {}});
            DuplicateCopy copy;
            copy.diskId = rows->integer(5);
            copy.volumeName = rows->text(6);
            copy.volumeSerial = rows->serial(7);
            copy.source = rows->text(8);
            copy.path = rows->text(9);
            copy.longPath = rows->text(10);
            found.files.back().copies.push_back(std::move(copy));
        }
    } catch (const CatalogError& error) {
        throw CatalogError(path_ + ": " + error.what());
    }
    return found;
}

}  // namespace qm
