/*
 * Records a host directory tree as a flat list of entries, with optional SHA-256 checksums and a
 * list of the places that could not be recorded. HostTreeWalk goes depth first: walkFolder lists a
 * folder, addEntry appends each entry with the index of its parent, and then files are
 * fingerprinted and folders entered. Trouble in one folder or file is noted in the tree and the
 * walk goes on, except that reaching the entry limit ends it.
 */
#include "platform/host_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/content_digest.h"
#include "platform/dos.h"
#include "platform/host_directory.h"

namespace qm {

namespace {

constexpr std::size_t kReadBytes = std::size_t{64} << 10;

// Host names are bytes; the tree's long names are UTF-8, with U+FFFD for what is none.
std::string asUtf8(std::string_view name) {
    std::string text;
    while (!name.empty()) {
        // A length of 0 consumes all that is left as a single U+FFFD, so the loop ends whatever
        // the bytes are.
        const Utf8Character c = decodeUtf8(name);
        const std::size_t taken = c.length == 0 ? name.size() : c.length;
        if (c.codePoint == kNotUtf8 || c.length == 0)
            appendUtf8(text, 0xFFFD);
        else
            text.append(name.substr(0, taken));
        name.remove_prefix(taken);
    }
    return text;
}

class HostTreeWalk {
public:
    HostTreeWalk(const TreeOptions& options, std::size_t maxEntries)
        : options_(options), maxEntries_(maxEntries) {
        tree_.checksums = options.checksums;
    }

    // The root's identity goes in first, so meeting the root again further down is reported as a
    // loop. The tree is moved out at the end, so a walk object serves for one run.
    DiskTree run(const std::string& root) {
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0) entered_.insert({st.st_dev, st.st_ino});
        walkFolder(-1, root);
        return std::move(tree_);
    }

private:
    void walkFolder(std::int32_t folder, const std::string& hostDir);
    std::int32_t addEntry(std::int32_t folder, const HostEntry& host);
    void enterFolder(std::int32_t index, const std::string& hostPath);
    void fingerprint(std::int32_t index, const std::string& hostPath);

    // Index -1 stands for the root, which has no entry of its own.
    const std::string& pathOf(std::int32_t index) const {
        static const std::string root = "\\";
        return index < 0 ? root : tree_.entries[static_cast<std::size_t>(index)].path;
    }
    // The reference is good until the next addEntry, whose push_back may move the entries; callers
    // therefore keep the index and ask again.
    DiskTreeEntry& entry(std::int32_t index) {
        return tree_.entries[static_cast<std::size_t>(index)];
    }
    void damage(std::int32_t index, TreeDamageKind kind, std::string what) {
        tree_.damage.push_back({pathOf(index), kind, std::move(what)});
    }

    TreeOptions options_;
    std::size_t maxEntries_;
    DiskTree tree_;
    // Device and inode together identify a folder whatever path leads to it.
    std::set<std::pair<dev_t, ino_t>> entered_;
    bool full_ = false;
};

void HostTreeWalk::walkFolder(std::int32_t folder, const std::string& hostDir) {
    std::vector<HostEntry> entries;
    try {
        entries = listHostDirectory(hostDir);
    } catch (const DosError& e) {
        damage(folder, TreeDamageKind::unreadable, "the folder cannot be read: " + e.detail);
        return;
    }
    for (const HostEntry& host : entries) {
        // Tested before adding, so the list never exceeds the limit: with a limit of 3, the fourth
        // entry triggers the report. full_ keeps the outer folders, as the recursion unwinds, from
        // reporting it again.
        if (tree_.entries.size() >= maxEntries_) {
            if (!full_)
                damage(folder, TreeDamageKind::tooManyEntries,
                       "more than " + std::to_string(maxEntries_) +
                           " entries: the rest of the tree is not recorded");
            full_ = true;
        }
        if (full_) return;
        const std::int32_t index = addEntry(folder, host);
        const std::string hostPath = hostDir + "/" + host.hostName;
        struct stat link {};
        // lstat describes the link, not its target. A link marked as a directory is listed but not
        // entered, which keeps links from leading the walk in circles or out of the tree.
        entry(index).symbolicLink = ::lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if ((host.attributes & dos_attr::directory) == 0) {
            if (options_.checksums) fingerprint(index, hostPath);
            if (entry(index).unreadableFrom) ++tree_.unreadableFiles;
        } else if (!entry(index).symbolicLink) {
            enterFolder(index, hostPath);
        }
    }
}

std::int32_t HostTreeWalk::addEntry(std::int32_t folder, const HostEntry& host) {
    DiskTreeEntry added;
    added.shortName = fcbDisplayName(host.dosName);
    const bool inRoot = folder < 0;
    added.path = (inRoot ? "" : pathOf(folder)) + "\\" + added.shortName;
    // The comparison is exact, so readme.txt also keeps its host name beside README.TXT. In \DOCS,
    // longname1.txt with the alias LONGNA~1.TXT gets the path \DOCS\LONGNA~1.TXT and the long path
    // \DOCS\longname1.txt.
    if (host.hostName != added.shortName) added.longName = asUtf8(host.hostName);
    added.longPath = (inRoot ? "" : entry(folder).longPath) + "\\" +
                     (added.longName.empty() ? cp437StringToUtf8(added.shortName) : added.longName);
    added.parent = folder;
    added.attributes = host.attributes;
    added.time = host.time;
    added.date = host.date;
    added.size = host.size;
    tree_.entries.push_back(std::move(added));
    return static_cast<std::int32_t>(tree_.entries.size() - 1);
}

void HostTreeWalk::enterFolder(std::int32_t index, const std::string& hostPath) {
    // The limit applies to the 8.3 path. The folder's own entry stays in the tree; just its
    // content is left out.
    if (entry(index).path.size() > kMaxDosFolderPath) {
        damage(index, TreeDamageKind::tooDeep,
               "a folder deeper than DOS goes (its path is longer than " +
                   std::to_string(kMaxDosFolderPath) + " characters): not read");
        return;
    }
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        damage(index, TreeDamageKind::unreadable, "the folder cannot be read");
        return;
    }
    // insert reports false in second when the pair is already present, so one call both tests and
    // records the folder.
    if (!entered_.insert({st.st_dev, st.st_ino}).second) {
        damage(index, TreeDamageKind::folderLoop,
               "the same folder as one listed before (a mount inside the tree): not read again");
        return;
    }
    walkFolder(index, hostPath);
}

void HostTreeWalk::fingerprint(std::int32_t index, const std::string& hostPath) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    const UniqueFd fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        // Unreadable from byte 0: not even the first byte could be had.
        entry(index).unreadableFrom = 0;
        return;
    }
    Sha256 sha256;
    std::vector<std::uint8_t> buffer(kReadBytes);
    std::uint64_t done = 0;
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Holds the number of bytes read before the failure: after two full reads of 65536
            // bytes it is 131072.
            entry(index).unreadableFrom = done;
            break;
        }
        if (n == 0) break;
        sha256.add(std::span(buffer).first(static_cast<std::size_t>(n)));
        done += static_cast<std::uint64_t>(n);
    }
    // A digest of part of a file would pass for that of the whole, so a failed read leaves none.
    if (!entry(index).unreadableFrom) entry(index).sha256 = sha256.hex();
}

}  // namespace

DiskTree readHostTree(const std::string& root, const TreeOptions& options, std::size_t maxEntries) {
    return HostTreeWalk(options, maxEntries).run(root);
}

}  // namespace qm
