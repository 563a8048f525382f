/*
 * Compares a disk just read with its catalog record, prints a heading and an aligned list of
 * changes, and returns the result as a VerifyOutcome. Without a record reportVerification stops at
 * unknown; otherwise compareWithRecord supplies the changes and the flags that tell how deep the
 * comparison went. worseOutcome folds two such results into one by rank.
 */
#include "shell/verify_report.h"

#include <algorithm>

#include "base/text.h"
#include "collection/disk_verify.h"

namespace qm {

namespace {

std::string diskName(const CollectionDisk& disk) {
    return (disk.volumeName.empty() ? std::string("(no label)") : disk.volumeName) + " " +
           (disk.volumeSerial ? volumeSerialText(*disk.volumeSerial) : std::string("-"));
}

// Gravity is kept apart from the enum's values, which are exit statuses: partly is 4 there but
// ranks 1 here, while differs is 1 there and ranks 4.
int rank(VerifyOutcome o) {
    switch (o) {
    case VerifyOutcome::differs: return 4;
    case VerifyOutcome::notCarriedOut: return 3;
    case VerifyOutcome::unknown: return 2;
    case VerifyOutcome::partly: return 1;
    case VerifyOutcome::same: return 0;
    }
    return 0;
}

}  // namespace

VerifyOutcome worseOutcome(VerifyOutcome a, VerifyOutcome b) { return rank(a) >= rank(b) ? a : b; }

VerifyOutcome reportVerification(std::ostream& out, const std::string& source,
                                 const std::optional<StoredDisk>& recorded,
                                 const CollectionDisk& now) {
    const std::string shownSource = escapedForTerminal(source);
    if (!recorded) {
        out << shownSource << ": " << escapedForTerminal(diskName(now))
            << " is not in the catalog; nothing to compare (a Read records it)\n";
        return VerifyOutcome::unknown;
    }
    const DiskComparison comparison = compareWithRecord(recorded->disk, now);
    out << shownSource << ": " << escapedForTerminal(diskName(now)) << ", recorded "
        << recorded->readAt << ": ";
    if (comparison.changes.empty()) {
        out << "the same";
    } else {
        out << comparison.changes.size()
            << (comparison.changes.size() == 1 ? " difference" : " differences");
    }
    if (!comparison.folders) {
        out << " (recorded with its root directory alone, by an older Quillmark: the root's "
               "names, sizes, dates and times compared; read it again to record the rest)";
    } else if (!comparison.fingerprints) {
        out << " (recorded without fingerprints: names, sizes, dates and times compared, not "
               "the contents; read it with --checksums to record them)";
    }
    out << "\n";
    // Width is the longest kind in the same list, so the padding below cannot go negative and the
    // paths line up.
    std::size_t width = 0;
    for (const TreeChange& c : comparison.changes)
        width = std::max(width, treeChangeText(c.kind).size());
    for (const TreeChange& c : comparison.changes) {
        const std::string kind = treeChangeText(c.kind);
        out << "  " << kind << std::string(width - kind.size(), ' ') << "  "
            << escapedForTerminal(c.path);
        if (!c.detail.empty()) out << " (" << escapedForTerminal(c.detail) << ")";
        out << "\n";
    }
    // A change outweighs missing fingerprints: one difference in a record without them still gives
    // differs, and partly is left for a comparison that found nothing.
    if (!comparison.changes.empty()) return VerifyOutcome::differs;
    return comparison.fingerprints ? VerifyOutcome::same : VerifyOutcome::partly;
}

}  // namespace qm
