#pragma once
// DOS wildcards over whole file names, as the catalog search uses them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A pattern ready to be matched against many names: "*" stands for any run of characters (none
// too), "?" for any one character of UTF-8, and the letters of code page 437 that have a capital
// there (A to Z, é and É, ...: kCp437CaseLetters) match in either case. As in DOS, a pattern
// ending in ".*" also matches a name without an extension ("README.*" and "*.*" find README). No
// character classes: "[" is a plain character.
class DosPattern {
public:
    explicit DosPattern(std::string_view pattern);
    bool matches(std::string_view name) const;

private:
    // The pattern cut at its stars: the first piece starts the name, the last ends it (when
    // there was a star), the others come between in their order.
    struct Piece {
        std::string text;      // letters small
        std::string caseless;  // 20h under each letter A to Z: a name's byte with that bit set
                               // is compared, so either case matches
        bool plain = true;     // no "?": as many bytes of the name as it has
        // A plain piece of up to eight bytes as one word, and its caseless bits.
        std::uint64_t textWord = 0;
        std::uint64_t caselessWord = 0;
        bool fitsAt(std::string_view name, std::size_t at) const;
        std::size_t endAt(std::string_view name, std::size_t at) const;
        std::size_t firstFitEnd(std::string_view name, std::size_t at) const;
    };
    struct Pieces {
        std::vector<Piece> pieces;
        bool starred = false;
        // One star between two plain pieces of a word each ("*.EXE", "README.*"): the most
        // usual patterns, matched without a loop over the pieces.
        bool oneStarBetweenWords = false;
        bool matches(std::string_view name) const;
        bool matchesAroundOneStar(std::string_view name) const;
    };
    static Pieces piecesOf(std::string_view pattern);
    bool matchesCaseless(std::string_view name) const;

    Pieces whole_;
    Pieces withoutExtension_;  // for a name without "." when the pattern ends in ".*"
    bool anyExtension_ = false;
    // The pattern holds a letter above 127 (small, as every letter of it): a name with such bytes
    // loses its case before it is compared.
    bool foldsNames_ = false;
};

// A pattern with a backslash or "/" is one of paths: each of its names is matched as a DosPattern
// against one name of an entry's path ("*" and "?" never take a "\"), from the root when it
// starts with a separator ("\GAMES\*.EXE": the files of \GAMES), else at the path's end in
// any folder ("DOOM\*.WAD" finds \GAMES\DOOM\DOOM.WAD). A separator at its end stands for
// every entry of the folder ("\GAMES\" is "\GAMES\*").
bool isPathPattern(std::string_view pattern);

class PathPattern {
public:
    explicit PathPattern(std::string_view pattern);
    // path as the catalog keeps it: "\GAMES\DOOM.WAD", from the root.
    bool matches(std::string_view path) const;

private:
    std::vector<DosPattern> names_;
    bool fromRoot_ = false;
};

// What the catalog's search matches an entry against: a pattern of names against the short name
// or the long name, a pattern of paths against the path in 8.3 names or in long names.
class EntryPattern {
public:
    explicit EntryPattern(std::string_view pattern);
    bool matches(std::string_view name, std::string_view longName, std::string_view path,
                 std::string_view longPath) const;
    bool ofPaths() const { return path_.has_value(); }

private:
    std::optional<DosPattern> name_;
    std::optional<PathPattern> path_;
};

// One name against one pattern; a search over many names compiles the pattern once instead.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// The characters every name the pattern matches starts with (compared without case): those before
// its first wildcard, and for a pattern ending in ".*" those before the "." at the latest, since
// it also matches the name without an extension ("README.*": "README").
std::string_view literalPrefix(std::string_view pattern);

}  // namespace qm
