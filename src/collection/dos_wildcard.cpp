#include "collection/dos_wildcard.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace qm {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A small letter below 128 of the case table, whose capital differs from it in bit 20h alone.
bool isSmallAsciiLetter(char c) {
    return std::any_of(kCp437CaseLetters.begin(), kCp437CaseLetters.end(), [c](auto pair) {
        return pair.small == static_cast<unsigned char>(c) && pair.small < 0x80;
    });
}

// A small letter above 127 of the case table, as the pattern holds it in UTF-8.
bool holdsSmallUpperLetter(std::string_view pattern) {
    while (!pattern.empty()) {
        const Utf8Character c = decodeUtf8(pattern);
        pattern.remove_prefix(std::max<std::size_t>(c.length, 1));
        if (c.length < 2 || c.codePoint == kNotUtf8) continue;
        for (const CaseLetterPair& pair : kCp437CaseLetters)
            if (kCp437ToUnicode[pair.small] == c.codePoint) return true;
    }
    return false;
}

bool holdsUpperByte(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the UTF-8 character after the one at n.
std::size_t nextCharacter(std::string_view name, std::size_t n) {
    ++n;
    while (n < name.size() && continuesCharacter(name[n])) ++n;
    return n;
}

// A star hands over to the piece after it where the one before ended, or at the start of any
// character after that.
bool startsAfterStar(std::string_view name, std::size_t start, std::size_t starAt) {
    return start == starAt || start == name.size() || !continuesCharacter(name[start]);
}

std::uint64_t word(const char* bytes) {
    std::uint64_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

template <typename Word>
std::uint64_t load(const char* bytes) {
    Word w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// Up to eight bytes as one word, first byte lowest, the others zero. Two loads that may overlap
// (a byte in both is the same byte), without a loop over the bytes.
std::uint64_t wordOf(const char* bytes, std::size_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 4)
            return load<std::uint32_t>(bytes) | load<std::uint32_t>(bytes + length - 4)
                                                    << (8 * (length - 4));
        if (length >= 2)
            return load<std::uint16_t>(bytes) | load<std::uint16_t>(bytes + length - 2)
                                                    << (8 * (length - 2));
        return length == 1 ? static_cast<unsigned char>(bytes[0]) : 0;
    }
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < length; ++k)
        w |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    return w;
}

}  // namespace

DosPattern::Pieces DosPattern::piecesOf(std::string_view pattern) {
    Pieces cut;
    cut.pieces.emplace_back();
    for (char c : pattern) {
        Piece& piece = cut.pieces.back();
        if (c == '*') {
            cut.pieces.emplace_back();
        } else {
            piece.text += c;
            piece.caseless += isSmallAsciiLetter(c) ? '\x20' : '\0';
            piece.plain = piece.plain && c != '?';
        }
    }
    for (Piece& piece : cut.pieces) {
        if (!piece.plain || piece.text.size() > sizeof piece.textWord) continue;
        piece.textWord = wordOf(piece.text.data(), piece.text.size());
        piece.caselessWord = wordOf(piece.caseless.data(), piece.text.size());
    }
    cut.starred = cut.pieces.size() > 1;
    cut.oneStarBetweenWords =
        cut.pieces.size() == 2 && std::all_of(cut.pieces.begin(), cut.pieces.end(), [](auto& p) {
            return p.plain && p.text.size() <= sizeof p.textWord;
        });
    return cut;
}

// True when the plain piece is the text of name at `at`. The bytes are compared eight at a
// time, without a branch for each: most names differ at the first one, and a branch there
// would be mispredicted.
bool DosPattern::Piece::fitsAt(std::string_view name, std::size_t at) const {
    const std::size_t length = text.size();
    if (length > name.size() - at) return false;
    const char* bytes = name.data() + at;
    if (length <= sizeof textWord) return ((wordOf(bytes, length) | caselessWord) ^ textWord) == 0;
    std::uint64_t difference = 0;
    std::size_t k = 0;
    for (; k + 8 <= length; k += 8)
        difference |= (word(bytes + k) | word(caseless.data() + k)) ^ word(text.data() + k);
    for (; k < length; ++k)
        difference |= static_cast<unsigned char>((bytes[k] | caseless[k]) ^ text[k]);
    return difference == 0;
}

// Where the piece ends when laid on name at `at`, or kNone when it does not fit there; its "?"
// takes one whole character.
std::size_t DosPattern::Piece::endAt(std::string_view name, std::size_t at) const {
    if (plain) return fitsAt(name, at) ? at + text.size() : kNone;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (at == name.size()) return kNone;
        if (text[k] == '?') {
            at = nextCharacter(name, at);
        } else if ((name[at] | caseless[k]) == text[k]) {
            ++at;
        } else {
            return kNone;
        }
    }
    return at;
}

// Where the piece ends where it first fits in name at or after `at` (kNone: nowhere).
std::size_t DosPattern::Piece::firstFitEnd(std::string_view name, std::size_t at) const {
    if (text.empty()) return at;
    const char lead = text[0];
    const char leadCaseless = caseless[0];
    for (std::size_t start = at; start < name.size(); ++start) {
        if ((lead != '?' && (name[start] | leadCaseless) != lead) ||
            !startsAfterStar(name, start, at))
            continue;
        const std::size_t end = endAt(name, start);
        if (end != kNone) return end;
    }
    return kNone;
}

// The first piece at the start and each middle piece where it first fits leave the most room
// for the pieces after them, so no choice is ever taken back.
bool DosPattern::Pieces::matchesAroundOneStar(std::string_view name) const {
    const Piece& first = pieces.front();
    const Piece& last = pieces.back();
    const std::size_t lastAt = name.size() - last.text.size();
    if (first.text.size() + last.text.size() > name.size()) return false;
    const std::uint64_t head = wordOf(name.data(), first.text.size());
    const std::uint64_t tail = wordOf(name.data() + lastAt, last.text.size());
    return ((head | first.caselessWord) ^ first.textWord) == 0 &&
           ((tail | last.caselessWord) ^ last.textWord) == 0 &&
           startsAfterStar(name, lastAt, first.text.size());
}

bool DosPattern::Pieces::matches(std::string_view name) const {
    if (oneStarBetweenWords) return matchesAroundOneStar(name);
    const Piece& first = pieces.front();
    std::size_t at = first.text.empty() ? 0 : first.endAt(name, 0);
    if (at == kNone) return false;
    if (!starred) return at == name.size();
    const Piece& last = pieces.back();
    std::string_view before = name;  // where the middle pieces must fit
    if (last.plain) {
        // Plain characters at the end have one place only.
        if (last.text.size() > name.size() - at) return false;
        before = name.substr(0, name.size() - last.text.size());
        if (!last.fitsAt(name, before.size())) return false;
    }
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        at = pieces[k].firstFitEnd(before, at);
        if (at == kNone) return false;
    }
    if (last.plain) return startsAfterStar(name, before.size(), at);
    for (std::size_t start = at; start <= name.size(); ++start)
        if (startsAfterStar(name, start, at) && last.endAt(name, start) == name.size()) return true;
    return false;
}

DosPattern::DosPattern(std::string_view pattern)
    : anyExtension_(pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    const std::string small = withoutCase(pattern);
    whole_ = piecesOf(small);
    if (anyExtension_)
        withoutExtension_ = piecesOf(std::string_view(small).substr(0, small.size() - 2));
    foldsNames_ = holdsSmallUpperLetter(small);
}

bool DosPattern::matches(std::string_view name) const {
    // Letters above 127 differ in more than one bit from their capitals (Σ and σ are CE A3 and
    // CF 83 in UTF-8): such a name is compared without its case, the others as they are.
    if (foldsNames_ && holdsUpperByte(name)) return matchesCaseless(withoutCase(name));
    return matchesCaseless(name);
}

bool DosPattern::matchesCaseless(std::string_view name) const {
    if (whole_.matches(name)) return true;
    return anyExtension_ && name.find('.') == std::string_view::npos &&
           withoutExtension_.matches(name);
}

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
    return DosPattern(pattern).matches(name);
}

bool isPathPattern(std::string_view pattern) {
    return pattern.find_first_of("\\/") != std::string_view::npos;
}

PathPattern::PathPattern(std::string_view pattern) {
    fromRoot_ = !pattern.empty() && (pattern[0] == '\\' || pattern[0] == '/');
    std::size_t start = 0;
    while (start <= pattern.size()) {
        const std::size_t end = std::min(pattern.find_first_of("\\/", start), pattern.size());
        const std::string_view name = pattern.substr(start, end - start);
        if (!name.empty()) names_.emplace_back(name);
        start = end + 1;
    }
    const char last = pattern.empty() ? '\0' : pattern.back();
    if (last == '\\' || last == '/' || names_.empty()) names_.emplace_back("*");
}

bool PathPattern::matches(std::string_view path) const {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (fromRoot_ ? names.size() != names_.size() : names.size() < names_.size()) return false;
    const std::size_t first = names.size() - names_.size();
    for (std::size_t k = 0; k < names_.size(); ++k)
        if (!names_[k].matches(names[first + k])) return false;
    return true;
}

EntryPattern::EntryPattern(std::string_view pattern) {
    if (isPathPattern(pattern)) {
        path_.emplace(pattern);
    } else {
        name_.emplace(pattern);
    }
}

bool EntryPattern::matches(std::string_view name, std::string_view longName, std::string_view path,
                           std::string_view longPath) const {
    if (name_) return name_->matches(name) || (!longName.empty() && name_->matches(longName));
    return path_->matches(path) || (!longPath.empty() && path_->matches(longPath));
}

std::string_view literalPrefix(std::string_view pattern) {
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") pattern.remove_suffix(2);
    return pattern.substr(0, std::min(pattern.find_first_of("*?"), pattern.size()));
}

}  // namespace qm
