#include "shell/catalog_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "base/fingerprint.h"
#include "base/text.h"
#include "collection/catalog_page.h"
#include "collection/collection_database.h"
#include "collection/page_folder.h"
#include "config/config_file.h"
#include "console/console.h"
#include "program.h"
#include "services/dos_services.h"
#include "shell/collection_catalog.h"
#include "shell/collection_session.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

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

// NAME  SIZE  DATE  LABEL  SERIAL  SOURCE ["COMMENT"], one match a line, appended to lines.
void matchLine(std::string& lines, std::string_view name, std::string_view size,
               std::string_view date, const std::string& diskColumns, std::string_view comment) {
    appendShown(lines, name, 12);
    lines += ' ';
    appendShown(lines, size, 8, true);
    lines += "  ";
    appendShown(lines, date, 10);
    lines += diskColumns;
    if (!comment.empty()) {
        lines += "  \"";
        appendShown(lines, comment);
        lines += '"';
    }
    lines += '\n';
}

std::unique_ptr<CollectionDatabase> openCatalog(CatalogContext& context) {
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
            matchLine(lines, e.name, e.sizeText, e.date, disk, e.comment);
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

int exportCatalog(const CatalogOptions& options, CollectionDatabase& db, CatalogContext& context) {
    std::vector<CollectionDisk> disks;
    for (StoredDisk& d : db.disks(DiskOrder::firstRead, true)) disks.push_back(std::move(d.disk));
    context.output << (options.exportFormat == "json" ? collectionAsJson(disks)
                                                      : collectionAsCsv(disks));
    return 0;
}

// The settings the labels of a disk never printed are drawn with: the configuration file of
// $QM4, as Read and Print would use it; none when there is no such file.
std::optional<ProgramSettings> pageSettings(Program& program, const char* const* environment) {
    readProgramDirectory(program.settings, environment);
    if (!fileExists(program.dos, configurationFilePath(program.settings))) return std::nullopt;
    try {
        loadConfiguration(program.dos, program.settings);
    } catch (const DosError&) {
        return std::nullopt;
    }
    const ProgramSettings& s = program.settings;
    if (s.labelFormat < 1 || s.labelFormat > 4 || s.labelSize < 1 || s.labelSize > 4)
        return std::nullopt;
    return s;
}

std::string leftAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The label set of a stored disk as Print would send it now with settings.
std::string labelSetAsItWouldPrint(Program& program, const ProgramSettings& settings,
                                   const StoredDisk& stored) {
    program.settings = settings;
    program.diskComments = {};
    DiskCatalog& catalog = program.catalog;
    catalog.clearRows();
    const CollectionDisk& disk = stored.disk;
    catalog.volumeName = utf8StringToCp437(disk.volumeName);
    catalog.readDate = disk.readDate;
    catalog.totalBytes = disk.totalBytes;
    catalog.freeBytes = disk.freeBytes;
    int row = 0;
    int rows = 0;  // as the Read found them, before the exclusions
    for (const CollectionEntry& e : disk.entries) {
        if (row == kCatalogRows || e.pastRows) break;
        ++rows;
        if (e.excluded) continue;
        catalog.entries[++row] = {leftAligned(utf8StringToCp437(e.name), 12),
                                  rightAligned(e.date, 10),
                                  rightAligned(e.time, 10),
                                  rightAligned(e.sizeText, 7),
                                  e.attributes,
                                  utf8StringToCp437(e.comment)};
    }
    catalog.entryCount = static_cast<std::int16_t>(row);
    catalog.filesRead = static_cast<std::int16_t>(rows);
    return labelSetBytes(program);
}

// A name for the picture of these bytes: a page made again draws only the labels that changed.
std::string pictureName(const std::string& labelSet, int labelSize) {
    Fingerprint hash;
    hash.add(labelSet);
    hash.addByte(static_cast<unsigned char>(labelSize));
    char name[40];
    std::snprintf(name, sizeof name, "label-%016llx.svg",
                  static_cast<unsigned long long>(hash.value()));
    return name;
}

std::string firstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// The page's cards, one per disk, newest first, and the label pictures still to be drawn.
struct PagePlan {
    std::vector<PageCard> cards;
    std::vector<LabelPicture> toDraw;
    std::vector<std::size_t> drawnFor;  // the card of each picture to draw
    std::set<std::string> used;         // the pictures the page shows
};

// A card's label: the set its last print sent, else as it would print with the configuration;
// its picture is drawn unless a card before it or an earlier page has it whole.
void planCardLabel(PagePlan& plan, PageCard& card, Program& program,
                   const std::optional<ProgramSettings>& settings, CollectionDatabase& db,
                   std::int64_t diskId, const PageFolder& folder) {
    std::string labelSet = db.labelSet(diskId);
    int labelSize = card.disk.lastPrint ? card.disk.lastPrint->labelSize : 0;
    if (labelSet.empty() && settings) {
        labelSet = labelSetAsItWouldPrint(program, *settings, card.disk);
        labelSize = settings->labelSize;
        card.labelNote = "Not printed yet: as it would print with " + settings->configFileName;
    } else if (labelSet.empty()) {
        card.labelNote = "Not printed yet";
    }
    if (labelSet.empty()) return;
    const std::string name = pictureName(labelSet, labelSize);
    card.labelImage = "labels/" + name;
    if (!plan.used.insert(name).second || folder.hasPicture(name)) return;
    plan.toDraw.push_back({std::move(labelSet), name, labelSize});
    plan.drawnFor.push_back(plan.cards.size());
}

// Draws the pictures; a picture that fails is reported and its cards say why. 1 when any did.
int drawPictures(PagePlan& plan, const PageFolder& folder, CatalogContext& context) {
    int status = 0;
    const std::vector<std::string> failures = context.drawLabels(folder.labels(), plan.toDraw);
    for (std::size_t i = 0; i < plan.toDraw.size(); ++i) {
        if (i < failures.size() && failures[i].empty()) continue;
        const std::string reason = i < failures.size() ? firstLine(failures[i]) : "not drawn";
        folder.removePicture(plan.toDraw[i].pictureName);
        context.errors << "quillmark: the label of "
                       << shown(plan.cards[plan.drawnFor[i]].disk.disk.source)
                       << " could not be drawn: " << shown(reason) << "\n";
        const std::string image = "labels/" + plan.toDraw[i].pictureName;
        for (PageCard& card : plan.cards) {
            if (card.labelImage != image) continue;
            card.labelImage.clear();
            card.labelNote = "No picture: " + reason;
        }
        status = 1;
    }
    return status;
}

int writePage(const CatalogOptions& options, CollectionDatabase& db, CatalogContext& context) {
    std::unique_ptr<PageFolder> folder;
    try {
        folder = std::make_unique<PageFolder>(fs::absolute(options.pageDirectory).string());
    } catch (const PageFolderError& e) {
        context.errors << "quillmark: " << shown(e.what()) << "\n";
        return kNotCarriedOut;
    }

    std::unique_ptr<Dos> dos = context.makeDos();
    Program program(context.console, *dos);
    const std::optional<ProgramSettings> settings = pageSettings(program, context.environment);
    PagePlan plan;
    for (StoredDisk& listed : db.disks(DiskOrder::newestFirst, true)) {
        const std::int64_t diskId = listed.id;
        PageCard card{std::move(listed), {}, {}};
        planCardLabel(plan, card, program, settings, db, diskId, *folder);
        plan.cards.push_back(std::move(card));
    }
    const int status = drawPictures(plan, *folder, context);
    folder->removeLeftovers(plan.used);

    const std::string page =
        catalogPage(plan.cards, {db.path(), catalogTimestamp(context.console.clock)});
    try {
        folder->writePage(page);
    } catch (const PageFolderError& e) {
        context.errors << "quillmark: " << shown(e.what()) << "\n";
        return kNotCarriedOut;
    }
    return status;
}

}  // namespace

int runCatalogCommand(const CatalogOptions& options, CatalogContext& context) {
    std::unique_ptr<CollectionDatabase> db = openCatalog(context);
    if (!db) return kNotCarriedOut;
    try {
        if (options.find || options.comment) return find(options, *db, context);
        if (options.listDisks) return listDisks(*db, context);
        if (!options.exportFormat.empty()) return exportCatalog(options, *db, context);
        return writePage(options, *db, context);
    } catch (const CatalogError& error) {
        context.errors << "quillmark: " << shown(error.what()) << "\n";
        return kNotCarriedOut;
    }
}

}  // namespace qm
