#include "services/directory_scan.h"

#include <algorithm>

#include "base/text.h"

namespace qm {

namespace {

constexpr std::size_t kAttributeOffset = 21;
constexpr std::size_t kTimeOffset = 22;
constexpr std::size_t kDateOffset = 24;
constexpr std::size_t kSizeOffset = 26;
constexpr std::size_t kNameOffset = 30;

constexpr std::uint64_t kLargestExactSize = 9'999'999;
constexpr std::uint64_t kLargestKibibytes = 999'999;

// Bytes past the end of a short buffer read as 0, so a damaged record cannot be read beyond.
unsigned byteAt(const std::string& buffer, std::size_t offset) {
    return offset < buffer.size() ? static_cast<unsigned char>(buffer[offset]) : 0u;
}

unsigned wordAt(const std::string& buffer, std::size_t offset) {
    return byteAt(buffer, offset) | byteAt(buffer, offset + 1) << 8;
}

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
    findBuffer.assign(kFindBufferLength, ' ');
    return dos.findFirst(pattern, static_cast<std::uint16_t>(attributeMask), findBuffer) == 0 ? 0
                                                                                              : 1;
}

int findNextEntry(Dos& dos, std::string& findBuffer, int attributeMask) {
    if (findBuffer.size() != kFindBufferLength) return 2;
    return dos.findNext(findBuffer, static_cast<std::uint16_t>(attributeMask)) == 0 ? 0 : 1;
}

FoundEntry parseFindRecord(const std::string& findBuffer) {
    FoundEntry entry;
    entry.attributeBits = static_cast<int>(byteAt(findBuffer, kAttributeOffset));
    entry.time = timeText(wordAt(findBuffer, kTimeOffset));
    entry.date = dateText(wordAt(findBuffer, kDateOffset));
    entry.size = static_cast<std::uint32_t>(wordAt(findBuffer, kSizeOffset)) |
                 static_cast<std::uint32_t>(wordAt(findBuffer, kSizeOffset + 2)) << 16;
    if (findBuffer.size() > kNameOffset) {
        const std::size_t end = std::min(findBuffer.find('\0', kNameOffset), findBuffer.size());
        entry.name.assign(findBuffer, kNameOffset, end - kNameOffset);
    }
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
    static constexpr char kLetters[] = "RHSVDA";
    std::string letters(6, '_');
    for (int bit = 0; bit < 6; ++bit) {
        if (bits & (1 << bit)) letters[bit] = kLetters[bit];
    }
    return letters;
}

int scanDirectory(Dos& dos, const std::string& pattern, int maxEntries,
                  const std::function<void(FoundEntry&&)>& take) {
    int count = 0;
    std::string findBuffer;
    int status = findFirstEntry(dos, pattern, findBuffer, kAllEntries);
    while (status == 0 && count < maxEntries) {
        take(parseFindRecord(findBuffer));
        if (++count == maxEntries) break;
        status = findNextEntry(dos, findBuffer, kAllEntries);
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
