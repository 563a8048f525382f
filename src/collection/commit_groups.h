#pragma once
// Batch mode's reads go into the collection catalog in groups, one durable commit each: a group
// is committed once it holds 100 disks or its first disk is 250 ms old, whichever comes first,
// so that a run stopped in the middle (even by SIGKILL) loses its last group at most.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collection/collection_database.h"

namespace qm {

using SteadyTime = std::chrono::steady_clock::time_point;

struct GroupLimits {
    std::size_t disks = 100;
    std::chrono::milliseconds age{250};
};

// When the open group is due: the policy alone, over the times it is given.
class CommitGroups {
public:
    explicit CommitGroups(GroupLimits limits = {}) : limits_(limits) {}
    // A disk joins the open group; the first one opens it.
    void add(SteadyTime now);
    // True when the open group must be committed now: it is full, or as old as the limit.
    bool due(SteadyTime now) const;
    // When the open group's age reaches the limit; none without an open group.
    std::optional<SteadyTime> dueAt() const;
    std::size_t size() const { return size_; }
    void committed() { size_ = 0; }

private:
    GroupLimits limits_;
    std::size_t size_ = 0;
    SteadyTime opened_{};
};

// The open group could not be committed: none of its disks is in the catalog.
struct GroupNotKept : CatalogError {
    GroupNotKept(const std::string& what, std::string firstSource_)
        : CatalogError(what), firstSource(std::move(firstSource_)) {}
    std::string firstSource;  // as the group was given it
};

// The reads of a batch run, kept here until their group is committed in one transaction.
class GroupedReads {
public:
    using Now = std::function<SteadyTime()>;
    explicit GroupedReads(CollectionDatabase& database, GroupLimits limits = {},
                          Now now = std::chrono::steady_clock::now)
        : database_(database), groups_(limits), now_(std::move(now)) {}

    // Adds the read (source names it in a GroupNotKept) and commits the group when it is due.
    // Throws GroupNotKept.
    void add(DiskRead read, const std::string& source);
    // Commits the open group when it is due, or now whatever its age.
    void commitIfDue();
    void commit();
    // The disk as the catalog knows it, a read of the open group included: the group is committed
    // first when it holds the same disk. Throws GroupNotKept or CatalogError.
    std::optional<StoredDisk> lookUp(const CollectionDisk& disk);
    // When the open group is due by its age; none without one.
    std::optional<SteadyTime> dueAt() const { return groups_.dueAt(); }
    // The entries of the disks committed so far.
    std::size_t entriesCommitted() const { return entriesCommitted_; }

private:
    CollectionDatabase& database_;
    CommitGroups groups_;
    Now now_;
    std::vector<DiskRead> open_;
    std::string firstSource_;
    std::size_t entriesCommitted_ = 0;
};

}  // namespace qm
