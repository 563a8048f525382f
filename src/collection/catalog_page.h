#pragma once
// The collection as one static web page: a card per disk with the picture of its label, its
// comments and its files, and a search box that filters the files by name in the page itself.
// No server and nothing from outside: it works opened from the file system.

#include <string>
#include <vector>

#include "collection/collection_database.h"

namespace qm {

struct PageCard {
    StoredDisk disk;         // with its entries
    std::string labelImage;  // the PNG of its label, relative to the page; empty for none
    std::string labelNote;   // shown under the picture, or instead of it
};

struct PageHeading {
    std::string catalogPath;
    std::string madeAt;  // YYYY-MM-DD HH:MM:SS
};

// The whole HTML document. A query "?find=PATTERN" in the page's address fills the search box.
std::string catalogPage(const std::vector<PageCard>& cards, const PageHeading& heading);

// Text for HTML content and attribute values.
std::string htmlEscaped(const std::string& text);

}  // namespace qm
