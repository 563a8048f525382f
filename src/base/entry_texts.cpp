/*
 * Turns the packed fields of a directory entry into display texts of fixed width. The date and
 * time functions start from a template that already holds the separators and overwrite digit pairs
 * in place. The size and attribute functions choose a unit and a letter per bit from the constants
 * below. Nothing is shared or kept between calls.
 */
#include "base/entry_texts.h"

#include <iterator>
#include <utility>

#include "base/text.h"

namespace qm {

namespace {

// The letter of each attribute bit, in the order of the letters' text.
constexpr std::pair<std::uint8_t, char> kAttributeLetters[] = {
    {0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x08, 'V'}, {0x10, 'D'}, {0x20, 'A'}};

// Seven digits just fill the column; the kibibyte limit has six, which leaves room for the unit
// letter.
constexpr std::uint64_t kLargestExactSize = 9'999'999;
constexpr std::uint64_t kLargestKibibytes = 999'999;

// Formatting by hand: a scan decodes every entry of a directory, and printf-style formatting
// was most of its time.
void putTwoDigits(std::string& text, std::size_t at, unsigned value, char leadingFill) {
    // The tens are reduced modulo 10, so a value of 100 or more loses its hundreds and still gives
    // a digit.
    text[at] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : leadingFill;
    text[at + 1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string dosTimeText(unsigned t) {
    // The field counts two-second steps, so 29 gives 58; the field values 30 and 31 come out as 60
    // and 62.
    const unsigned seconds = 2 * (t & 31);
    const unsigned minutes = (t / 32) & 63;
    unsigned hours = (t / 2048) & 31;
    bool pm = false;
    if (hours > 11) {
        hours -= 12;
        pm = true;
    }
    // Runs after the subtraction so that it serves midnight and noon alike: 0 gives 12 am, 12
    // becomes 0 and then 12 pm, 13 gives 1 pm.
    if (hours == 0) hours = 12;
    std::string text = "  :  :  am";
    putTwoDigits(text, 0, hours, ' ');
    putTwoDigits(text, 3, minutes, '0');
    putTwoDigits(text, 6, seconds, '0');
    if (pm) text[8] = 'p';
    return text;
}

std::string dosDateText(unsigned d) {
    const unsigned day = d & 31;
    const unsigned month = (d / 32) & 15;
    // Seven year bits reach at most 2107 for a 16-bit word, so the two digit pairs below hold the
    // whole year.
    const unsigned year = 1980 + d / 512;
    std::string text = "  -  -    ";
    putTwoDigits(text, 0, month, ' ');
    putTwoDigits(text, 3, day, '0');
    putTwoDigits(text, 6, year / 100, '0');
    putTwoDigits(text, 8, year % 100, '0');
    return text;
}

std::string sizeColumnText(std::uint64_t size) {
    if (size <= kLargestExactSize) return rightAligned(std::to_string(size), kSizeColumnWidth);
    const std::uint64_t kibibytes = (size + 1023) / 1024;
    if (kibibytes <= kLargestKibibytes) {
        return rightAligned(std::to_string(kibibytes) + "K", kSizeColumnWidth);
    }
    constexpr std::uint64_t kMebibyte = std::uint64_t{1024} * 1024;
    // The first size past the kibibyte range, 1,023,998,977 bytes, gives "   977M".
    const std::uint64_t mebibytes = (size + kMebibyte - 1) / kMebibyte;
    return rightAligned(std::to_string(mebibytes) + "M", kSizeColumnWidth);
}

std::string attributeLetters(int bits) {
    std::string letters(std::size(kAttributeLetters), '_');
    for (std::size_t i = 0; i < std::size(kAttributeLetters); ++i) {
        // The place of a letter is its index in the table, so 0x21 gives "R____A"; bits above 0x20
        // have no effect.
        if ((bits & kAttributeLetters[i].first) != 0) letters[i] = kAttributeLetters[i].second;
    }
    return letters;
}

}  // namespace qm
