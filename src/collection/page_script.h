#pragma once
// The script of the collection's page (catalog_page.h): the cards built from the data files of
// page_data.h as the list scrolls, and the search through their name indexes.

#include <string_view>

namespace qm {

extern const std::string_view kCatalogPageScript;

}  // namespace qm
