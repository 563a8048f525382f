#pragma once
// The View command: the catalog listed, and the entries marked with the space bar removed.

#include <string>

#include "catalog/disk_catalog.h"
#include "console/console.h"

namespace qm {

// Refuses while no disk has been read. choice is the main menu's result variable: it is lent to
// the list for the chosen line and set back to 0. The excluded rows start marked; the rows
// marked when the list closes are removed, the others are on the labels.
void viewAndTag(Console& console, DiskCatalog& catalog, int& choice);

// Removes the rows 1..entryCount whose character in marks is "1" ("1" for row k at position k),
// moving the rows below up with all their fields. The others keep their order.
void removeMarkedEntries(DiskCatalog& catalog, const std::string& marks);

}  // namespace qm
