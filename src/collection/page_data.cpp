/*
 * Builds the text of the two kinds of script the page loads: the disks of a chunk with their
 * files, and the search index of a chunk's names. Both append to one growing string, piece by
 * piece, and the helpers differ in whether they write the comma before themselves, so their order
 * in a caller matters. Texts from the catalog go through appendJsonString, while keys and numbers
 * are written as they are. Entries are laid out as parallel columns or lines, tied together only
 * by their position, so an entry has to add something to each one, even if it is empty.
 */
#include "collection/page_data.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace qm {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendEscaped(std::string& out, char32_t c) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    out += escape;
}

void appendJsonCharacter(std::string& out, char32_t c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    // With "<" escaped, a name holding "</script>" cannot close a script element. U+2028 and
    // U+2029 are legal in JSON, but older JavaScript takes them as line ends inside a string.
    case '<':
    case '>':
    case '&':
    case 0x7F:
    case 0x2028:
    case 0x2029: appendEscaped(out, c); return;
    default: break;
    }
    if (c < 0x20) return appendEscaped(out, c);
    appendUtf8(out, c);
}

// A byte that goes into a JSON string as it is.
bool isPlainByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// The text as a JSON string at the end of out: the runs of plain bytes at once.
void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    while (!utf8.empty()) {
        // Each round copies a run of plain bytes and then handles one other character: of "a<b",
        // "a" is copied, "<" escaped, and "b" copied in the next round.
        std::size_t plain = 0;
        while (plain < utf8.size() && isPlainByte(utf8[plain])) ++plain;
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty()) break;
        const Utf8Character c = decodeUtf8(utf8);
        const bool malformed = c.length == 0 || c.codePoint == kNotUtf8;
        appendJsonCharacter(out, malformed ? kReplacement : c.codePoint);
        // At least one byte is taken even when the decoder gives length 0; otherwise the loop
        // would never end.
        utf8.remove_prefix(malformed ? std::max<std::size_t>(c.length, 1) : c.length);
    }
    out += '"';
}

void appendNumber(std::string& out, double value) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2f", value);
    // The zeros go first and then a bare point: "161.50" becomes "161.5", and "270.00" becomes
    // "270." and then "270". The point keeps the zero of 270 from being cut.
    std::string text = figure;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    out += text;
}

void appendField(std::string& out, std::string_view key, std::string_view text) {
    // The comma comes first, so a field can only follow another member of the object. The key is
    // not escaped and has to be plain text.
    out += ",\"";
    out += key;
    out += "\":";
    appendJsonString(out, text);
}

void appendField(std::string& out, std::string_view key, long long number) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(number);
}

// One column of the files: the field of every entry.
template <typename Field>
void appendColumn(std::string& out, std::string_view key,
                  const std::vector<CollectionEntry>& entries, Field field) {
    // No comma is written before the column; the caller puts it there, since "name" is the first
    // in its object.
    out += "\"";
    out += key;
    out += "\":[";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k) out += ',';
        appendJsonString(out, field(entries[k]));
    }
    out += ']';
}

std::string_view stateOf(const CollectionEntry& e) {
    // An entry that is both excluded and past the rows counts as excluded.
    return e.excluded ? "excluded" : e.pastRows ? "pastRows" : "";
}

// The tree's columns of the files, each where the disk has something for it.
void appendTree(std::string& out, const std::vector<CollectionEntry>& entries,
                const std::set<std::string>& duplicates) {
    // One entry in a folder is enough for the whole column, with a value for the root's entries
    // too, so that index k means the same file throughout.
    const bool folders = std::any_of(entries.begin(), entries.end(), inFolder);
    const bool longNames =
        std::any_of(entries.begin(), entries.end(),
                    [](const CollectionEntry& e) { return !e.longName.empty(); });
    if (folders) {
        out += ",\"folder\":[";
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k) out += ',';
            out += std::to_string(entries[k].folder);
        }
        out += "],";
        appendColumn(out, "path", entries,
                     [](const CollectionEntry& e) -> std::string_view { return e.path; });
    }
    if (longNames) {
        out += ',';
        appendColumn(out, "long", entries,
                     [](const CollectionEntry& e) -> std::string_view { return e.longName; });
    }
    if (!duplicates.empty()) {
        out += ",\"duplicate\":[";
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k) out += ',';
            out += duplicates.contains(entries[k].path) ? '1' : '0';
        }
        out += ']';
    }
}

void appendFiles(std::string& out, const std::vector<CollectionEntry>& entries,
                 const std::set<std::string>& duplicates) {
    out += ",\"files\":{";
    appendColumn(out, "name", entries,
                 [](const CollectionEntry& e) -> std::string_view { return e.name; });
    out += ',';
    appendColumn(out, "size", entries,
                 [](const CollectionEntry& e) -> std::string_view { return e.sizeText; });
    out += ',';
    appendColumn(out, "date", entries,
                 [](const CollectionEntry& e) -> std::string_view { return e.date; });
    out += ',';
    appendColumn(out, "time", entries,
                 [](const CollectionEntry& e) -> std::string_view { return e.time; });
    out += ',';
    appendColumn(out, "attributes", entries,
                 [](const CollectionEntry& e) -> std::string_view { return e.attributes; });
    bool comments = false;
    bool states = false;
    for (const CollectionEntry& e : entries) {
        comments = comments || !e.comment.empty();
        states = states || e.excluded || e.pastRows;
    }
    if (comments) {
        out += ',';
        appendColumn(out, "comment", entries,
                     [](const CollectionEntry& e) -> std::string_view { return e.comment; });
    }
    if (states) {
        out += ',';
        appendColumn(out, "state", entries, stateOf);
    }
    appendTree(out, entries, duplicates);
    out += '}';
}

void appendDisk(std::string& out, const PageCard& card) {
    const StoredDisk& stored = card.disk;
    const CollectionDisk& disk = stored.disk;
    out += "{\"id\":" + std::to_string(stored.id);
    appendField(out, "label", disk.volumeName);
    if (disk.volumeSerial) appendField(out, "serial", volumeSerialText(*disk.volumeSerial));
    appendField(out, "source", disk.source);
    appendField(out, "read", disk.readDate);
    appendField(out, "entries", stored.entryCount);
    appendField(out, "free", disk.freeBytes);
    appendField(out, "total", disk.totalBytes);
    if (stored.lastPrint) {
        appendField(out, "printed", stored.lastPrint->printDate);
        out += ",\"comments\":[";
        // Empty lines are skipped, so the comma depends on what has been written and not on the
        // line's index.
        bool first = true;
        for (const std::string& line : stored.lastPrint->diskComments) {
            if (line.empty()) continue;
            if (!first) out += ',';
            appendJsonString(out, line);
            first = false;
        }
        out += ']';
    }
    if (!card.labelImage.empty()) {
        appendField(out, "picture", card.labelImage);
        if (card.pictureWidth > 0 && card.pictureHeight > 0) {
            out += ",\"pictureSize\":[";
            appendNumber(out, card.pictureWidth);
            out += ',';
            appendNumber(out, card.pictureHeight);
            out += ']';
        }
    }
    if (!card.labelNote.empty()) appendField(out, "note", card.labelNote);
    appendFiles(out, disk.entries, card.duplicates);
    out += '}';
}

std::int64_t flooredQuotient(std::int64_t n, std::int64_t d) {
    // C++ division rounds toward zero, which would put disk -1 in chunk 0 beside disks 0 to 24.
    // With d = 25, -1 gives 0 - 1 = -1, while -25 divides evenly and stays -1. d must be positive.
    return n / d - (n < 0 && n % d != 0 ? 1 : 0);
}

}  // namespace

std::int64_t PageChunking::chunkOf(std::int64_t diskId) const {
    return flooredQuotient(diskId, disksPerChunk);
}

std::int64_t PageChunking::nameChunkOf(std::int64_t diskId) const {
    return flooredQuotient(diskId, disksPerNameChunk);
}

std::string diskChunkName(std::int64_t chunk) { return "disks-" + std::to_string(chunk) + ".js"; }

std::string nameChunkName(std::int64_t chunk) { return "names-" + std::to_string(chunk) + ".js"; }

std::string jsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    appendJsonString(out, utf8);
    return out;
}

namespace {

// The name without case (withoutCase), a line feed in it (no catalog the program wrote has one)
// as U+FFFD: a line feed parts the names, and U+FFFD is one character as the line feed was.
void appendWithoutCase(std::string& out, std::string_view name) {
    // Plain ASCII names skip the case table; a line feed sends even an ASCII name the longer way,
    // where it is replaced.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\n';
    });
    if (ascii) {
        // The case table's letters below 128 are A to Z.
        for (char c : name) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return;
    }
    std::string folded = withoutCase(name);
    for (std::size_t at = folded.find('\n'); at != std::string::npos; at = folded.find('\n', at))
        folded.replace(at, 1, "\xEF\xBF\xBD");
    out += folded;
}

}  // namespace

std::string diskChunkScript(std::int64_t chunk, std::span<const PageCard> cards) {
    std::string script = "quillmarkPage.disks(" + std::to_string(chunk) + ", [\n";
    for (std::size_t k = 0; k < cards.size(); ++k) {
        appendDisk(script, cards[k]);
        // JSON allows no comma after the last element.
        script += k + 1 < cards.size() ? ",\n" : "\n";
    }
    script += "]);\n";
    return script;
}

std::string nameChunkScript(std::int64_t chunk, std::span<const PageCard> cards) {
    std::string ids;
    std::string counts;
    // The names as one text: a search is one pass of a regular expression over it. The long
    // names and the paths the same, where the chunk has any.
    std::string names = "\n";
    // The leading line feed gives the first name one on both sides, like the others. An entry
    // without a long name still adds an empty line here, which keeps line k of the four texts on
    // the same entry.
    std::string longs = "\n";
    std::string paths = "\n";
    std::string longPaths = "\n";
    bool anyLong = false;
    bool anyFolder = false;
    for (const PageCard& card : cards) {
        if (!ids.empty()) {
            ids += ',';
            counts += ',';
        }
        ids += std::to_string(card.disk.id);
        // Counted from the entries that are walked below, so the counts add up to the lines: with
        // counts 2 and 3, the third line is the second disk's first entry.
        counts += std::to_string(card.disk.disk.entries.size());
        for (const CollectionEntry& e : card.disk.disk.entries) {
            appendWithoutCase(names, e.name);
            names += '\n';
            appendWithoutCase(longs, e.longName);
            longs += '\n';
            // An entry without a path lies in the root, and its path is made the way readShownPath
            // makes it.
            const std::string path = e.path.empty() ? "\\" + e.name : e.path;
            appendWithoutCase(paths, path);
            paths += '\n';
            appendWithoutCase(longPaths, e.longPath.empty() ? path : e.longPath);
            longPaths += '\n';
            anyLong = anyLong || !e.longName.empty();
            anyFolder = anyFolder || inFolder(e);
        }
    }
    std::string script = "quillmarkPage.names(" + std::to_string(chunk) + ", {\"disks\":[" + ids +
                         "],\"counts\":[" + counts + "],\"names\":";
    appendJsonString(script, names);
    // Whether the chunk has long names or folders is known only after the last entry, so the texts
    // are always gathered and left out here if not needed.
    if (anyLong) {
        script += ",\"longs\":";
        appendJsonString(script, longs);
        script += ",\"longPaths\":";
        appendJsonString(script, longPaths);
    }
    if (anyFolder) {
        script += ",\"paths\":";
        appendJsonString(script, paths);
    }
    return script + "});\n";
}

}  // namespace qm
