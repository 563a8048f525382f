#pragma once
// The collection as a static web page, index.html: the heading, a search box and the list of the
// disks, newest first, a card each with the picture of its label, its comments and its files.
// The cards and the search come from the data files of page_data.h, which the page adds as it
// needs them: it opens at once from the file system whatever the collection's size, with no
// server and nothing from outside. A query "?find=PATTERN" in its address fills the search box.

#include <cstdint>
#include <string>
#include <vector>

#include "collection/page_data.h"

namespace qm {

struct PageHeading {
    std::string catalogPath;
    std::string madeAt;  // YYYY-MM-DD HH:MM:SS
};

// What the page lists.
struct PageIndex {
    std::vector<std::int64_t> order;       // the disks' ids, newest first
    std::vector<std::int64_t> nameChunks;  // the chunks of the index, in their order
    long long entries = 0;
    PageChunking chunking;
};

// The cards a page of the list holds: the first is in the page as it opens, the next as the list
// scrolls on.
inline constexpr int kCardsPerPage = 12;

// The whole HTML document.
std::string catalogPage(const PageIndex& index, const PageHeading& heading);

// Text for HTML content and attribute values.
std::string htmlEscaped(const std::string& text);

}  // namespace qm
