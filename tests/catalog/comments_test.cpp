/*
 * Drives the comment editor with queued keys and checks the stored comments, the screen and the
 * number of keys used. Label format 4 first asks for F (file comments) or D (disk comments); in
 * the other tests the five disk lines are edited at once. Keys must be queued before editComments
 * runs, and an empty queue afterwards shows that no prompt was skipped. The caret rule is tested
 * directly on centreComment.
 */
#include "catalog/comments.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "support/label_test_support.h"

namespace qm {
namespace {

using test::LabelProgram;

TEST(CentreComment, CentresLinesThatBeginWithACaret) {
    struct Case {
        std::string line;
        int width;
        std::string expected;
    };
    // The indent is half of the width less the line's length, caret included, with halves rounded
    // to even. "^abcd" in 42 gives (42 - 5) / 2 = 18.5, so 18 blanks; "^ab" gives 19.5, so 20.
    const Case cases[] = {
        {"^Hello", 54, std::string(24, ' ') + "Hello"},
        {"^abcd", 42, std::string(18, ' ') + "abcd"},  // 18.5 gives 18
        {"^", 54, std::string(26, ' ')},                // 26.5 gives 26
        {"^ab", 42, std::string(20, ' ') + "ab"},       // 19.5 gives 20
        {"Hello ^", 54, "Hello ^"},
        {" ^x", 54, " ^x"},
        {"", 54, ""},
        {"^" + std::string(50, 'x'), 42, std::string(42, 'x')},  // longer than the width
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        centreComment(line, c.width);
        EXPECT_EQ(line, c.expected) << c.line;
        // The result no longer begins with a caret, so editing the same line again must not move
        // it.
        std::string again = line;
        centreComment(again, c.width);
        EXPECT_EQ(again, line) << "centred twice: " << c.line;
    }
}

struct Comments : testing::Test {
    LabelProgram lp{1, 1};
    Program& program = lp.program;
    ScriptedKeys& keys = lp.tc.keys;

    // Each Enter accepts one field, so a pass over the five disk lines takes five.
    void enter(int times = 1) {
        for (int i = 0; i < times; ++i) keys.push(ordinaryKey(key::enter));
    }
};

TEST_F(Comments, DiskLinesAreEditedOnRowsEighteenToTwentyTwoAndCentred) {
    program.diskComments.lines = {"^Hello", "kept", "", "*", ""};
    // Two Enters keep rows 18 and 19, "abc" goes into the empty line on row 20, and three more
    // finish. The "*" in the fourth line is plain text here and stops nothing.
    enter(2);
    keys.type("abc");
    enter(3);
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    EXPECT_EQ(program.diskComments.lines,
              (std::array<std::string, 5>{std::string(24, ' ') + "Hello", "kept", "abc", "*", ""}));
    // Field of 54 from column 20 between the triangles, grey on blue text.
    EXPECT_EQ(lp.tc.ch(20, 19), 16);
    EXPECT_EQ(lp.tc.ch(20, 74), 17);
    EXPECT_EQ(lp.tc.text(20, 20, 22), "abc");
    EXPECT_EQ(lp.tc.attr(20, 20), 7 * 16 + 1);
    EXPECT_TRUE(keys.empty());
}

TEST_F(Comments, ANarrowLabelSizeCutsLinesToFortyTwoWhenVisited) {
    // This size gives a field of 42 instead of 54, so the right triangle moves from column 74 to
    // 62.
    program.settings.labelSize = 3;
    const std::string long54(54, 'w');
    program.diskComments.lines = {long54, "", "", "", ""};
    keys.type("x");  // the field is full: typing at its end is refused
    enter(5);
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    EXPECT_EQ(program.diskComments.lines[0], std::string(42, 'w'));
    EXPECT_EQ(lp.tc.ch(18, 62), 17);
    // The one buzz is for the refused "x": the line was already cut to 42 and left no room for it.
    EXPECT_EQ(lp.tc.buzzes(), 1);
}

// A row the collection catalog put back as excluded goes on no label: its comment is not asked.
TEST_F(Comments, FileCommentsSkipTheExcludedRows) {
    program.settings.labelFormat = 4;
    lp.addFile("AUTOEXEC.BAT", "412", " 3-14-1989");
    lp.addFile("CONFIG.SYS", "226", " 3-14-1989", "kept off");
    lp.addFile("README.TXT", "5321", " 6-02-1991");
    // Rows count from 1, so this is CONFIG.SYS. If it were visited, "three" would land there and
    // README.TXT would wait for a key.
    program.catalog.entries[2].excluded = true;
    keys.type("F");
    keys.type("one");
    enter();
    keys.type("three");
    enter();
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    const auto& e = program.catalog.entries;
    EXPECT_EQ(e[1].comment, "one");
    EXPECT_EQ(e[2].comment, "kept off");
    EXPECT_EQ(e[3].comment, "three");
    EXPECT_TRUE(keys.empty());
}

TEST_F(Comments, FileCommentsStopAtAStar) {
    program.settings.labelFormat = 4;
    lp.addFile("AUTOEXEC.BAT", "412", " 3-14-1989");
    lp.addFile("CONFIG.SYS", "226", " 3-14-1989", "keep");
    lp.addFile("README.TXT", "5321", " 6-02-1991", "old");
    lp.addFile("TAXES.WK1", "18432", " 4-14-1992", "four");
    keys.type("F");
    keys.type("one");
    enter();
    enter();                                // entry 2 kept as shown
    keys.push(ordinaryKey(key::escape));    // entry 3 emptied, then the star
    keys.type("*");
    enter();
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    const auto& e = program.catalog.entries;
    EXPECT_EQ(e[1].comment, "one");
    EXPECT_EQ(e[2].comment, "keep");
    // The star is a command and not a comment: neither it nor "old" remains in the entry where it
    // was typed.
    EXPECT_EQ(e[3].comment, "");
    EXPECT_EQ(e[4].comment, "four");  // not visited: no key was left for it
    EXPECT_NE(lp.tc.text(11).find("README.TXT     5321  *=Abort"), std::string::npos)
        << lp.tc.text(11);
    EXPECT_EQ(lp.tc.ch(12, 21), 16);  // field of 38 from column 22
    EXPECT_EQ(lp.tc.ch(12, 60), 17);
    // The background is times 16 and the foreground is added: yellow (14) on blue (1).
    EXPECT_EQ(lp.tc.attr(12, 22), 1 * 16 + 14);
    EXPECT_TRUE(keys.empty());
}

TEST_F(Comments, FileCommentsVisitEveryEntryAndAreNeverCentred) {
    program.settings.labelFormat = 4;
    lp.addFile("A.BAT", "1", " 1-05-1990");
    lp.addFile("B.BAT", "2", " 1-05-1990");
    keys.type("F^mid");
    enter();
    keys.type("x");
    enter();
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    // The caret is kept as typed; centring belongs to the disk lines.
    EXPECT_EQ(program.catalog.entries[1].comment, "^mid");
    EXPECT_EQ(program.catalog.entries[2].comment, "x");
    EXPECT_TRUE(keys.empty());
}

TEST_F(Comments, FormatFourMenuOffersFileAndDisk) {
    program.settings.labelFormat = 4;
    lp.addFile("A.BAT", "1", " 1-05-1990");
    keys.push(ordinaryKey(key::escape));
    editComments(program.console, program.settings, program.catalog, program.diskComments);  // backed out: nothing edited, no key waited for
    EXPECT_TRUE(keys.empty());
    EXPECT_NE(lp.tc.text(11).find("Comments"), std::string::npos) << lp.tc.text(11);

    // The D takes the same path as the other formats: five lines, five Enters, and the file's
    // comment untouched.
    keys.type("D");
    keys.type("disk");
    enter(5);
    editComments(program.console, program.settings, program.catalog, program.diskComments);
    EXPECT_EQ(program.diskComments.lines[0], "disk");
    EXPECT_EQ(program.catalog.entries[1].comment, "");
    EXPECT_TRUE(keys.empty());
}

TEST_F(Comments, NoDiskReadShowsNoFileComment) {
    program.settings.labelFormat = 4;
    // With no entries there is no field to show, so F is the last key needed.
    keys.type("F");
    EXPECT_NO_THROW(editComments(program.console, program.settings, program.catalog, program.diskComments));
    EXPECT_EQ(lp.tc.text(12).find("*=Abort"), std::string::npos);
}

}  // namespace
}  // namespace qm
