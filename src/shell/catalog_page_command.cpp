#include "shell/catalog_page_command.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "base/fingerprint.h"
#include "base/text.h"
#include "collection/catalog_page.h"
#include "collection/page_data.h"
#include "collection/page_folder.h"
#include "config/config_file.h"
#include "labels/label_layout.h"
#include "program.h"
#include "services/dos_services.h"
#include "shell/collection_session.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr int kNotCarriedOut = 2;

std::string shown(const std::string& text) { return escapedForTerminal(text); }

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
        if (row == kCatalogRows || e.pastRows || inFolder(e)) break;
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
    return labelSetBytes(labelJobOf(program));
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

std::string pictureOf(const PageCard& card) {
    return card.labelImage.empty() ? std::string() : card.labelImage.substr(sizeof "labels/" - 1);
}

// One making of the page: the disks come in the order of their ids, a chunk after another, and
// go out a round of whole chunks of the index at a time, their pictures drawn first.
class PageMaking {
public:
    PageMaking(const PageFolder& folder, CollectionDatabase& db, CatalogContext& context,
               const PageChunking& chunking)
        : folder_(folder),
          db_(db),
          context_(context),
          chunking_(chunking),
          dos_(context.makeDos()),
          program_(context.console, *dos_),
          settings_(pageSettings(program_, context.environment)) {
        // The files on other disks too, marked on their cards.
        for (const DuplicateFile& file : db_.findDuplicates().files)
            for (const DuplicateCopy& copy : file.copies)
                duplicates_[copy.diskId].insert(copy.path);
    }

    void take(StoredDisk& stored) {
        if (!pending_.empty() && pending_.size() >= chunking_.disksPerRound &&
            chunking_.nameChunkOf(pending_.back().disk.id) != chunking_.nameChunkOf(stored.id))
            finishRound();
        PageCard card{std::move(stored), {}, {}};
        if (const auto found = duplicates_.find(card.disk.id); found != duplicates_.end())
            card.duplicates = std::move(found->second);
        planLabel(card);
        entries_ += static_cast<long long>(card.disk.disk.entries.size());
        ids_.insert(card.disk.id);
        pending_.push_back(std::move(card));
    }

    // The page itself, once every disk was taken; its leftovers removed after it. 1 when some
    // label could not be drawn.
    int finish(const std::vector<StoredDisk>& newestFirst, const PageHeading& heading) {
        finishRound();
        PageIndex index;
        index.nameChunks = nameChunks_;
        index.entries = entries_;
        index.chunking = chunking_;
        // The list as the catalog gave it; a disk added between that list and the disks (by
        // another program) is the newest.
        std::unordered_set<std::int64_t> listed;
        for (const StoredDisk& d : newestFirst) listed.insert(d.id);
        for (auto it = ids_.rbegin(); it != ids_.rend(); ++it)
            if (listed.count(*it) == 0) index.order.push_back(*it);
        for (const StoredDisk& d : newestFirst)
            if (ids_.count(d.id) != 0) index.order.push_back(d.id);
        folder_.writePage(catalogPage(index, heading));
        folder_.removeLeftovers(usedPictures_, usedData_);
        return status_;
    }

private:
    // A card's label: the set its last print sent, else as it would print with the
    // configuration; its picture is drawn unless a card before it or an earlier page has it.
    void planLabel(PageCard& card) {
        std::string labelSet = db_.labelSet(card.disk.id);
        int labelSize = card.disk.lastPrint ? card.disk.lastPrint->labelSize : 0;
        if (labelSet.empty() && settings_) {
            labelSet = labelSetAsItWouldPrint(program_, *settings_, card.disk);
            labelSize = settings_->labelSize;
            card.labelNote = "Not printed yet: as it would print with " + settings_->configFileName;
        } else if (labelSet.empty()) {
            card.labelNote = "Not printed yet";
        }
        if (labelSet.empty()) return;
        const std::string name = pictureName(labelSet, labelSize);
        card.labelImage = "labels/" + name;
        if (!usedPictures_.insert(name).second || folder_.hasPicture(name)) return;
        toDraw_.push_back({std::move(labelSet), name, labelSize});
        drawnFor_.push_back(pending_.size());
    }

    // Draws the round's pictures; one that fails is reported, and its cards say why.
    void drawPictures() {
        if (toDraw_.empty()) return;
        const std::vector<std::string> outcomes = context_.drawLabels(folder_.labels(), toDraw_);
        for (std::size_t i = 0; i < toDraw_.size(); ++i) {
            const std::string& name = toDraw_[i].pictureName;
            std::string reason = i < outcomes.size() ? firstLine(outcomes[i]) : "not drawn";
            if (reason.empty() && !folder_.hasPicture(name)) reason = "no whole picture was drawn";
            if (reason.empty()) continue;
            folder_.removePicture(name);
            context_.errors << "quillmark: the label of "
                            << shown(pending_[drawnFor_[i]].disk.disk.source)
                            << " could not be drawn: " << shown(reason) << "\n";
            failed_[name] = reason;
            status_ = 1;
        }
    }

    // The round's pictures drawn, then its chunks' data files written where they changed.
    void finishRound() {
        drawPictures();
        for (PageCard& card : pending_) {
            const std::string name = pictureOf(card);
            if (name.empty()) continue;
            const auto failed = failed_.find(name);
            if (failed != failed_.end()) {
                card.labelImage.clear();
                card.labelNote = "No picture: " + failed->second;
            } else if (const auto size = folder_.pictureSize(name)) {
                card.pictureWidth = size->width;
                card.pictureHeight = size->height;
            }
        }
        eachChunk(&PageChunking::chunkOf, [&](std::int64_t chunk, std::span<const PageCard> cards) {
            writeData(diskChunkName(chunk), diskChunkScript(chunk, cards));
        });
        eachChunk(&PageChunking::nameChunkOf,
                  [&](std::int64_t chunk, std::span<const PageCard> cards) {
                      writeData(nameChunkName(chunk), nameChunkScript(chunk, cards));
                      nameChunks_.push_back(chunk);
                  });
        pending_.clear();
        toDraw_.clear();
        drawnFor_.clear();
    }

    // Calls write with each chunk of the round's cards, the chunks as chunkOfDisk has them.
    template <typename Write>
    void eachChunk(std::int64_t (PageChunking::*chunkOfDisk)(std::int64_t) const, Write write) {
        const auto chunkOf = [&](const PageCard& card) {
            return (chunking_.*chunkOfDisk)(card.disk.id);
        };
        for (std::size_t first = 0; first < pending_.size();) {
            const std::int64_t chunk = chunkOf(pending_[first]);
            std::size_t end = first;
            while (end < pending_.size() && chunkOf(pending_[end]) == chunk) ++end;
            write(chunk, std::span<const PageCard>(pending_.data() + first, end - first));
            first = end;
        }
    }

    void writeData(const std::string& name, const std::string& bytes) {
        folder_.writeDataFile(name, bytes);
        usedData_.insert(name);
    }

    const PageFolder& folder_;
    CollectionDatabase& db_;
    CatalogContext& context_;
    PageChunking chunking_;
    std::unique_ptr<Dos> dos_;
    Program program_;
    std::optional<ProgramSettings> settings_;
    std::map<std::int64_t, std::set<std::string>> duplicates_;
    std::vector<PageCard> pending_;  // the round's cards, by id
    std::vector<LabelPicture> toDraw_;
    std::vector<std::size_t> drawnFor_;  // the card of each picture to draw
    std::set<std::string> usedPictures_;
    std::map<std::string, std::string> failed_;  // the pictures not drawn, and why
    std::set<std::string> usedData_;
    std::vector<std::int64_t> nameChunks_;
    std::set<std::int64_t> ids_;
    long long entries_ = 0;
    int status_ = 0;
};

}  // namespace

int writeCatalogPage(const std::string& directory, CollectionDatabase& db, CatalogContext& context,
                     const PageChunking& chunking) {
    std::unique_ptr<PageFolder> folder;
    try {
        folder = std::make_unique<PageFolder>(fs::absolute(directory).string());
        const std::vector<StoredDisk> newestFirst = db.disks(DiskOrder::newestFirst, false);
        PageMaking making(*folder, db, context, chunking);
        db.eachDisk(DiskOrder::firstRead, true, [&](StoredDisk& disk) { making.take(disk); });
        return making.finish(newestFirst, {db.path(), catalogTimestamp(context.console.clock)});
    } catch (const PageFolderError& e) {
        context.errors << "quillmark: " << shown(e.what()) << "\n";
        return kNotCarriedOut;
    }
}

}  // namespace qm
