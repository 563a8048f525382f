/*
 * Walks a directory with DOS find first and find next and turns each find record into a row of
 * texts. One buffer serves the whole scan: findFirstEntry sizes and fills it, and findNextEntry
 * needs that same buffer back. The scan that hands entries to a callback does the work, and the
 * one that returns a vector collects through it.
 */
#include "services/directory_scan.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text.h"

namespace qm {

namespace {

// The letter of each attribute bit, in the order of the letters' text.
constexpr std::pair<std::uint8_t, char> kAttributeLetters[] = {
    {dos_attr::readOnly, 'R'}, {dos_attr::hidden, 'H'},    {dos_attr::system, 'S'},
    {dos_attr::volume, 'V'},   {dos_attr::directory, 'D'}, {dos_attr::archive, 'A'}};

}  // namespace

int findFirstEntry(Dos& dos, const std::string& pattern, std::string& findBuffer,
                   int attributeMask) {
    findBuffer.assign(kFindRecordLength, ' ');
    // Any other DOS result becomes 1, so a failure looks the same as no match.
    return dos.findFirst(pattern, static_cast<std::uint16_t>(attributeMask), findBuffer) == 0 ? 0
                                                                                              : 1;
}

int findNextEntry(Dos& dos, std::string& findBuffer, int attributeMask) {
    if (findBuffer.size() != kFindRecordLength) return 2;
    return dos.findNext(findBuffer, static_cast<std::uint16_t>(attributeMask)) == 0 ? 0 : 1;
}

FoundEntry parseFindRecord(const std::string& findBuffer) {
    FindRecord record = decodeFindRecord(findBuffer);
    FoundEntry entry;
    entry.attributeBits = record.attributes;
    entry.time = dosTimeText(record.time);
    entry.date = dosDateText(record.date);
    entry.size = record.size;
    entry.name = std::move(record.name);
    // Exactly 12 characters: a shorter name is padded, a longer one is cut.
    entry.name.resize(kEntryNameWidth, ' ');
    return entry;
}

FoundEntry foundEntryOf(std::string name, int attributeBits, unsigned time, unsigned date,
                        std::uint32_t size) {
    FoundEntry entry;
    entry.attributeBits = attributeBits;
    entry.time = dosTimeText(time);
    entry.date = dosDateText(date);
    entry.size = size;
    entry.name = std::move(name);
    // Pads like parseFindRecord but never cuts: README.TXT grows from 10 to 12 characters, a name
    // of 15 stays at 15.
    entry.name.resize(std::max(entry.name.size(), kEntryNameWidth), ' ');
    return entry;
}

bool showsAttribute(const std::string& letters, std::uint8_t bit) {
    for (std::size_t i = 0; i < std::size(kAttributeLetters) && i < letters.size(); ++i) {
        // The bit's place in the table is its place in the text: directory is entry 4, so in
        // "____D_" letters[4] must be D. A text too short to reach the place gives false.
        if (kAttributeLetters[i].first == bit) return letters[i] == kAttributeLetters[i].second;
    }
    return false;
}

int scanDirectory(Dos& dos, const std::string& pattern, int maxEntries,
                  const std::function<void(FoundEntry&&)>& take) {
    int count = 0;
    std::string findBuffer;
    int status = findFirstEntry(dos, pattern, findBuffer, dos_attr::allEntries);
    while (status == 0 && count < maxEntries) {
        take(parseFindRecord(findBuffer));
        // Leaves before asking DOS for an entry beyond the limit.
        if (++count == maxEntries) break;
        status = findNextEntry(dos, findBuffer, dos_attr::allEntries);
    }
    return count;
}

std::vector<FoundEntry> scanDirectory(Dos& dos, const std::string& pattern, int maxEntries) {
    std::vector<FoundEntry> found;
    scanDirectory(dos, pattern, maxEntries,
                  [&found](FoundEntry&& entry) { found.push_back(std::move(entry)); });
    return found;
}

}  // namespace qm
