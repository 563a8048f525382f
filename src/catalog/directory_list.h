#pragma once
// The catalog listed in the pick list: one 45-character line per entry.

#include <string>

#include "catalog/disk_catalog.h"
#include "console/console.h"
#include "console/pick_list.h"

namespace qm {

// The 45-character listing line of a catalog row: name, size column, date, time.
std::string directoryListLine(const CatalogEntry& entry);

// Lists rows 1.. up to the first empty name in the pick list; with marking on, the excluded rows
// start marked. With no row to list nothing is drawn and the result is chosen 0, rows =
// visibleRows and marks unchanged.
PickListResult showDirectoryList(Console& console, int top, int left, int itemFg, int frameFg,
                                 int bg, int frameStyle, int visibleRows,
                                 const DiskCatalog& catalog, const std::string& marks);

}  // namespace qm
