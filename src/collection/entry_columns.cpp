/*
 * Turns the packed DOS date and time words, the attribute bits and the byte size of an entry into
 * display text, and parses such text back. The way back is strict: a text is packed, its word
 * shown again, and the word counts only if both texts agree. The readers go by the column's type
 * in each row: an integer becomes text, a NULL size text or path is made from the row's other
 * values, and otherwise the stored text is copied. The SQL at the end repeats these rules, so a
 * change of format has to be made in both places.
 */
#include "collection/entry_columns.h"

#include "base/entry_texts.h"

namespace qm {

namespace {

constexpr int kVolumeBit = 0x08;
constexpr int kDirectoryBit = 0x10;
// A letter's index is its bit number: V at 3 is 08h, D at 4 is 10h. attributeBitsOf depends on
// this order.
constexpr char kAttributeOrder[] = "RHSVDA";

std::string withoutLeadingBlanks(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// The number of one or more digits at text's start, taken off it; none for no digit.
std::optional<unsigned> leadingNumber(std::string_view& text, std::size_t mostDigits) {
    unsigned value = 0;
    std::size_t n = 0;
    // The limit leaves a further digit in the text, where the caller's check for a separator or
    // the end refuses it: "123-01-1990" gives 12 and leaves "3-01-1990".
    while (n < text.size() && n < mostDigits && text[n] >= '0' && text[n] <= '9')
        value = value * 10 + static_cast<unsigned>(text[n++] - '0');
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

bool takes(std::string_view& text, std::string_view part) {
    // On a mismatch the text stays as it was, so timeWordOf can try "am" after "pm" has failed.
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
    return true;
}

}  // namespace

std::string shownDate(unsigned word) { return withoutLeadingBlanks(dosDateText(word)); }

std::string shownTime(unsigned word) { return withoutLeadingBlanks(dosTimeText(word)); }

// The fields are read as the text gives them and the word is taken only where its own text is
// the same: "05-01-1990", "1-5-1990" and "13:00:00pm" are no word's.
std::optional<std::uint16_t> dateWordOf(std::string_view shown) {
    std::string_view rest = shown;
    const auto month = leadingNumber(rest, 2);
    // The upper limits are those of the bit fields (four bits for the month, five for the day,
    // seven for the year), so no number can spill into its neighbour when they are joined.
    if (!month || *month > 15 || !takes(rest, "-")) return std::nullopt;
    const auto day = leadingNumber(rest, 2);
    if (!day || *day > 31 || !takes(rest, "-")) return std::nullopt;
    const auto year = leadingNumber(rest, 4);
    if (!year || !rest.empty() || *year < 1980 || *year > 1980 + 127) return std::nullopt;
    // "8-08-1991" gives 11 << 9 | 8 << 5 | 8, which is 5632 + 256 + 8 = 5896.
    const auto word = static_cast<std::uint16_t>((*year - 1980) << 9 | *month << 5 | *day);
    return shownDate(word) == shown ? std::optional(word) : std::nullopt;
}

std::optional<std::uint16_t> timeWordOf(std::string_view shown) {
    std::string_view rest = shown;
    const auto hours = leadingNumber(rest, 2);
    if (!hours || !takes(rest, ":")) return std::nullopt;
    const auto minutes = leadingNumber(rest, 2);
    if (!minutes || *minutes > 63 || !takes(rest, ":")) return std::nullopt;
    const auto seconds = leadingNumber(rest, 2);
    if (!seconds || *seconds > 62) return std::nullopt;
    const bool pm = takes(rest, "pm");
    if ((!pm && !takes(rest, "am")) || !rest.empty()) return std::nullopt;
    // 12 is hour 0 in the morning and 12 in the afternoon; the hours past 23 of a damaged entry
    // show as 12 to 19 in the afternoon.
    unsigned hour = *hours == 12 ? 0 : *hours;
    if (pm) hour += 12;
    // The hour has five bits: "19:00:00pm" gives 31, the last that fits, and "20:00:00pm" gives 32
    // and is refused.
    if (hour > 31) return std::nullopt;
    const auto word = static_cast<std::uint16_t>(hour << 11 | *minutes << 5 | *seconds / 2);
    // An odd second is lost in the halving and caught here: "8:08:09am" packs to 16644 just as
    // "8:08:08am" does, but that word shows the even second.
    return shownTime(word) == shown ? std::optional(word) : std::nullopt;
}

std::optional<int> attributeBitsOf(std::string_view letters) {
    if (letters.size() != sizeof kAttributeOrder - 1) return std::nullopt;
    int bits = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // "R____A" sets bits 0 and 5, giving 33; a letter out of its place gives none.
        if (letters[i] == kAttributeOrder[i]) {
            bits |= 1 << i;
        } else if (letters[i] != '_') {
            return std::nullopt;
        }
    }
    return bits;
}

std::string madeSizeText(std::int64_t sizeBytes, int attributeBits) {
    if ((attributeBits & kVolumeBit) != 0) return "<VOL>";
    if ((attributeBits & kDirectoryBit) != 0) return "<DIR>";
    return withoutLeadingBlanks(sizeColumnText(static_cast<std::uint64_t>(sizeBytes)));
}

bool sizeTextIsMade(std::string_view sizeText, std::int64_t sizeBytes,
                    std::string_view attributes) {
    const auto bits = attributeBitsOf(attributes);
    // A negative size is turned away before madeSizeText, whose cast would make it a huge number.
    return bits && sizeBytes >= 0 && madeSizeText(sizeBytes, *bits) == sizeText;
}

void readShownDate(Statement& row, int column, std::string& out) {
    if (row.isInteger(column)) {
        out = shownDate(static_cast<unsigned>(row.integer(column)));
    } else {
        row.text(column, out);
    }
}

void readShownTime(Statement& row, int column, std::string& out) {
    if (row.isInteger(column)) {
        out = shownTime(static_cast<unsigned>(row.integer(column)));
    } else {
        row.text(column, out);
    }
}

int readShownAttributes(Statement& row, int column, std::string& out) {
    if (!row.isInteger(column)) {
        row.text(column, out);
        return -1;
    }
    const int bits = static_cast<int>(row.integer(column));
    out = attributeLetters(bits);
    return bits;
}

void readShownSizeText(Statement& row, int column, std::int64_t sizeBytes, int attributeBits,
                       std::string& out) {
    if (row.isNull(column)) {
        // The -1 of readShownAttributes has the volume bit set too, so without the change to 0 it
        // would show as "<VOL>".
        out = madeSizeText(sizeBytes, attributeBits < 0 ? 0 : attributeBits);
    } else {
        row.text(column, out);
    }
}

void readShownPath(Statement& row, int column, std::string_view name, std::string& out) {
    if (row.isNull(column)) {
        // name must not view out's own text, which is overwritten before name is appended.
        out.assign(1, '\\');
        out.append(name);
    } else {
        row.text(column, out);
    }
}

// As the functions above: a column of entry_stored that holds an integer is a word (or bits),
// one of another type its text; size_text and path NULL where they are made.
const char* const kEntryViewColumns = R"sql(disk_id, position, name,
    coalesce(size_text, CASE
        WHEN attributes & 8 THEN '<VOL>'
        WHEN attributes & 16 THEN '<DIR>'
        WHEN size_bytes <= 9999999 THEN CAST(size_bytes AS TEXT)
        WHEN (size_bytes + 1023) / 1024 <= 999999 THEN ((size_bytes + 1023) / 1024) || 'K'
        ELSE ((size_bytes + 1048575) / 1048576) || 'M' END) AS size_text,
    size_bytes,
    CASE WHEN typeof(date) = 'integer'
        THEN printf('%d-%02d-%04d', date >> 5 & 15, date & 31, 1980 + (date >> 9))
        ELSE date END AS date,
    CASE WHEN typeof(time) = 'integer'
        THEN printf('%d:%02d:%02d%s',
            CASE WHEN time >> 11 IN (0, 12) THEN 12
                 WHEN time >> 11 > 12 THEN (time >> 11) - 12
                 ELSE time >> 11 END,
            time >> 5 & 63, (time & 31) * 2,
            CASE WHEN time >> 11 > 11 THEN 'pm' ELSE 'am' END)
        ELSE time END AS time,
    CASE WHEN typeof(attributes) = 'integer'
        THEN CASE WHEN attributes & 1 THEN 'R' ELSE '_' END ||
             CASE WHEN attributes & 2 THEN 'H' ELSE '_' END ||
             CASE WHEN attributes & 4 THEN 'S' ELSE '_' END ||
             CASE WHEN attributes & 8 THEN 'V' ELSE '_' END ||
             CASE WHEN attributes & 16 THEN 'D' ELSE '_' END ||
             CASE WHEN attributes & 32 THEN 'A' ELSE '_' END
        ELSE attributes END AS attributes,
    comment, excluded, past_rows, coalesce(path, '\' || name) AS path, long_name, long_path,
    folder, sha256, unreadable_from)sql";

}  // namespace qm
