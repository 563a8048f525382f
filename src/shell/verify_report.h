#pragma once
// What --verify says of a disk read again: the changes since its record in the collection
// catalog, and how far it could compare.

#include <optional>
#include <ostream>
#include <string>

#include "collection/collection_database.h"

namespace qm {

// The exit statuses of --verify, also the outcome of one disk of a stack.
enum class VerifyOutcome {
    same = 0,
    differs = 1,
    notCarriedOut = 2,  // no catalog, or the disk could not be read
    unknown = 3,        // the catalog does not know the disk
    partly = 4,         // the same as far as compared: recorded without fingerprints
};

// The disk read now (with fingerprints) against recorded, its record (none when the catalog does
// not know it), written to out as a heading and a line for each change.
VerifyOutcome reportVerification(std::ostream& out, const std::string& source,
                                 const std::optional<StoredDisk>& recorded,
                                 const CollectionDisk& now);

// Of two disks' outcomes, what a stack of them ends with: a difference first, then a disk not
// verified, one not known, one compared in part.
VerifyOutcome worseOutcome(VerifyOutcome a, VerifyOutcome b);

}  // namespace qm
