/*
 * Turns the rows of a Read's catalog into collection records with UTF-8 names and writes lists of
 * such records as CSV or JSON text. collectionDiskOf builds a whole disk from its catalog through
 * collectionEntryOf, the same conversion that an entry found by a scan goes through. The two
 * writers walk disks and entries in the order given and build one string; csvField and jsonString
 * quote and escape the text on the way. CatalogForm decides in both whether entries inside folders
 * and the extra columns are written. No state is kept between calls.
 */
#include "shell/collection_catalog.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "catalog/read_disk.h"

namespace qm {

namespace {

// A volume name left empty at the prompt is twelve codes 255, which show as blanks.
std::string displayText(const std::string& codes) {
    // In code page 437 byte 255 is the no-break space, so it is changed to an ordinary blank
    // before trimmed and the conversion see the name.
    std::string shown = codes;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) == 255) c = ' ';
    return cp437StringToUtf8(trimmed(shown));
}

// Text with every byte that is not UTF-8 (a host path may hold any) as U+FFFD, as the JSON has it.
std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // ASCII bytes are copied as they are; at a higher byte a whole character is decoded and copied
    // in one piece.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i];
            continue;
        }
        const Utf8Character character = decodeUtf8(std::string_view(text).substr(i));
        // A bad byte is replaced alone and decoding starts again at the next one, so two bad bytes
        // in a row give two U+FFFD and the valid text after them is kept.
        if (character.length == 0 || character.codePoint == kNotUtf8) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(text, i, character.length);
        // The loop adds one more itself: a character of 3 bytes at i = 4 moves i to 6 here, and
        // the next round starts at 7.
        i += character.length - 1;
    }
    return out;
}

// A text field, quoted where needed. One that a spreadsheet would take as a formula (a FAT name
// may be "=CMD|CALC") starts with an apostrophe inside the quotes, so that it is taken as text.
std::string csvField(const std::string& text) {
    std::string valid = validUtf8(text);
    // The first character decides, so "A=B" stays plain while "=A" is marked. Tab and carriage
    // return count as well as the operators.
    const bool formula =
        !valid.empty() && std::string_view("=+-@\t\r").find(valid[0]) != std::string_view::npos;
    if (!formula && valid.find_first_of(",\"\r\n") == std::string::npos) return valid;
    // A formula is quoted even when nothing else in it needs quotes: =CMD|CALC becomes
    // "'=CMD|CALC".
    std::string quoted = formula ? "\"'" : "\"";
    for (char c : valid) {
        // A quote inside the field is doubled, so 3" disk is written as "3"" disk".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A JSON string; a byte that is not UTF-8 (a host path may hold any) becomes U+FFFD.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const Utf8Character character = decodeUtf8(std::string_view(text).substr(i));
            if (character.length == 0 || character.codePoint == kNotUtf8) {
                out += "\\ufffd";
                continue;
            }
            out.append(text, i, character.length);
            i += character.length - 1;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + '"';
}

// The name is converted from code page 437; the size, date and time texts are just trimmed. The
// path, long name and fingerprint are not set here, and pathOf makes up for the missing path.
CollectionEntry collectionEntryOf(const CatalogEntry& row) {
    CollectionEntry entry;
    entry.name = cp437StringToUtf8(trimmed(row.name));
    entry.sizeText = trimmed(row.sizeText);
    entry.sizeBytes = row.sizeBytes;
    entry.date = trimmed(row.date);
    entry.time = trimmed(row.time);
    entry.attributes = row.attributes;
    return entry;
}

}  // namespace

// The entry is taken by value and moved on, so a caller that still needs its own must pass a copy.
CollectionEntry collectionEntryOfFound(FoundEntry found) {
    return collectionEntryOf(catalogRowOf(std::move(found)));
}

// Fills in what the catalog itself holds, without folders, fingerprints or damage.
CollectionDisk collectionDiskOf(const std::string& source, const DiskCatalog& catalog) {
    CollectionDisk disk;
    disk.source = source;
    disk.volumeName = displayText(catalog.volumeName);
    disk.volumeSerial = catalog.volumeSerial;
    disk.readDate = catalog.readDate;
    disk.totalBytes = catalog.totalBytes;
    disk.freeBytes = catalog.freeBytes;
    // Catalog rows count from 1 and the record's entries from 0, so row 1 becomes entries[0].
    // recallLastPrint pairs the two by this offset, so the rows must come first and keep their
    // order.
    for (int row = 1; row <= catalog.entryCount; ++row)
        disk.entries.push_back(collectionEntryOf(catalog.entries[row]));
    // Those past the rows after them, by name, as the rows are.
    const auto past = static_cast<std::ptrdiff_t>(disk.entries.size());
    // The mark tells these entries from the rows once both are in one list.
    for (const CatalogEntry& row : catalog.entriesPastRows) {
        disk.entries.push_back(collectionEntryOf(row));
        disk.entries.back().pastRows = true;
    }
    // The sort starts at past, so the rows stay where they are. Names are compared as UTF-8 bytes,
    // and equal names keep the order in which they were found.
    std::stable_sort(
        disk.entries.begin() + past, disk.entries.end(),
        [](const CollectionEntry& a, const CollectionEntry& b) { return a.name < b.name; });
    return disk;
}

// An entry without a path is taken to be in the root: README.TXT gives \README.TXT.
std::string pathOf(const CollectionEntry& e) { return e.path.empty() ? "\\" + e.name : e.path; }

// An offset of 0 is written as "0", which keeps a file unreadable from its start apart from one
// with no unreadable byte recorded, whose field is empty.
std::string unreadableText(const CollectionEntry& e) {
    return e.unreadableFrom ? std::to_string(*e.unreadableFrom) : std::string();
}

std::string collectionAsCsv(const std::vector<CollectionDisk>& disks, CatalogForm form) {
    const bool tree = form == CatalogForm::wholeTree;
    // These are eleven columns; the whole tree adds five more for sixteen. A change here needs the
    // same change in the rows below and in the commas of the row for an empty disk.
    std::string csv =
        "source,volume,read_date,total_bytes,free_bytes,name,size_text,size_bytes,date,time,"
        "attributes";
    csv += tree ? ",path,long_name,long_path,sha256,unreadable_from\r\n" : "\r\n";
    for (const CollectionDisk& disk : disks) {
        // The five disk fields, repeated on each row of the disk, end with a comma. An empty
        // disk's row therefore adds five commas for the six entry fields, or ten for the eleven of
        // the whole tree.
        std::string diskPart = csvField(disk.source) + ',' + csvField(disk.volumeName) + ',' +
                               csvField(disk.readDate) + ',' + std::to_string(disk.totalBytes) +
                               ',' + std::to_string(disk.freeBytes) + ',';
        // A disk without entries still gets its row, as the JSON gives it "entries": [].
        if (disk.entries.empty()) csv += diskPart + (tree ? ",,,,,,,,,,\r\n" : ",,,,,\r\n");
        for (const CollectionEntry& e : disk.entries) {
            // Keeps the root form to the root directory even when the record holds a whole tree.
            if (!tree && inFolder(e)) continue;
            csv += diskPart + csvField(e.name) + ',' + csvField(e.sizeText) + ',' +
                   std::to_string(e.sizeBytes) + ',' + csvField(e.date) + ',' + csvField(e.time) +
                   ',' + csvField(e.attributes);
            if (tree) {
                csv += ',' + csvField(pathOf(e)) + ',' + csvField(e.longName) + ',' +
                       csvField(e.longPath) + ',' + e.sha256 + ',' + unreadableText(e);
            }
            csv += "\r\n";
        }
    }
    return csv;
}

std::string collectionAsJson(const std::vector<CollectionDisk>& disks, CatalogForm form) {
    const bool tree = form == CatalogForm::wholeTree;
    // Indexed by the value of disk.tree, so the order here must follow that enumeration. The
    // remainder by 3 keeps the index inside the array.
    static constexpr const char* kTreeNames[] = {"root directory", "folders", "fingerprints"};
    std::string json = "[";
    for (std::size_t d = 0; d < disks.size(); ++d) {
        const CollectionDisk& disk = disks[d];
        json += d ? ",\n  {" : "\n  {";
        json += "\"source\": " + jsonString(disk.source) +
                ", \"volume\": " + jsonString(disk.volumeName) +
                ", \"read_date\": " + jsonString(disk.readDate) +
                ", \"total_bytes\": " + std::to_string(disk.totalBytes) +
                ", \"free_bytes\": " + std::to_string(disk.freeBytes);
        if (tree) {
            json += ", \"tree\": " + jsonString(kTreeNames[static_cast<int>(disk.tree) % 3]) +
                    ", \"unreadable_files\": " + std::to_string(disk.unreadableFiles) +
                    ", \"damage\": [";
            for (std::size_t k = 0; k < disk.damage.size(); ++k) {
                // This d is a damage record and hides the disk index d of the outer loop.
                const TreeDamageRecord& d = disk.damage[k];
                json += std::string(k ? ", " : "") + "{\"path\": " + jsonString(d.path) +
                        ", \"kind\": " + jsonString(d.kind) + ", \"what\": " + jsonString(d.what) +
                        "}";
            }
            json += "]";
        }
        json += ", \"entries\": [";
        // The loop may skip entries, so the separator depends on whether one has been written and
        // not on the index.
        bool first = true;
        for (const CollectionEntry& e : disk.entries) {
            if (!tree && inFolder(e)) continue;
            json += first ? "\n    {" : ",\n    {";
            first = false;
            json += "\"name\": " + jsonString(e.name) +
                    ", \"size_text\": " + jsonString(e.sizeText) +
                    ", \"size_bytes\": " + std::to_string(e.sizeBytes) +
                    ", \"date\": " + jsonString(e.date) + ", \"time\": " + jsonString(e.time) +
                    ", \"attributes\": " + jsonString(e.attributes);
            if (tree) {
                // A missing fingerprint or offset is written as null without quotes, where the CSV
                // has an empty field.
                json += ", \"path\": " + jsonString(pathOf(e)) +
                        ", \"long_name\": " + jsonString(e.longName) +
                        ", \"long_path\": " + jsonString(e.longPath) + ", \"sha256\": " +
                        (e.sha256.empty() ? std::string("null") : jsonString(e.sha256)) +
                        ", \"unreadable_from\": " +
                        (e.unreadableFrom ? std::to_string(*e.unreadableFrom) : "null");
            }
            json += "}";
        }
        // With no entry written the list closes on the same line as "entries": []; the same is
        // done below for a list without disks, which gives "[]".
        json += first ? "]}" : "\n  ]}";
    }
    json += disks.empty() ? "]\n" : "\n]\n";
    return json;
}

}  // namespace qm
