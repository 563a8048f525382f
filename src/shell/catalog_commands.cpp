#include "shell/catalog_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "base/text.h"
#include "collection/collection_database.h"
#include "shell/catalog_page_command.h"
#include "shell/collection_catalog.h"
#include "shell/collection_session.h"

namespace qm {

namespace {

constexpr int kNothingMatched = 1;
constexpr int kNotCarriedOut = 2;

std::string shown(const std::string& text) { return escapedForTerminal(text); }

// Appends text padded with blanks to width characters, right-aligned when asked.
void appendPadded(std::string& line, std::string_view text, std::size_t characters,
                  std::size_t width, bool right) {
    const std::size_t blanks = characters < width ? width - characters : 0;
    if (right) line.append(blanks, ' ');
    line.append(text);
    if (!right) line.append(blanks, ' ');
}

// Appends text for the terminal, control characters escaped, padded with blanks to width
// characters of UTF-8 (names and labels may hold letters of code page 437); right-aligned when
// asked. Plain ASCII, the common case, is one byte a character and needs no copy.
void appendShown(std::string& line, std::string_view text, std::size_t width = 0,
                 bool right = false) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (plain) return appendPadded(line, text, text.size(), width, right);
    const std::string escaped = escapedForTerminal(text);
    std::size_t characters = 0;
    for (unsigned char c : escaped) characters += (c & 0xC0) != 0x80;
    appendPadded(line, escaped, characters, width, right);
}

std::string serialText(const std::optional<std::uint32_t>& serial) {
    return serial ? volumeSerialText(*serial) : "-";
}

std::string labelText(const std::string& volumeName) {
    return volumeName.empty() ? "(no label)" : volumeName;
}

// "  LABEL  SERIAL  SOURCE": the disk's part of its match lines.
std::string diskColumns(const std::string& volumeName, const std::optional<std::uint32_t>& serial,
                        const std::string& source) {
    std::string columns = "  ";
    appendShown(columns, labelText(volumeName), 12);
    columns += ' ';
    appendShown(columns, serialText(serial), 9);
    columns += "  ";
    appendShown(columns, source);
    return columns;
}

// Where the entry lies and what it is called at length, after its disk's columns: "  \GAMES\DOOM"
// (its folder's path) for an entry in a folder, "  (Quarterly report 1996.doc)" for a long name.
void appendPlace(std::string& lines, std::string_view name, std::string_view path,
                 std::string_view longName) {
    const bool inRoot = path.empty() || (path.size() == name.size() + 1 && path.substr(1) == name);
    if (!inRoot) {
        lines += "  ";
        const std::size_t folderEnd = path.rfind('\\');
        appendShown(lines, folderEnd == 0 ? std::string_view("\\") : path.substr(0, folderEnd));
    }
    if (!longName.empty()) {
        lines += "  (";
        appendShown(lines, longName);
        lines += ')';
    }
}

// NAME  SIZE  DATE  LABEL  SERIAL  SOURCE [FOLDER] [(LONG NAME)] ["COMMENT"], one match a line,
// appended to lines.
void matchLine(std::string& lines, std::string_view name, std::string_view size,
               std::string_view date, const std::string& diskColumns, std::string_view comment,
               std::string_view path = {}, std::string_view longName = {}) {
    appendShown(lines, name, 12);
    lines += ' ';
    appendShown(lines, size, 8, true);
    lines += "  ";
    appendShown(lines, date, 10);
    lines += diskColumns;
    appendPlace(lines, name, path, longName);
    if (!comment.empty()) {
        lines += "  \"";
        appendShown(lines, comment);
        lines += '"';
    }
    lines += '\n';
}

// The catalog QM4_CATALOG names, which must exist: a search never makes one.
std::unique_ptr<CollectionDatabase> openExistingCatalog(CatalogContext& context) {
    const std::string path = catalogDatabasePath(context.environment);
    if (path.empty()) {
        context.errors << "quillmark: QM4_CATALOG does not name a catalog database; set it to "
                          "one, e.g. export QM4_CATALOG=~/diskettes.db, and every Read adds its "
                          "disk there\n";
        return nullptr;
    }
    try {
        return std::make_unique<CollectionDatabase>(path, false);
    } catch (const CatalogError& error) {
        context.errors << "quillmark: " << shown(error.what()) << "\n";
        return nullptr;
    }
}

// The lines of the matches go out in blocks of about this size, not one by one.
constexpr std::size_t kListingBlock = 1 << 16;

int find(const CatalogOptions& options, CollectionDatabase& db, CatalogContext& context) {
    std::string lines;
    lines.reserve(kListingBlock + 1024);
    auto writeOut = [&] {
        context.output.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
    };
    std::string disk;  // the columns of the disk of the last match, made once for its matches
    std::int64_t diskId = 0;
    std::size_t matches = db.findEntries(
        options.find ? options.pattern : std::string(), options.commentText,
        [&](const MatchView& e) {
            if (disk.empty() || e.disk->id != diskId) {
                disk = diskColumns(e.disk->volumeName, e.disk->volumeSerial, e.disk->source);
                diskId = e.disk->id;
            }
            matchLine(lines, e.name, e.sizeText, e.date, disk, e.comment, e.path, e.longName);
            if (lines.size() >= kListingBlock) writeOut();
        });
    if (options.comment && !options.find) {
        for (const DiskCommentMatch& m : db.findDiskComments(options.commentText)) {
            matchLine(lines, "(comment " + std::to_string(m.line) + ")", "", m.printDate,
                      diskColumns(m.volumeName, m.volumeSerial, m.source), m.text);
            ++matches;
        }
    }
    writeOut();
    return matches == 0 ? kNothingMatched : 0;
}

// LABEL  SERIAL  READ  ENTRIES  FREE  TOTAL  PRINTED  SOURCE, newest disk first.
int listDisks(CollectionDatabase& db, CatalogContext& context) {
    std::string line;
    for (const StoredDisk& d : db.disks(DiskOrder::newestFirst, false)) {
        line.clear();
        appendShown(line, labelText(d.disk.volumeName), 12);
        line += ' ';
        appendShown(line, serialText(d.disk.volumeSerial), 9);
        line += "  " + d.disk.readDate + "  ";
        appendShown(line, std::to_string(d.entryCount), 3, true);
        line += " entries  ";
        appendShown(line, std::to_string(d.disk.freeBytes), 9, true);
        line += " free of ";
        appendShown(line, std::to_string(d.disk.totalBytes), 9, true);
        line += d.lastPrint ? "  printed " + d.lastPrint->printDate : std::string("  not printed");
        line += "  ";
        appendShown(line, d.disk.source);
        line += '\n';
        context.output << line;
    }
    return 0;
}

// The files on more than one disk, largest first: a line for the file, one for each copy.
int listDuplicates(CollectionDatabase& db, CatalogContext& context) {
    const Duplicates found = db.findDuplicates();
    std::string lines;
    if (found.byFingerprint) {
        lines = "Compared by SHA-256 fingerprint over the " + std::to_string(found.disksCompared) +
                " disks recorded with fingerprints";
        if (found.disksLeftOut > 0)
            lines += "; " + std::to_string(found.disksLeftOut) +
                     (found.disksLeftOut == 1 ? " disk recorded without them is"
                                              : " disks recorded without them are") +
                     " left out (quillmark --batch --checksums records them)";
    } else {
        lines = "Compared by name, size, date and time over " +
                std::to_string(found.disksCompared) +
                " disks: fewer than two have fingerprints (quillmark --batch --checksums records "
                "them)";
    }
    lines += found.files.empty() ? ".\nNo file is on more than one disk.\n" : ".\n";
    for (const DuplicateFile& file : found.files) {
        // The copies of one fingerprint may have other names and dates: the heading has neither.
        lines += '\n';
        if (file.sha256.empty()) {
            appendShown(lines, file.name, 12);
            lines += "  ";
        }
        lines += std::to_string(file.sizeBytes) + " bytes";
        if (file.sha256.empty()) lines += "  " + file.date + "  " + file.time;
        // A disk may hold a file twice (in two folders, say): the copies are counted apart.
        std::set<std::int64_t> disks;
        for (const DuplicateCopy& copy : file.copies) disks.insert(copy.diskId);
        lines += "  ";
        if (file.copies.size() > disks.size())
            lines += std::to_string(file.copies.size()) + " copies ";
        lines += "on " + std::to_string(disks.size()) + " disks";
        if (!file.sha256.empty()) lines += "  SHA-256 " + file.sha256;
        lines += '\n';
        std::vector<std::string> places;
        std::size_t width = 0;
        for (const DuplicateCopy& copy : file.copies) {
            std::string place;
            appendShown(place, copy.path);
            if (!copy.longPath.empty()) {
                place += " (";
                appendShown(place, copy.longPath);
                place += ')';
            }
            std::size_t characters = 0;
            for (unsigned char c : place) characters += (c & 0xC0) != 0x80;
            width = std::max(width, characters);
            places.push_back(std::move(place));
        }
        for (std::size_t k = 0; k < file.copies.size(); ++k) {
            const DuplicateCopy& copy = file.copies[k];
            lines += "  ";
            appendShown(lines, places[k], width);
            lines += diskColumns(copy.volumeName, copy.volumeSerial, copy.source) + '\n';
        }
    }
    context.output << lines;
    return found.files.empty() ? kNothingMatched : 0;
}

int exportCatalog(const CatalogOptions& options, CollectionDatabase& db, CatalogContext& context) {
    std::vector<CollectionDisk> disks;
    for (StoredDisk& d : db.disks(DiskOrder::firstRead, true)) disks.push_back(std::move(d.disk));
    context.output << (options.exportFormat == "json"
                           ? collectionAsJson(disks, CatalogForm::wholeTree)
                           : collectionAsCsv(disks, CatalogForm::wholeTree));
    return 0;
}

}  // namespace

int runCatalogCommand(const CatalogOptions& options, CatalogContext& context) {
    std::unique_ptr<CollectionDatabase> db = openExistingCatalog(context);
    if (!db) return kNotCarriedOut;
    try {
        if (options.find || options.comment) return find(options, *db, context);
        if (options.listDisks) return listDisks(*db, context);
        if (options.duplicates) return listDuplicates(*db, context);
        if (!options.exportFormat.empty()) return exportCatalog(options, *db, context);
        return writeCatalogPage(options.pageDirectory, *db, context);
    } catch (const CatalogError& error) {
        context.errors << "quillmark: " << shown(error.what()) << "\n";
        return kNotCarriedOut;
    }
}

}  // namespace qm
