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

constexpr std::uint64_t kLargestExactSize = 9'999'999;
constexpr std::uint64_t kLargestKibibytes = 999'999;

// Formatting by hand: the scan decodes every entry of a directory, and printf-style formatting
// was most of its time.
void putTwoDigits(std::string& text, std::size_t at, unsigned value, char leadingFill) {
    text[at] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : leadingFill;
    text[at + 1] = static_cast<char>('0' + value % 10);
}

std::string timeText(unsigned t) {
    const unsigned seconds = 2 * (t & 31);
    const unsigned minutes = (t / 32) & 63;
    unsigned hours = (t / 2048) & 31;
    bool pm = false;
    if (hours > 11) {
        hours -= 12;
        pm = true;
    }
    if (hours == 0) hours = 12;
    std::string text = "  :  :  am";
    putTwoDigits(text, 0, hours, ' ');
    putTwoDigits(text, 3, minutes, '0');
    putTwoDigits(text, 6, seconds, '0');
    if (pm) text[8] = 'p';
    return text;
}

std::string dateText(unsigned d) {
    const unsigned day = d & 31;
    const unsigned month = (d / 32) & 15;
    const unsigned year = 1980 + d / 512;
    std::string text = "  -  -    ";
    putTwoDigits(text, 0, month, ' ');
    putTwoDigits(text, 3, day, '0');
    putTwoDigits(text, 6, year / 100, '0');
    putTwoDigits(text, 8, year % 100, '0');
    return text;
}

}  // namespace

std::string sizeColumnText(std::uint64_t size) {
    if (size <= kLargestExactSize) return rightAligned(std::to_string(size), kSizeColumnWidth);
    const std::uint64_t kibibytes = (size + 1023) / 1024;
    if (kibibytes <= kLargestKibibytes) {
        return rightAligned(std::to_string(kibibytes) + "K", kSizeColumnWidth);
    }
    constexpr std::uint64_t kMebibyte = std::uint64_t{1024} * 1024;
    const std::uint64_t mebibytes = (size + kMebibyte - 1) / kMebibyte;
    return rightAligned(std::to_string(mebibytes) + "M", kSizeColumnWidth);
}

int findFirstEntry(Dos& dos, const std::string& pattern, std::string& findBuffer,
                   int attributeMask) {
    findBuffer.assign(kFindRecordLength, ' ');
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
    entry.time = timeText(record.time);
    entry.date = dateText(record.date);
    entry.size = record.size;
    entry.name = std::move(record.name);
    entry.name.resize(kEntryNameWidth, ' ');
    return entry;
}

FoundEntry foundEntryOf(std::string name, int attributeBits, unsigned time, unsigned date,
                        std::uint32_t size) {
    FoundEntry entry;
    entry.attributeBits = attributeBits;
    entry.time = timeText(time);
    entry.date = dateText(date);
    entry.size = size;
    entry.name = std::move(name);
    entry.name.resize(std::max(entry.name.size(), kEntryNameWidth), ' ');
    return entry;
}

std::string attributeLetters(int bits) {
    std::string letters(std::size(kAttributeLetters), '_');
    for (std::size_t i = 0; i < std::size(kAttributeLetters); ++i) {
        if ((bits & kAttributeLetters[i].first) != 0) letters[i] = kAttributeLetters[i].second;
    }
    return letters;
}

bool showsAttribute(const std::string& letters, std::uint8_t bit) {
    for (std::size_t i = 0; i < std::size(kAttributeLetters) && i < letters.size(); ++i) {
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
