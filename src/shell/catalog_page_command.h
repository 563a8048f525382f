#pragma once
// --catalog-html DIR: the collection's page made in DIR (collection/catalog_page.h), its data
// files (collection/page_data.h) and the pictures of the disks' labels, drawn by the context's
// helpers; made again, it draws only the labels that changed, rewrites only the data files that
// changed and removes what it no longer uses.

#include <string>

#include "collection/collection_database.h"
#include "collection/page_data.h"
#include "shell/catalog_commands.h"

namespace qm {

// 0 when done, 1 when the page was written but some label could not be drawn, 2 when the page
// could not be made (a message says why). The chunks of the page's data as chunking says. Throws
// CatalogError when the catalog cannot be read.
int writeCatalogPage(const std::string& directory, CollectionDatabase& db, CatalogContext& context,
                     const PageChunking& chunking = {});

}  // namespace qm
