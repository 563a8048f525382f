#include "collection/dos_wildcard.h"

#include <algorithm>

namespace qm {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the UTF-8 character after the one at n.
std::size_t nextCharacter(std::string_view name, std::size_t n) {
    ++n;
    while (n < name.size() && continuesCharacter(name[n])) ++n;
    return n;
}

// True when the plain piece (capitals, no "?") is the text of name at `at`, letters folded.
// Every byte is compared, without a branch for each: most names differ at the first one, and
// a branch there would be mispredicted.
bool plainAt(std::string_view piece, std::string_view name, std::size_t at) {
    if (piece.size() > name.size() - at) return false;
    unsigned difference = 0;
    for (std::size_t k = 0; k < piece.size(); ++k)
        difference |= static_cast<unsigned char>(folded(name[at + k]) ^ piece[k]);
    return difference == 0;
}

// Where piece ends when it is laid on name at `at`, or kNone when it does not fit there. The
// piece holds no star; its "?" takes one whole character.
std::size_t pieceEnd(std::string_view piece, std::string_view name, std::size_t at) {
    for (char p : piece) {
        if (at == name.size()) return kNone;
        if (p == '?') {
            at = nextCharacter(name, at);
        } else if (p == folded(name[at])) {
            ++at;
        } else {
            return kNone;
        }
    }
    return at;
}

// A star hands over to the piece after it where the one before ended, or at the start of any
// character after that.
bool startsAfterStar(std::string_view name, std::size_t start, std::size_t starAt) {
    return start == starAt || start == name.size() || !continuesCharacter(name[start]);
}

}  // namespace

DosPattern::Pieces DosPattern::piecesOf(std::string_view pattern) {
    Pieces cut;
    cut.pieces.push_back({"", true});
    for (char c : pattern) {
        if (c == '*') {
            cut.pieces.push_back({"", true});
        } else {
            cut.pieces.back().text += folded(c);
            cut.pieces.back().plain = cut.pieces.back().plain && c != '?';
        }
    }
    cut.starred = cut.pieces.size() > 1;
    return cut;
}

// Where the piece ends when laid on name at `at`, or kNone.
std::size_t DosPattern::Piece::endAt(std::string_view name, std::size_t at) const {
    if (!plain) return pieceEnd(text, name, at);
    return plainAt(text, name, at) ? at + text.size() : kNone;
}

// Where the piece ends where it first fits in name at or after `at` (kNone: nowhere).
std::size_t DosPattern::Piece::firstFitEnd(std::string_view name, std::size_t at) const {
    if (text.empty()) return at;
    const char lead = text[0];
    for (std::size_t start = at; start < name.size(); ++start) {
        if ((lead != '?' && folded(name[start]) != lead) || !startsAfterStar(name, start, at))
            continue;
        const std::size_t end = endAt(name, start);
        if (end != kNone) return end;
    }
    return kNone;
}

// The first piece at the start and each middle piece where it first fits leave the most room
// for the pieces after them, so no choice is ever taken back.
bool DosPattern::Pieces::matches(std::string_view name) const {
    std::size_t at = pieces.front().endAt(name, 0);
    if (at == kNone) return false;
    if (!starred) return at == name.size();
    const Piece& last = pieces.back();
    std::string_view before = name;  // where the middle pieces must fit
    if (last.plain) {
        // Plain characters at the end have one place only.
        if (last.text.size() > name.size() - at) return false;
        before = name.substr(0, name.size() - last.text.size());
        if (!plainAt(last.text, name, before.size())) return false;
    }
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        at = pieces[k].firstFitEnd(before, at);
        if (at == kNone) return false;
    }
    if (last.plain) return startsAfterStar(name, before.size(), at);
    for (std::size_t start = at; start <= name.size(); ++start)
        if (startsAfterStar(name, start, at) && last.endAt(name, start) == name.size())
            return true;
    return false;
}

DosPattern::DosPattern(std::string_view pattern)
    : anyExtension_(pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    whole_ = piecesOf(pattern);
    if (anyExtension_) withoutExtension_ = piecesOf(pattern.substr(0, pattern.size() - 2));
}

bool DosPattern::matches(std::string_view name) const {
    if (whole_.matches(name)) return true;
    return anyExtension_ && name.find('.') == std::string_view::npos &&
           withoutExtension_.matches(name);
}

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
    return DosPattern(pattern).matches(name);
}

std::string_view literalPrefix(std::string_view pattern) {
    return pattern.substr(0, std::min(pattern.find_first_of("*?"), pattern.size()));
}

}  // namespace qm
