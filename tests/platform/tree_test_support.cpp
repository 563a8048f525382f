/*
 * Turns a FAT image as mtools lists it and as the walker's tree describes it into the same sorted
 * rows of text, so that two lists can be compared directly. An in-memory byte source checks each
 * read against its failing sectors before it counts or copies anything. The patch helpers work on
 * the raw image: they take the geometry afresh from its BPB, turn clusters and stored names into
 * byte offsets, and overwrite the bytes there. An offset from entryOffset is what setFirstCluster
 * expects. Lookups that find nothing throw, so a test stops there.
 */
#include "tree_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "base/text.h"
#include "support/fat_test_image.h"

namespace qm::test {

namespace {

std::string capitals(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The year since 1980 lies in the top seven bits, then four bits of month and five of day: 2A43h
// gives 21, 2 and 3, so "2001-02-03".
std::string dateText(std::uint16_t date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 15,
                  date & 31);
    return text;
}

// The hour has no leading zero and the two-second count in the low five bits is dropped, since
// mdir's listing has neither: 48A0h gives "9:05".
std::string timeText(std::uint16_t time) {
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", time >> 11, (time >> 5) & 63);
    return text;
}

}  // namespace

bool TestSectors::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    // The offset is compared first, so the subtraction cannot wrap, and no sum of offset and
    // length is formed that could overflow.
    if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) return false;
    // An empty read succeeds uncounted; without this, offset 0 would make the last byte's position
    // below wrap round.
    if (buffer.empty()) return true;
    const std::uint64_t first = offset / sectorBytes_;
    const std::uint64_t last = (offset + buffer.size() - 1) / sectorBytes_;
    // All sectors touched are checked before any is counted, so a failed read leaves the buffer
    // and both counters as they were. With 512-byte sectors, 24 bytes from offset 500 touch
    // sectors 0 and 1, and either one failing fails the whole read.
    for (std::uint64_t s = first; s <= last; ++s) {
        if (failing_.count(s) != 0) return false;
    }
    for (std::uint64_t s = first; s <= last; ++s) ++readsPerSector_[s];
    std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    bytesRead_ += buffer.size();
    return true;
}

std::ostream& operator<<(std::ostream& out, const TreeRow& row) {
    return out << "{" << row.path << " " << row.shortName << " " << row.size << " " << row.date
               << " " << row.time << "}";
}

std::vector<TreeRow> mdirTreeRows(const std::string& image) {
    const std::string listing =
        mustRun({"env", "LC_ALL=C.UTF-8", "mdir", "-/", "-a", "-i", image, "::"});
    static const std::regex directoryLine(R"(^Directory for ::/(.*)$)");
    // The groups are the name, an optional extension, "<DIR>" or the size, the date, the time, and
    // the rest of the line, where a long name may follow.
    static const std::regex entryLine(
        R"(^(\S+)(?: +(\S{1,3}))? +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+:\d\d)(.*)$)");
    std::vector<TreeRow> rows;
    std::string folder;
    std::istringstream lines(listing);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, directoryLine)) {
            // The root matches with an empty group and gives "", so its files become "\FILE";
            // "GAMES/DOOM" becomes "\GAMES\DOOM".
            folder = m[1].str().empty() ? "" : "\\" + m[1].str();
            std::replace(folder.begin(), folder.end(), '/', '\\');
        } else if (std::regex_match(line, m, entryLine)) {
            const std::string shown = m[2].matched ? m[1].str() + "." + m[2].str() : m[1].str();
            if (shown == "." || shown == "..") continue;
            const std::string rest = m[6].str();
            // Two characters stand between the minutes and the long name; a rest no longer than
            // that means there is none, and the path then ends in the 8.3 name as shown, small
            // letters kept.
            const std::string longName = rest.size() > 2 ? rest.substr(2) : "";
            rows.push_back({folder + "\\" + (longName.empty() ? shown : longName), capitals(shown),
                            m[3].str(), m[4].str(), m[5].str()});
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<TreeRow> treeRows(const DiskTree& tree) {
    std::vector<TreeRow> rows;
    for (const DiskTreeEntry& e : tree.entries) {
        const bool folder = (e.attributes & 0x10) != 0;
        rows.push_back({e.longPath, cp437StringToUtf8(e.shortName),
                        folder ? "<DIR>" : std::to_string(e.size), dateText(e.date),
                        timeText(e.time)});
    }
    // Rows compare by path first. Both lists are sorted alike, so the order of entries on the disk
    // does not matter.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::uint32_t> clustersOf(const std::string& image, const std::string& dosPath) {
    const std::string shown = mustRun({"mshowfat", "-i", image, "::" + dosPath});
    static const std::regex run(R"(<(\d+)(?:-(\d+))?>)");
    std::vector<std::uint32_t> clusters;
    // mshowfat writes runs such as "<2-5>" or a single "<9>"; together these give 2, 3, 4, 5, 9.
    // The order of the runs is kept, so a fragmented file keeps its chain order.
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), run);
         it != std::sregex_iterator(); ++it) {
        const auto first = static_cast<std::uint32_t>(std::stoul((*it)[1].str()));
        const auto last =
            (*it)[2].matched ? static_cast<std::uint32_t>(std::stoul((*it)[2].str())) : first;
        for (std::uint32_t c = first; c <= last; ++c) clusters.push_back(c);
    }
    if (clusters.empty()) throw std::runtime_error("mshowfat: " + shown);
    return clusters;
}

FatGeometry geometryOf(const std::vector<std::uint8_t>& image) {
    FatGeometry g;
    if (!geometryFromBpb(image, image.size(), g)) throw std::runtime_error("no BPB");
    return g;
}

// Data clusters are numbered from 2, so a smaller number must not be passed. With data from sector
// 33, one sector per cluster and 512 bytes per sector, cluster 5 starts at (33 + 3) * 512 = 18432.
std::uint64_t clusterStart(const FatGeometry& g, std::uint32_t cluster) {
    return (std::uint64_t{g.dataStartSector} + std::uint64_t{cluster - 2} * g.sectorsPerCluster) *
           g.bytesPerSector;
}

std::size_t entryOffset(const std::vector<std::uint8_t>& image, std::uint32_t folderCluster,
                        std::string_view storedName) {
    const FatGeometry g = geometryOf(image);
    const std::uint64_t start = folderCluster == 0
                                    ? std::uint64_t{g.rootStartSector} * g.bytesPerSector
                                    : clusterStart(g, folderCluster);
    const std::uint64_t bytes =
        folderCluster == 0 ? std::uint64_t{g.rootEntries} * 32 : g.clusterBytes();
    for (std::uint64_t at = start; at < start + bytes; at += 32) {
        // Attribute 0Fh marks a long-name slot, whose first bytes are a sequence number and text,
        // not an 8.3 name. The comparison takes 11 bytes, so storedName must hold that many,
        // padded with spaces.
        if (image[at + 11] != 0x0F && std::memcmp(&image[at], storedName.data(), 11) == 0)
            return static_cast<std::size_t>(at);
    }
    throw std::runtime_error("no entry " + std::string(storedName));
}

void setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value) {
    const FatGeometry g = geometryOf(image);
    for (unsigned copy = 0; copy < g.fatCount; ++copy) {
        const std::size_t fat =
            (std::size_t{g.reservedSectors} + std::size_t{copy} * g.sectorsPerFat) *
            g.bytesPerSector;
        if (g.type == FatType::fat16) {
            image[fat + cluster * 2] = static_cast<std::uint8_t>(value);
            image[fat + cluster * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
            continue;
        }
        // FAT12 packs two entries into three bytes. Clusters 4 and 5 start at bytes 6 and 7 of the
        // FAT and share byte 7, so the pair is read first and the neighbour's four bits are kept.
        const std::size_t at = fat + cluster * 3 / 2;
        std::uint16_t pair = static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
        // An odd cluster owns the upper 12 bits of the pair, an even one the lower 12; in both
        // cases higher bits of value are cut off.
        pair = (cluster & 1) ? static_cast<std::uint16_t>((pair & 0x000F) | (value << 4))
                             : static_cast<std::uint16_t>((pair & 0xF000) | (value & 0x0FFF));
        image[at] = static_cast<std::uint8_t>(pair);
        image[at + 1] = static_cast<std::uint8_t>(pair >> 8);
    }
}

void setFirstCluster(std::vector<std::uint8_t>& image, std::size_t entry, std::uint16_t cluster) {
    image[entry + 26] = static_cast<std::uint8_t>(cluster);
    image[entry + 27] = static_cast<std::uint8_t>(cluster >> 8);
}

// The result refers into the tree, so the tree must outlive it. The path must match exactly, in
// the DOS form and not the long one.
const DiskTreeEntry& entryAt(const DiskTree& tree, std::string_view path) {
    for (const DiskTreeEntry& e : tree.entries) {
        if (e.path == path) return e;
    }
    throw std::runtime_error("no entry " + std::string(path) + " in the tree");
}

// The lines keep the order in which the tree holds its damage; unlike the rows, they are not
// sorted.
std::vector<std::string> damageOf(const DiskTree& tree) {
    std::vector<std::string> lines;
    for (const TreeDamage& d : tree.damage)
        lines.push_back(d.path + ": " + std::string(treeDamageKindName(d.kind)));
    return lines;
}

}  // namespace qm::test
