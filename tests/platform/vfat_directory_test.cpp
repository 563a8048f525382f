// VFAT long names read from directory areas laid out by hand, slot by slot: the sequence, the
// checksum and the UTF-16 text checked as Windows writes them; every way a long name can be
// broken leaves the 8.3 entry as DOS lists it.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fat_image.h"
#include "platform/vfat_directory.h"

namespace qm {
namespace {

using Raw = std::array<std::uint8_t, 32>;

// The stored name must have at least 11 characters, eight of name and three of extension, padded
// with spaces and without a dot. Multi-byte fields are little-endian; only their low bytes are set
// here, so the first cluster is 5 and the size 42.
Raw shortEntry(std::string_view stored, std::uint8_t attributes = 0x20, std::uint8_t caseBits = 0) {
    Raw raw{};
    std::memcpy(raw.data(), stored.data(), 11);
    raw[11] = attributes;
    raw[12] = caseBits;
    raw[22] = 0x20;  // 04:01:00
    raw[24] = 0x21;  // 1980-01-01
    raw[26] = 5;
    raw[28] = 42;
    return raw;
}

// Reads exactly 11 bytes, so trailing spaces count: "ABCDEF~1" must be passed with its three
// spaces.
std::uint8_t checksumOf(std::string_view stored) {
    return shortNameChecksum(std::span<const std::uint8_t, 11>(
        reinterpret_cast<const std::uint8_t*>(stored.data()), 11));
}

// The slots of a long name in the order they lie on the disk: the last part (marked 40h) first.
std::vector<Raw> slotsFor(std::u16string name, std::uint8_t checksum) {
    // Where the 13 UTF-16 units of a slot start: five, then six, then two. The gaps hold the
    // attribute, type and checksum (bytes 11 to 13) and the cluster word (26 and 27).
    static constexpr std::array<std::size_t, 13> at{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const std::size_t count = (name.size() + 12) / 13;
    // Only a name that leaves room in its last slot gets the 0 end mark, and FFFFh fills what
    // remains: 14 characters take two slots, with one 0 and eleven FFFFh, while 13 or 26 fill
    // theirs without a mark.
    if (name.size() % 13 != 0) name += u'\0';
    name.resize(count * 13, u'\xFFFF');
    std::vector<Raw> slots;
    for (std::size_t n = count; n >= 1; --n) {
        Raw raw{};
        // The parts count from 1, and the last also carries 40h: a name of two slots is written as
        // 42h, then 01h.
        raw[0] = static_cast<std::uint8_t>(n | (n == count ? 0x40 : 0));
        raw[11] = 0x0F;
        raw[13] = checksum;
        for (std::size_t i = 0; i < 13; ++i) {
            const char16_t unit = name[(n - 1) * 13 + i];
            raw[at[i]] = static_cast<std::uint8_t>(unit);
            raw[at[i] + 1] = static_cast<std::uint8_t>(unit >> 8);
        }
        slots.push_back(raw);
    }
    return slots;
}

std::vector<std::uint8_t> areaOf(const std::vector<Raw>& entries) {
    std::vector<std::uint8_t> area;
    for (const Raw& e : entries) area.insert(area.end(), e.begin(), e.end());
    // An entry whose first byte is 0 ends a directory; the reader's result in namesOf depends on
    // it.
    area.resize(area.size() + 32, 0);  // the end entry
    return area;
}

// The long names the reader gives each 8.3 entry of the area, as "NAME    EXT=long name".
std::vector<std::string> namesOf(const std::vector<std::uint8_t>& area) {
    DirectoryReader reader;
    std::vector<NamedDirectoryEntry> entries;
    // False means that the end entry was reached and no further stretch is wanted.
    EXPECT_FALSE(reader.read(area, entries));
    std::vector<std::string> names;
    for (const NamedDirectoryEntry& e : entries)
        names.push_back(std::string(e.entry.name.data(), 11) + "=" + e.longName);
    return names;
}

// The checksum is the only tie between the two names, so any long name can be paired with any
// stored one.
std::vector<Raw> named(const std::u16string& longName, std::string_view stored) {
    std::vector<Raw> entries = slotsFor(longName, checksumOf(stored));
    entries.push_back(shortEntry(stored));
    return entries;
}

TEST(ShortNameChecksum, IsTheOneWindowsAndMtoolsWrite) {
    // Read off images made by mcopy.
    EXPECT_EQ(checksumOf("QUARTE~1DOC"), 212);
    EXPECT_EQ(checksumOf("ABCDEF~1   "), 202);
    // '2' is one more than '1', and the three rotations to the right for the trailing spaces turn
    // that 1 into 32: 202 + 32 = 234.
    EXPECT_EQ(checksumOf("ABCDEF~2   "), 234);
    EXPECT_EQ(checksumOf("_~1        "), 197);
    EXPECT_EQ(checksumOf("LONGFO~1   "), 104);
}

TEST(Utf16ToUtf8, PairsSurrogatesAndReplacesTheUnpaired) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    // U+1F600 is the pair D83Dh DE00h and becomes one four-byte sequence. Each unpaired half
    // becomes U+FFFD (EF BF BD) by itself, and the character after it is kept.
    const std::vector<Case> cases{
        {u"plain", "plain"},
        {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600.txt", "\xf0\x9f\x98\x80.txt"},
        {std::u16string(1, u'\xD83D') + u"x", "\xef\xbf\xbdx"},    // high alone
        {std::u16string(1, u'\xDE00') + u"x", "\xef\xbf\xbdx"},    // low alone
        {u"a" + std::u16string(1, u'\xD83D'), "a\xef\xbf\xbd"},    // high at the end
        {std::u16string{u'\xDE00', u'\xD83D'}, "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
    };
    for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.units), c.utf8);
}

TEST(DirectoryReader, DecodesLongNamesOfEveryLength) {
    // 255 units need 20 slots of 13, which hold 260: the last slot has one end mark and four fill
    // units.
    const std::u16string longest(255, u'n');
    struct Case {
        std::u16string longName;
        std::string utf8;
    };
    const std::vector<Case> cases{
        {u"+", "+"},                                      // one character, one slot
        {u"abcdefghijklm", "abcdefghijklm"},              // 13: one full slot, no end mark
        {u"abcdefghijklmn", "abcdefghijklmn"},            // 14: a second slot
        {u"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},  // 26: two full slots
        {longest, std::string(255, 'n')},                 // 20 slots
        {u"\U0001F600 caf\u00e9.txt", "\xf0\x9f\x98\x80 caf\xc3\xa9.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(areaOf(named(c.longName, "LONGNA~1TXT"))),
                  std::vector<std::string>{"LONGNA~1TXT=" + c.utf8})
            << c.utf8;
    }
}

TEST(DirectoryReader, IgnoresEveryBrokenLongNameAsDosDoes) {
    const std::u16string name = u"Quarterly report 1996.doc";  // two slots
    const std::string stored = "QUARTE~1DOC";
    std::vector<std::pair<std::string, std::vector<Raw>>> cases;
    // Each call gives a fresh valid set: v[0] is the slot marked 42h, v[1] the slot 01h and v[2]
    // the 8.3 entry. Each case breaks it in one way.
    auto base = [&] { return named(name, stored); };

    // The slots agree with one another here but not with the 8.3 name that follows them.
    std::vector<Raw> v = slotsFor(name, static_cast<std::uint8_t>(checksumOf(stored) + 1));
    v.push_back(shortEntry(stored));
    cases.emplace_back("another checksum", v);
    v = base();
    v.erase(v.begin());
    cases.emplace_back("the slot marked 40h missing", v);
    v = base();
    v.erase(v.begin() + 1);
    cases.emplace_back("the first part missing", v);
    v = base();
    std::swap(v[0], v[1]);
    cases.emplace_back("slots out of order", v);
    v = base();
    // Deleting an entry overwrites its first byte with E5h, which in a slot is the sequence
    // number.
    v[0][0] = 0xE5;
    cases.emplace_back("the last part deleted", v);
    v = base();
    v[1][0] = 0xE5;
    cases.emplace_back("the first part deleted", v);
    v = base();
    v[1][13] ^= 1;
    cases.emplace_back("one slot of another checksum", v);
    v = base();
    v[0][0] = 0x40;
    cases.emplace_back("sequence number 0", v);
    v = base();
    // 21 slots would hold 273 units, more than the 255 a long name may have.
    v[0][0] = 0x40 | 21;
    cases.emplace_back("more than 20 slots", v);
    v = base();
    // Both slots are whole and in order, but the entry right after them is the label, so the name
    // must not pass on to the file behind it.
    v.insert(v.begin() + 2, shortEntry("VOLUME  LBL", 0x08));
    cases.emplace_back("a volume label between", v);
    v = base();
    v.insert(v.begin() + 2, base()[1]);
    cases.emplace_back("the first part twice", v);

    for (const auto& [what, entries] : cases) {
        const std::vector<std::string> names = namesOf(areaOf(entries));
        // The file's 8.3 entry is last in every case, so back() finds it whatever is listed before
        // it; an empty list has no back().
        ASSERT_FALSE(names.empty()) << what;
        EXPECT_EQ(names.back(), stored + "=") << what;
    }
}

TEST(DirectoryReader, ListsWhatParseDirectoryEntriesListsInTheSameOrder) {
    std::vector<Raw> entries = named(u"first long name.txt", "FIRSTL~1TXT");
    entries.push_back(shortEntry("VOLUME  LBL", 0x08));
    Raw deleted = shortEntry("GONE    TXT");
    deleted[0] = 0xE5;
    entries.push_back(deleted);
    // Orphan slots: their 8.3 entry was deleted by a program that knows no long names.
    for (const Raw& slot : slotsFor(u"orphan name.txt", checksumOf("ORPHAN~1TXT")))
        entries.push_back(slot);
    // A stored first byte of 05h stands for E5h, which would otherwise mark the entry as deleted.
    // This entry also follows the orphan slots, whose checksum belongs to another name, and must
    // not take theirs.
    entries.push_back(shortEntry("\x05KANJI  TXT"));
    entries.push_back(shortEntry("SUB        ", 0x10));
    const std::vector<std::uint8_t> area = areaOf(entries);

    DirectoryReader reader;
    std::vector<NamedDirectoryEntry> named;
    reader.read(area, named);
    const std::vector<FatDirectoryEntry> plain = parseDirectoryEntries(area);
    // The loop indexes both lists by the size of one, so unequal lengths have to stop the test
    // here.
    ASSERT_EQ(named.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(named[i].entry.name, plain[i].name);
        EXPECT_EQ(named[i].entry.attributes, plain[i].attributes);
        EXPECT_EQ(named[i].entry.firstCluster, plain[i].firstCluster);
        EXPECT_EQ(named[i].entry.size, plain[i].size);
    }
    EXPECT_EQ(named[0].longName, "first long name.txt");
    for (std::size_t i = 1; i < named.size(); ++i) EXPECT_EQ(named[i].longName, "") << i;
}

TEST(DirectoryReader, ALongNameGoesOnAcrossClustersButNotAcrossAnUnreadableOne) {
    // 26 letters fill two slots, so the area is slot 2 at byte 0, slot 1 at 32, the 8.3 entry at
    // 64 and the end entry at 96.
    const std::vector<std::uint8_t> whole = areaOf(named(u"abcdefghijklmnopqrstuvwxyz", "ABCDEF~1   "));
    const std::span<const std::uint8_t> area(whole);

    DirectoryReader reader;
    std::vector<NamedDirectoryEntry> entries;
    // The stretch ends between the two slots. True asks for more, and the reader itself holds the
    // half name until the next call.
    EXPECT_TRUE(reader.read(area.first(32), entries));
    EXPECT_TRUE(reader.read(area.subspan(32, 64), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].longName, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_FALSE(reader.read(area.subspan(96), entries));
    EXPECT_TRUE(reader.ended());
    // Nothing after the end entry counts, in this stretch or the next.
    EXPECT_FALSE(reader.read(area.first(96), entries));
    EXPECT_EQ(entries.size(), 1u);

    DirectoryReader interrupted;
    entries.clear();
    interrupted.read(area.first(32), entries);
    // The lost stretch could have held other entries, so the half name is dropped; slot 1 alone
    // then gives the 8.3 entry no long name.
    interrupted.skipUnreadable();
    interrupted.read(area.subspan(32, 64), entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].longName, "");
}

TEST(DirectoryReader, SmallLetterBitsGiveTheNameWindowsShows) {
    struct Case {
        std::string stored;
        std::uint8_t bits;
        std::string shown;
    };
    // Bit 08h makes the name part small and 10h the extension. The result lands in longName with
    // the padding gone and a dot added, and it stays empty when no letter changes.
    const std::vector<Case> cases{
        {"README  TXT", 0x18, "readme.txt"},
        {"README  TXT", 0x08, "readme.TXT"},
        {"README  TXT", 0x10, "README.txt"},
        {"A          ", 0x08, "a"},
        {"\x90T\x90        ", 0x08, "\xc3\xa9t\xc3\xa9"},  // ÉTÉ in code page 437
        {"12345678   ", 0x18, ""},                      // nothing to make small
        // Σ and Φ: the letters of the one case table, as Windows lowers them.
        {"\xe4\xe8      TXT", 0x08, "\xcf\x83\xcf\x86.TXT"},
        {"\x8e\x99\x9a\xa5       ", 0x08, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xb1"},  // ÄÖÜÑ
        {"README  TXT", 0x00, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(areaOf({shortEntry(c.stored, 0x20, c.bits)})),
                  std::vector<std::string>{c.stored + "=" + c.shown})
            << c.stored << " " << int{c.bits};
    }
    // A long name goes before the bits.
    std::vector<Raw> both = named(u"ReadMe.txt", "README  TXT");
    // The checksum covers only the 11 name bytes, so setting byte 12 afterwards keeps the long
    // name valid. The bits alone would give "readme.txt".
    both.back()[12] = 0x18;
    EXPECT_EQ(namesOf(areaOf(both)), std::vector<std::string>{"README  TXT=ReadMe.txt"});
}

}  // namespace
}  // namespace qm
