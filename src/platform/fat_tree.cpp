/*
 * Lists the whole directory tree of a FAT image, records the damage it meets and, on request,
 * computes a SHA-256 digest for each file that reads completely. The walk is depth first:
 * walkEntries adds an entry, then either enterFolder reads the folder and recurses, or walkFile
 * follows the chain and fingerprints it. The state shared by these steps is the growing tree_ and
 * the owners_ table, which finds loops and cross-links. Entries refer to each other by index into
 * tree_.entries. Damage below the root is noted and the walk goes on, while a root directory or
 * FAT that cannot be read still throws.
 */
#include "platform/fat_tree.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "platform/content_digest.h"
#include "platform/dos_names.h"
#include "platform/vfat_directory.h"

namespace qm {

namespace {

// Indexes into tree_.entries start at 0, so -1 is free to mean no entry. It marks an unclaimed
// cluster in owners_ and the root as a parent.
constexpr std::int32_t kNoOwner = -1;
// A file's data is read in runs of adjacent clusters of up to this many bytes.
constexpr std::size_t kMaxRunBytes = std::size_t{64} << 10;

// Names are 11 bytes padded with blanks, hence the long literals. These entries lead back to the
// folder itself and its parent; followed, they would be reported as loops in each sound
// subdirectory.
bool isDotEntry(const FcbName& name) {
    return std::string_view(name.data(), name.size()) == ".          " ||
           std::string_view(name.data(), name.size()) == "..         ";
}

// Walks the tree once. Every data cluster has at most one owner, the first folder or file whose
// chain reached it: a chain that runs into a cluster held already stops there, so each cluster is
// followed, and read, at most once.
class FatTreeWalk {
public:
    // The table is indexed by cluster number, so it has two unused places for 0 and 1. geometry_
    // is declared before owners_ and must stay so, as it sizes the table.
    FatTreeWalk(FatImage& image, const TreeOptions& options)
        : image_(image),
          geometry_(image.geometry()),
          options_(options),
          owners_(std::size_t{geometry_.clusterCount} + 2, kNoOwner) {
        tree_.checksums = options.checksums;
    }

    DiskTree run() {
        DirectoryReader reader;
        std::vector<NamedDirectoryEntry> root;
        reader.read(image_.rootDirectoryArea(), root);
        std::vector<std::int32_t> ancestors;
        walkEntries(kNoOwner, root, ancestors);
        // Moves the result out, so a walk object serves for one run.
        return std::move(tree_);
    }

private:
    void walkEntries(std::int32_t folder, const std::vector<NamedDirectoryEntry>& entries,
                     std::vector<std::int32_t>& ancestors);
    std::int32_t addEntry(std::int32_t folder, const NamedDirectoryEntry& named);
    void enterFolder(std::int32_t index, std::uint32_t firstCluster,
                     std::vector<std::int32_t>& ancestors);
    std::vector<NamedDirectoryEntry> readFolder(std::int32_t index, std::uint32_t firstCluster);
    void readDirectoryCluster(std::int32_t index, std::uint32_t cluster, DirectoryReader& reader,
                              std::vector<NamedDirectoryEntry>& entries);
    bool chainGoesOn(std::int32_t index, std::uint32_t from, std::uint32_t next);
    void walkFile(std::int32_t index, const FatDirectoryEntry& file);
    std::vector<std::uint32_t> fileChain(std::int32_t index, const FatDirectoryEntry& file);
    void fingerprint(std::int32_t index, const std::vector<std::uint32_t>& clusters);

    std::string describeLink(std::uint32_t value) const;
    // The root has no entry in the tree, so a negative index gets its path from a static string.
    const std::string& pathOf(std::int32_t index) const {
        static const std::string root = "\\";
        return index < 0 ? root : tree_.entries[static_cast<std::size_t>(index)].path;
    }
    // The reference lasts only until addEntry appends again, which may move the entries; across a
    // recursion keep the index instead.
    DiskTreeEntry& entry(std::int32_t index) {
        return tree_.entries[static_cast<std::size_t>(index)];
    }
    std::int32_t& ownerOf(std::uint32_t cluster) { return owners_[cluster]; }
    void damage(std::int32_t index, TreeDamageKind kind, std::string what) {
        tree_.damage.push_back({pathOf(index), kind, std::move(what)});
    }
    // Keeps the smallest offset reported. A chain that breaks off at byte 4096 sets 4096; if
    // fingerprint then meets a bad sector at 1024, the result is 1024.
    void unreadableFrom(std::int32_t index, std::uint64_t offset) {
        std::optional<std::uint64_t>& from = entry(index).unreadableFrom;
        from = std::min(from.value_or(offset), offset);
    }

    FatImage& image_;
    const FatGeometry& geometry_;
    TreeOptions options_;
    DiskTree tree_;
    std::vector<std::int32_t> owners_;  // per cluster, the entry whose chain holds it
    // Shared by directory reading and fingerprint, so its contents do not survive a step into
    // another entry.
    std::vector<std::uint8_t> buffer_;
    Sha256 sha256_;
};

// Disk order decides ownership: where two files share a cluster, the one visited first keeps it
// and the later one gets the damage note. A folder's contents are walked before the entry that
// follows it.
void FatTreeWalk::walkEntries(std::int32_t folder, const std::vector<NamedDirectoryEntry>& entries,
                              std::vector<std::int32_t>& ancestors) {
    for (const NamedDirectoryEntry& named : entries) {
        const FatDirectoryEntry& e = named.entry;
        if ((e.attributes & dos_attr::volume) != 0 || isDotEntry(e.name)) continue;
        const std::int32_t index = addEntry(folder, named);
        if (e.attributes & dos_attr::directory)
            enterFolder(index, e.firstCluster, ancestors);
        else
            walkFile(index, e);
    }
}

std::int32_t FatTreeWalk::addEntry(std::int32_t folder, const NamedDirectoryEntry& named) {
    const FatDirectoryEntry& e = named.entry;
    DiskTreeEntry added;
    added.shortName = fcbDisplayName(e.name);
    // The root is treated apart because its path is already a backslash; joining to it would
    // double the separator. DOS in the root becomes \DOS, and SUB in it \DOS\SUB.
    const bool inRoot = folder < 0;
    added.path = (inRoot ? "" : pathOf(folder)) + "\\" + added.shortName;
    added.longName = named.longName;
    // Without a long name the short one stands in, converted from code page 437, so that longPath
    // is UTF-8 in that part too.
    added.longPath = (inRoot ? "" : entry(folder).longPath) + "\\" +
                     (named.longName.empty() ? cp437StringToUtf8(added.shortName) : named.longName);
    added.parent = folder;
    added.attributes = e.attributes;
    added.time = e.time;
    added.date = e.date;
    // A folder's size field is not used; its extent is known only from its chain.
    added.size = (e.attributes & dos_attr::directory) ? 0 : e.size;
    tree_.entries.push_back(std::move(added));
    return static_cast<std::int32_t>(tree_.entries.size() - 1);
}

// Checks before it reads. A folder refused here stays in the tree, without children and with one
// damage record that says why.
void FatTreeWalk::enterFolder(std::int32_t index, std::uint32_t firstCluster,
                              std::vector<std::int32_t>& ancestors) {
    // Each level adds at least a backslash to the path, so this limit also bounds the depth of the
    // recursion.
    if (entry(index).path.size() > kMaxDosFolderPath) {
        damage(index, TreeDamageKind::tooDeep,
               "a folder deeper than DOS goes (its path is longer than " +
                   std::to_string(kMaxDosFolderPath) + " characters): not read");
        return;
    }
    // Cluster 0 stands for the root, which is proper in a ".." entry; those were skipped already,
    // so a folder that holds it here would list the root again beneath itself.
    if (firstCluster == 0) {
        damage(index, TreeDamageKind::folderLoop, "it points to the root directory");
        return;
    }
    if (!image_.isDataCluster(firstCluster)) {
        damage(
            index, TreeDamageKind::clusterOutOfRange,
            "its first cluster, " + std::to_string(firstCluster) + ", lies outside the data area");
        return;
    }
    const std::int32_t owner = ownerOf(firstCluster);
    if (owner != kNoOwner) {
        // ancestors holds the folders from the root down to the one being listed. An owner among
        // them means a loop; another owner, file or folder, is merely a shared cluster.
        if (std::find(ancestors.begin(), ancestors.end(), owner) != ancestors.end())
            damage(index, TreeDamageKind::folderLoop,
                   "it points to " + pathOf(owner) + ", a folder it lies in");
        else
            damage(index, TreeDamageKind::crossLinked,
                   "its first cluster, " + std::to_string(firstCluster) + ", is held by " +
                       pathOf(owner));
        return;
    }
    // The whole folder is read before any child is entered. Its clusters are then claimed ahead of
    // its children's, and buffer_ is free for them to reuse.
    const std::vector<NamedDirectoryEntry> entries = readFolder(index, firstCluster);
    ancestors.push_back(index);
    walkEntries(index, entries, ancestors);
    ancestors.pop_back();
}

std::vector<NamedDirectoryEntry> FatTreeWalk::readFolder(std::int32_t index,
                                                         std::uint32_t firstCluster) {
    // One reader serves the whole chain, so what it has seen in one cluster, the end entry
    // included, carries over to the next.
    DirectoryReader reader;
    std::vector<NamedDirectoryEntry> entries;
    std::uint32_t cluster = firstCluster;
    while (true) {
        // Claimed before the link is followed, so that a chain leading back to this folder, even
        // to the same cluster, shows as a loop in chainGoesOn.
        ownerOf(cluster) = index;
        readDirectoryCluster(index, cluster, reader, entries);
        // An end entry ends the directory; the chain need not be followed further.
        if (reader.ended()) break;
        const std::uint32_t next = image_.fatEntry(cluster);
        if (image_.isEndOfChain(next) || !chainGoesOn(index, cluster, next)) break;
        cluster = next;
    }
    return entries;
}

void FatTreeWalk::readDirectoryCluster(std::int32_t index, std::uint32_t cluster,
                                       DirectoryReader& reader,
                                       std::vector<NamedDirectoryEntry>& entries) {
    buffer_.resize(geometry_.clusterBytes());
    const std::span<std::uint8_t> area(buffer_);
    const std::uint64_t offset = image_.clusterOffset(cluster);
    ByteSource& source = image_.source();
    // One read for the whole cluster is the usual case; only when it fails are the sectors tried
    // singly.
    if (source.read(offset, area)) {
        reader.read(area, entries);
        return;
    }
    // Sector by sector: the entries of the sectors that read are kept.
    bool noted = false;
    for (std::size_t at = 0; at < area.size() && !reader.ended(); at += geometry_.bytesPerSector) {
        const std::span<std::uint8_t> sector = area.subspan(at, geometry_.bytesPerSector);
        if (source.read(offset + at, sector)) {
            reader.read(sector, entries);
            continue;
        }
        // The reader is told of the gap, so that it does not take the sectors on either side for
        // adjacent ones.
        reader.skipUnreadable();
        // One record per cluster, however many of its sectors fail.
        if (!noted)
            damage(index, TreeDamageKind::unreadable,
                   "a sector of its directory in cluster " + std::to_string(cluster) +
                       " cannot be read; the entries there are not listed");
        noted = true;
    }
}

// True only when next is a data cluster that nobody holds; otherwise it records one damage and the
// caller stops. Callers must test for the end mark first, or it would be reported as a cluster
// outside the data area.
bool FatTreeWalk::chainGoesOn(std::int32_t index, std::uint32_t from, std::uint32_t next) {
    const bool inData = image_.isDataCluster(next);
    // The table is consulted only for a data cluster: a damaged link such as FFF7h could index
    // past its end.
    const std::int32_t owner = inData ? ownerOf(next) : kNoOwner;
    if (inData && owner == kNoOwner) return true;
    const std::string step = "its cluster chain leads from cluster " + std::to_string(from);
    if (!inData)
        damage(index, TreeDamageKind::clusterOutOfRange, step + " to " + describeLink(next));
    else if (owner == index)
        damage(index, TreeDamageKind::chainLoop,
               "its cluster chain loops back from cluster " + std::to_string(from) +
                   " to cluster " + std::to_string(next));
    else
        damage(index, TreeDamageKind::crossLinked,
               step + " into cluster " + std::to_string(next) + ", held by " + pathOf(owner));
    return false;
}

std::string FatTreeWalk::describeLink(std::uint32_t value) const {
    // Cannot be confused with a real cluster: the geometry limits keep the highest number at FF5h
    // on FAT12 and FFF5h on FAT16.
    const std::uint32_t badMark = geometry_.type == FatType::fat12 ? 0xFF7 : 0xFFF7;
    if (value == 0) return "a free cluster";
    if (value == badMark) return "the mark of a bad cluster";
    return "cluster " + std::to_string(value) + ", outside the data area";
}

void FatTreeWalk::walkFile(std::int32_t index, const FatDirectoryEntry& file) {
    const std::vector<std::uint32_t> clusters = fileChain(index, file);
    if (options_.checksums) fingerprint(index, clusters);
    // Asked once after both steps, since either may have set the offset; a file with a broken
    // chain and a bad sector counts once.
    if (entry(index).unreadableFrom) ++tree_.unreadableFiles;
}

// The file's clusters as far as its chain is sound, each taken for it; where the chain breaks
// off before the size, the damage is recorded and the file is unreadable from there.
std::vector<std::uint32_t> FatTreeWalk::fileChain(std::int32_t index,
                                                  const FatDirectoryEntry& file) {
    std::vector<std::uint32_t> clusters;
    // No cluster is claimed for an empty file, and the first cluster it may name is not checked.
    if (file.size == 0) return clusters;
    const std::uint64_t clusterBytes = geometry_.clusterBytes();
    const std::uint64_t needed = (std::uint64_t{file.size} + clusterBytes - 1) / clusterBytes;
    std::uint32_t cluster = file.firstCluster;
    if (!image_.isDataCluster(cluster)) {
        damage(index, TreeDamageKind::clusterOutOfRange,
               "its first cluster, " + std::to_string(cluster) + ", lies outside the data area");
        unreadableFrom(index, 0);
        return clusters;
    }
    while (true) {
        const std::int32_t owner = ownerOf(cluster);
        // Needed for the first cluster, which no link has led to; the later ones have passed
        // chainGoesOn already.
        if (owner != kNoOwner) {
            damage(index, TreeDamageKind::crossLinked,
                   "from byte " + std::to_string(clusters.size() * clusterBytes) +
                       " its clusters are those of " + pathOf(owner));
            break;
        }
        ownerOf(cluster) = index;
        clusters.push_back(cluster);
        // A chain that continues beyond the size is not followed: its further clusters stay
        // unclaimed and no damage is noted. 2500 bytes in clusters of 1024 need three.
        if (clusters.size() == needed) return clusters;
        const std::uint32_t next = image_.fatEntry(cluster);
        if (image_.isEndOfChain(next)) {
            damage(index, TreeDamageKind::chainTooShort,
                   "its cluster chain ends at byte " +
                       std::to_string(clusters.size() * clusterBytes) + ", before its size of " +
                       std::to_string(file.size) + " bytes");
            break;
        }
        if (!chainGoesOn(index, cluster, next)) break;
        cluster = next;
    }
    // Reached only from the breaks above. If the chain of that file ends after two clusters, it is
    // unreadable from byte 2048, and the two sound clusters are still returned.
    unreadableFrom(index, clusters.size() * clusterBytes);
    return clusters;
}

// Reads the clusters in runs of adjacent ones; the first sector that cannot be read ends the
// reading, and the file has no fingerprint then.
void FatTreeWalk::fingerprint(std::int32_t index, const std::vector<std::uint32_t>& clusters) {
    const std::uint64_t clusterBytes = geometry_.clusterBytes();
    const std::uint64_t sectorBytes = geometry_.bytesPerSector;
    // A broken chain gives fewer clusters than the size needs, and then they set the limit. Such a
    // file gets no digest, but it is still read, to find a sector that fails earlier.
    const std::uint64_t total =
        std::min<std::uint64_t>(entry(index).size, clusters.size() * clusterBytes);
    // A cluster can exceed the run limit: 128 sectors of 4096 bytes make 512 KB. The buffer always
    // takes at least one.
    buffer_.resize(std::max<std::size_t>(kMaxRunBytes, clusterBytes));
    std::uint64_t done = 0;
    for (std::size_t k = 0; k < clusters.size();) {
        std::size_t run = 1;
        // Clusters 5, 6, 7, 10 are read as a run of three and a run of one, as long as the run
        // fits the buffer.
        while (k + run < clusters.size() && clusters[k + run] == clusters[k] + run &&
               (run + 1) * clusterBytes <= buffer_.size())
            ++run;
        // The end is rounded up to a sector, not a cluster: for 2500 bytes in 512-byte sectors it
        // asks for 2560 of the 3072 bytes allocated. A bad sector in the unused rest of the last
        // cluster does not spoil the file.
        const std::uint64_t wanted = std::min<std::uint64_t>(
            run * clusterBytes, (total - done + sectorBytes - 1) / sectorBytes * sectorBytes);
        const std::span<std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(wanted));
        const std::size_t got =
            readAsFarAsPossible(image_.source(), image_.clusterOffset(clusters[k]), bytes,
                                static_cast<std::size_t>(sectorBytes));
        // The padding read after the file's last byte is kept out of the digest: 2500 of those
        // 2560 bytes are added.
        const std::uint64_t useful = std::min<std::uint64_t>(got, total - done);
        sha256_.add(bytes.first(static_cast<std::size_t>(useful)));
        if (got < wanted) {
            unreadableFrom(index, done + got);
            break;
        }
        done += useful;
        k += run;
    }
    // The hasher is a member shared by successive files, and hex is called for each of them, even
    // where the digest is then dropped. A file of size 0 gets the digest of no bytes.
    const std::string digest = sha256_.hex();
    if (!entry(index).unreadableFrom) entry(index).sha256 = digest;
}

}  // namespace

// Returns the length of the readable start of the range. With 2560 bytes asked for and the fourth
// 512-byte sector bad, it returns 1536. Sectors after the first bad one are not tried, and the
// buffer beyond the returned length must not be used.
std::size_t readAsFarAsPossible(ByteSource& source, std::uint64_t offset,
                                std::span<std::uint8_t> buffer, std::size_t sectorBytes) {
    if (source.read(offset, buffer)) return buffer.size();
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t n = std::min(sectorBytes, buffer.size() - done);
        if (!source.read(offset + done, buffer.subspan(done, n))) break;
        done += n;
    }
    return done;
}

DiskTree readFatTree(FatImage& image, const TreeOptions& options) {
    return FatTreeWalk(image, options).run();
}

}  // namespace qm
