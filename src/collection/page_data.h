#pragma once
// The data of the collection's page, in files of JavaScript the page adds to itself as it needs
// them (a browser reads no other file of the file system): the disks in small chunks of
// consecutive ids, read as their cards are shown, and the index of their names that the search
// goes through, in larger chunks. Each file is a call of the page's own function with JSON,
// every text escaped so that nothing in a name can end the script or the string.
//
// A disk:   {"id":12, "label":"GAMES", "serial":"1A2B-3C4D", "source":..., "read":"12/20/2026",
//            "entries":2, "free":1024, "total":1457664, "printed":..., "comments":[...],
//            "picture":"labels/label-....svg", "pictureSize":[270,162], "note":...,
//            "files":{"name":[...], "size":[...], "date":[...], "time":[...],
//                     "attributes":[...], "comment":[...], "state":[...]}}
// The files are columns of the same length, one a field; "comment" and "state" ("excluded",
// "pastRows" or "") are left out when they hold nothing. A disk's tree adds "folder" (the index
// of each entry's folder, -1 in the root) and "path" where it has folders, "long" (the long
// names, "" for none) where it has long names, and "duplicate" (1 for a file also on another
// disk, else 0) where it has such files.
// The names of a chunk of the index: {"disks":[ids], "counts":[entries of each],
// "names":"\nname\nname\n"},
// the names without case (as the search compares them), in the disks' order and each disk's
// entries in their order, between line feeds; where the chunk has long names, "longs" and
// "longPaths" the same for the long names ("" for none) and the paths in long names, and where
// it has folders "paths" for the paths.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "collection/collection_database.h"

namespace qm {

// One disk of the page, with its entries and its label's picture.
struct PageCard {
    StoredDisk disk;          // with its entries
    std::string labelImage;   // the picture of its label, relative to the page; empty for none
    std::string labelNote;    // shown under the picture, or instead of it
    double pictureWidth = 0;  // in points; 0 when not known
    double pictureHeight = 0;
    std::set<std::string> duplicates{};  // the paths of its files that are on other disks too
};

// How many disks a chunk holds: of the disks' data, as much as a few cards need; of the index,
// whole chunks of the disks' data (disksPerNameChunk is a multiple of disksPerChunk). The page is
// made a round of whole chunks of the index at a time, of at least disksPerRound disks: their
// pictures drawn together, their entries held meanwhile.
struct PageChunking {
    std::int64_t disksPerChunk = 25;
    std::int64_t disksPerNameChunk = 1000;
    std::size_t disksPerRound = 2000;

    // The chunk of a disk: its id divided by the chunk's size, rounded down.
    std::int64_t chunkOf(std::int64_t diskId) const;
    std::int64_t nameChunkOf(std::int64_t diskId) const;
};
// The files of the chunks in data/: "disks-12.js", "names-12.js".
std::string diskChunkName(std::int64_t chunk);
std::string nameChunkName(std::int64_t chunk);

// The text as a JSON string that is also safe in an HTML script element: the quotes and
// backslash, every control character, "<", ">", "&", U+2028 and U+2029 escaped; bytes that are
// no UTF-8 become U+FFFD.
std::string jsonString(std::string_view utf8);

// The files of one chunk: its cards in the order of their ids.
std::string diskChunkScript(std::int64_t chunk, std::span<const PageCard> cards);
std::string nameChunkScript(std::int64_t chunk, std::span<const PageCard> cards);

}  // namespace qm
