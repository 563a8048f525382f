/*
 * Holds batch reads in memory and writes each group in one transaction. No timer runs here: age is
 * checked only in add and commitIfDue, so a last group needs a closing commit.
 */
#include "collection/commit_groups.h"

#include <algorithm>

namespace qm {

void CommitGroups::add(SteadyTime now) {
    if (size_ == 0) opened_ = now;
    ++size_;
}

bool CommitGroups::due(SteadyTime now) const {
    return size_ > 0 && (size_ >= limits_.disks || now - opened_ >= limits_.age);
}

std::optional<SteadyTime> CommitGroups::dueAt() const {
    if (size_ == 0) return std::nullopt;
    return opened_ + limits_.age;
}

void GroupedReads::add(DiskRead read, const std::string& source) {
    if (open_.empty()) firstSource_ = source;
    open_.push_back(std::move(read));
    groups_.add(now_());
    commitIfDue();
}

void GroupedReads::commitIfDue() {
    if (groups_.due(now_())) commit();
}

void GroupedReads::commit() {
    if (open_.empty()) return;
    // The group is emptied before the write, so when recordReads throws, its reads are dropped,
    // not tried again, and the next add opens a new group.
    std::vector<DiskRead> group = std::move(open_);
    open_.clear();
    groups_.committed();
    try {
        database_.recordReads(group);
    } catch (const CatalogError& error) {
        throw GroupNotKept(error.what(), firstSource_);
    }
    for (const DiskRead& read : group) entriesCommitted_ += read.disk.entries.size();
}

std::optional<StoredDisk> GroupedReads::lookUp(const CollectionDisk& disk) {
    // The database does not hold reads still in open_, so a match there is written first.
    if (std::any_of(open_.begin(), open_.end(),
                    [&](const DiskRead& read) { return sameCatalogDisk(read.disk, disk); }))
        commit();
    return database_.lookUp(disk);
}

}  // namespace qm
