/*
 * Wraps the Read and Print commands so that what they do is also kept in the collection database.
 * A Read goes through readDisk, becomes a collection record with its tree, and is stored; if the
 * database knew the disk, its last comments and exclusions are put back into the Program. The
 * session carries the open database and the id of the disk last recorded from the Read to the
 * later Print, which stores its labels under that id. Catalog errors end as a notice on the status
 * screen, so reading and printing go on without the catalog.
 */
#include "shell/collection_session.h"

#include <cstdio>
#include <map>

#include "base/text.h"
#include "catalog/read_disk.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "shell/collection_catalog.h"
#include "shell/disk_tree_record.h"
#include "shell/whole_path.h"

namespace qm {

namespace {

// Longer notices are cut at this many screen codes.
constexpr std::size_t kNoticeWidth = 78;
constexpr std::size_t kFileCommentWidth = 38;

// Drive A is 1 and B is 2; an empty setting counts as A. The letter must be a capital, since it is
// counted from 'A'.
int driveNumberOf(const ProgramSettings& settings) {
    return settings.drive.empty() ? 1 : settings.drive[0] - 'A' + 1;
}

// A notice for row 24 of the status screen, in screen codes.
void notify(Program& program, const std::string& utf8) {
    // Converted before it is cut: one screen code is one byte, so the cut cannot split a character
    // as it could in UTF-8.
    std::string notice = utf8StringToCp437(utf8);
    if (notice.size() > kNoticeWidth) notice.resize(kNoticeWidth);
    program.statusNotice = notice;
}

std::string trimmedName(const std::string& name) {
    return cp437StringToUtf8(withoutTrailingBlanks(name));
}

// The catalog's database, opened now if it is not open yet; null, with the reason on the status
// screen, when it cannot be.
CollectionDatabase* openDatabase(Program& program, CollectionSession& session) {
    // After a failed opening the pointer is still null, so the next call tries again. The caller
    // gets a pointer that the session keeps owning.
    if (!session.database) {
        try {
            session.database = std::make_unique<CollectionDatabase>(session.path);
        } catch (const CatalogError& error) {
            notify(program, std::string("Catalog not kept: ") + error.what());
            return nullptr;
        }
    }
    return session.database.get();
}

}  // namespace

// Expects read to be made from the catalog now in program, because entries are matched by name
// through read and written back by row number.
void recallLastPrint(Program& program, const CollectionDisk& read, const StoredDisk& previous) {
    if (!previous.lastPrint) return;
    const DiskPrint& print = *previous.lastPrint;
    for (std::size_t line = 0; line < print.diskComments.size(); ++line)
        program.diskComments.lines[line] = utf8StringToCp437(print.diskComments[line]);

    // The map points into previous, which must outlive it. Names from folders are left out, as a
    // file there may share its name with one in the root; if a name comes twice, the first is
    // kept.
    std::map<std::string, const CollectionEntry*> remembered;
    for (const CollectionEntry& e : previous.disk.entries)
        if (!inFolder(e)) remembered.emplace(e.name, &e);
    DiskCatalog& catalog = program.catalog;
    for (int row = 1; row <= catalog.entryCount; ++row) {
        // Row 1 of the catalog is read.entries[0], the order collectionDiskOf gives. A file that
        // the last print did not know keeps what the Read left in its row.
        const auto known = remembered.find(read.entries[row - 1].name);
        if (known == remembered.end()) continue;
        std::string comment = utf8StringToCp437(known->second->comment);
        // Cut after the conversion to screen codes, so the width counts characters.
        if (comment.size() > kFileCommentWidth) comment.resize(kFileCommentWidth);
        catalog.entries[row].comment = comment;
        // Kept on the disk, marked: View lists it, and Space puts it on the labels again.
        catalog.entries[row].excluded = known->second->excluded;
    }
    notify(program, "Comments of " + print.printDate + " restored");
}

std::string catalogDatabasePath(const char* const* environment) {
    // The equals sign is part of the name, so a variable such as QM4_CATALOG_OLD does not match.
    // The first match wins, and a null environment gives an empty path.
    constexpr std::string_view name = "QM4_CATALOG=";
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.substr(0, name.size()) == name) return std::string(text.substr(name.size()));
    }
    return {};
}

std::string catalogTimestamp(Clock& clock) {
    const CalendarDate date = clock.today();
    const int seconds = static_cast<int>(clock.secondsSinceMidnight());
    char text[32];
    // Fixed widths with leading zeros make the order of the texts the order in time. 45296 seconds
    // give 12:34:56: 45296 / 3600 is 12, 45296 / 60 % 60 is 34, and 45296 % 60 is 56.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                  date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

CollectionDisk collectionDiskOfRead(const DiskCatalog& catalog, const std::string& source) {
    return collectionDiskOf(catalogSourcePath(source), catalog);
}

PrintRecord printRecordOf(Program& program, const std::string& printedAt) {
    PrintRecord record;
    DiskPrint& print = record.print;
    print.printDate = readDateText(program.console.clock.today());
    print.printedAt = printedAt;
    for (std::size_t line = 0; line < print.diskComments.size(); ++line)
        print.diskComments[line] = cp437StringToUtf8(program.diskComments.lines[line]);
    print.labelFormat = program.settings.labelFormat;
    print.labelSize = program.settings.labelSize;
    print.copies = program.settings.copies;
    const DiskCatalog& catalog = program.catalog;
    for (int row = 1; row <= catalog.entryCount; ++row) {
        // An excluded row leaves no record here, so printedEntries names just what the labels
        // show.
        if (catalog.entries[row].excluded) continue;
        record.printedEntries.emplace_back(trimmedName(catalog.entries[row].name),
                                           cp437StringToUtf8(catalog.entries[row].comment));
    }
    // Built from the program as it stands now, so this must run before the settings, comments or
    // catalog change after the print.
    record.labelSet = labelSetBytes(labelJobOf(program));
    return record;
}

void readAndRecall(Program& program, CollectionSession* collection) {
    if (collection == nullptr) {
        readDisk(program.console, program.dos, program.settings, program.catalog, program.trap);
        return;
    }
    // Cleared before anything can fail. Otherwise a print after a failed recording would be stored
    // under the disk read before this one.
    collection->diskId = 0;
    CollectionDatabase* database = nullptr;
    CollectionDisk disk;
    std::string treeProblem;
    {
        // The Read and the tree in one opening: the tree takes the Read's boot sector, FAT and
        // root directory.
        MediaHold hold(program.dos);
        // The Read comes before the database is opened, so the disk is on the screen and can be
        // printed even when the catalog cannot be opened.
        readDisk(program.console, program.dos, program.settings, program.catalog, program.trap);
        database = openDatabase(program, *collection);
        if (database == nullptr) return;
        const int drive = driveNumberOf(program.settings);
        disk = collectionDiskOfRead(program.catalog, program.dos.driveSourcePath(drive));
        recordDiskTree(program.dos, drive, collection->checksums, disk, treeProblem);
    }
    try {
        const CollectionDatabase::ReadOutcome outcome =
            database->recordRead(disk, catalogTimestamp(program.console.clock));
        // Set as soon as the disk is stored, so that printAndRecord can find it.
        collection->diskId = outcome.diskId;
        if (outcome.previous) recallLastPrint(program, disk, *outcome.previous);
        // What went wrong below the root comes first: the comments are on the screen anyway.
        std::string trouble = treeTroubleText(disk);
        if (trouble.empty()) trouble = treeProblem;
        // The notice already there, such as the one about restored comments, is put after the
        // damage, so that the cut in notify takes from the older text first. It is in screen codes
        // and is converted back, because notify expects UTF-8.
        if (!trouble.empty())
            notify(program, "Disk damaged: " + trouble +
                                (program.statusNotice.empty()
                                     ? std::string()
                                     : "; " + cp437StringToUtf8(program.statusNotice)));
    } catch (const CatalogError& error) {
        notify(program, error.what());
    }
}

void printAndRecord(Program& program, CollectionSession* collection) {
    const bool printed = runPrint(program);
    // Nothing is recorded for a print that did not go out, nor when the last Read was not stored.
    // An error below leaves the finished print as it is and just shows a notice.
    if (!printed || collection == nullptr || collection->diskId == 0 || !collection->database)
        return;
    try {
        collection->database->recordPrint(
            collection->diskId, printRecordOf(program, catalogTimestamp(program.console.clock)));
    } catch (const CatalogError& error) {
        notify(program, error.what());
    }
}

}  // namespace qm
