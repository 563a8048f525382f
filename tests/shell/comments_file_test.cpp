// Disk comments from a text file, as batch labels read them.

#include "shell/comments_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/fat_test_image.h"

namespace qm {
namespace {

// What one call of readCommentsFile hands back: its result and the three objects it fills through
// its parameters. The problem explains a file that was not taken; the notes belong to a file that
// was read but had lines cut.
struct Read {
    CommentsFileResult result;
    DiskComments comments;
    std::string problem;
    std::vector<std::string> notes;
};

// Writes the text to a temporary file, reads it as a comments file and puts FILE in place of the
// path at the start of each message. The tables can then hold whole messages, though the directory
// is not known beforehand. A path further inside a message stays.
Read readText(const std::string& text, int labelSize = 1) {
    test::TempDir dir;
    const std::string path = dir / "comments.txt";
    test::writeFile(path, text);
    Read read{};
    read.result = readCommentsFile(path, labelSize, read.comments, read.problem, read.notes);
    if (read.problem.rfind(path, 0) == 0) read.problem.replace(0, path.size(), "FILE");
    for (std::string& note : read.notes)
        if (note.rfind(path, 0) == 0) note.replace(0, path.size(), "FILE");
    return read;
}

TEST(CommentsFile, LinesAsTheCommentsEditorHoldsThem) {
    struct Case {
        const char* what;
        std::string text;
        int labelSize;
        std::array<std::string, 5> lines;
    };
    const std::string sixty(60, 'x');
    // The literal after the byte order mark is split because c, a and f are hex digits and would
    // be read as part of \xBF. The euro sign stands past the 42 characters kept, so it does not
    // refuse the file as it would within the width. Centring counts the caret in the length: (54 -
    // 6) / 2 gives 24 blanks before Hello, and (54 - 1) / 2, rounded down, gives 26 for a caret
    // alone.
    const Case cases[] = {
        {"LF and CR LF line ends, an empty line", "one\r\n\ntwo\n", 1, {"one", "", "two", "", ""}},
        {"no line end after the last", "a\nb", 1, {"a", "b", "", "", ""}},
        {"a byte order mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n", 1, {"caf\x82", "", "", "", ""}},
        {"cut to 54 on sizes 1 and 2", sixty, 2, {sixty.substr(0, 54), "", "", "", ""}},
        {"cut to 42 on sizes 3 and 4", sixty + "\xE2\x82\xAC", 3, {sixty.substr(0, 42), "", "", "", ""}},
        {"centred by a caret", "^Hello\n^\n", 1, {std::string(24, ' ') + "Hello", std::string(26, ' '), "", "", ""}},
        {"a single blank is a comment", " \n", 1, {" ", "", "", "", ""}},
        {"five lines", "1\n2\n3\n4\n5\n", 1, {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readText(c.text, c.labelSize);
        EXPECT_EQ(read.result, CommentsFileResult::read) << read.problem;
        EXPECT_EQ(read.comments.lines, c.lines);
    }
}

// A line longer than the labels' comment width is cut as in the editor, and said: its number,
// its length in characters (not bytes), the width; the file is read on.
TEST(CommentsFile, ALineCutToTheWidthIsSaidWithItsNumberAndLength) {
    struct Case {
        const char* what;
        std::string text;
        int labelSize;
        std::vector<std::string> notes;
    };
    const std::string e = "\xC3\xA9";  // é, two bytes
    const Case cases[] = {
        {"54 characters fit sizes 1 and 2", std::string(54, 'x') + "\n" + std::string(53, 'y') + e, 2,
         {}},
        {"42 fit sizes 3 and 4", std::string(42, 'x'), 4, {}},
        {"55 and 43 characters on size 3, each with its line",
         "fits\n" + std::string(55, 'x') + "\n\n" + std::string(40, 'y') + e + e + e + "\r\n", 3,
         {"FILE, line 2: 55 characters; a label of size 3 holds 42, the rest is left off",
          "FILE, line 4: 43 characters; a label of size 3 holds 42, the rest is left off"}},
        {"a centred line counts its caret", "^" + std::string(54, 'x'), 1,
         {"FILE, line 1: 55 characters; a label of size 1 holds 54, the rest is left off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readText(c.text, c.labelSize);
        EXPECT_EQ(read.result, CommentsFileResult::read) << read.problem;
        EXPECT_EQ(read.notes, c.notes);
    }
    // The note goes with a real cut: of 55 characters, 54 are kept.
    EXPECT_EQ(readText(std::string(55, 'x'), 2).comments.lines[0], std::string(54, 'x'));
}

TEST(CommentsFile, RefusedFilesSayWhy) {
    struct Case {
        std::string text;
        std::string problem;
    };
    // A printable character is shown with its code point, a tab by its code point alone, and a
    // stray byte by its line only, as it has no code point. The smile is refused too, although
    // code page 437 draws it for byte 1.
    const Case cases[] = {
        {"ok\n\xE2\x82\xAC 5\n", "FILE, line 2: \"\xE2\x82\xAC\" (U+20AC) has no code page 437 character"},
        {"tab\there\n", "FILE, line 1: U+0009 has no code page 437 character"},
        {"a\nb\nlatin-1 caf\xE9\n", "FILE, line 3: a byte that is not UTF-8 text"},
        {"\xE2\x98\xBA smile\n", "FILE, line 1: \"\xE2\x98\xBA\" (U+263A) has no code page 437 character"},
    };
    for (const Case& c : cases) {
        const Read read = readText(c.text);
        EXPECT_EQ(read.result, CommentsFileResult::refused);
        EXPECT_EQ(read.problem, c.problem);
    }
    // Five lines with a line end after the last are accepted in the first test, so only text after
    // that line end makes a sixth line.
    const Read six = readText("1\n2\n3\n4\n5\n6\n");
    EXPECT_EQ(six.result, CommentsFileResult::refused);
    EXPECT_NE(six.problem.find(" has more than five lines"), std::string::npos) << six.problem;
}

// A named pipe would never end (or never begin, without a writer): refused before any wait.
// A huge file is read only as far as its first mebibyte.
TEST(CommentsFile, OnlyARegularFileAndOnlyItsFirstMebibyte) {
    test::TempDir dir;
    DiskComments comments;
    std::string problem;
    std::vector<std::string> notes;
    const std::string fifo = dir / "comments.fifo";
    // No writer ever opens this pipe, so a plain open for reading would wait forever and the test
    // would hang, not fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readCommentsFile(fifo, 1, comments, problem, notes), CommentsFileResult::refused);
    EXPECT_EQ(problem, "the comments file " + fifo + " is not a regular file");
    // A directory exists but is no regular file, so it is refused; only the missing file below
    // gives cannotOpen, with the system's reason.
    EXPECT_EQ(readCommentsFile(dir.path.string(), 1, comments, problem, notes),
              CommentsFileResult::refused);
    EXPECT_EQ(readCommentsFile(dir / "missing.txt", 1, comments, problem, notes),
              CommentsFileResult::cannotOpen);
    EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;

    // Six lines, but the sixth begins past the first mebibyte.
    const std::string huge = dir / "huge.txt";
    // The four short lines take 8 bytes and the run of x is 1,048,586 long, so it crosses the
    // limit of 1,048,576 and "six" lies wholly beyond it. The unnamed stream closes at the end of
    // the statement, so the file is complete before it is read.
    std::ofstream(huge) << "1\n2\n3\n4\n" << std::string((1 << 20) + 10, 'x') << "\nsix\n";
    EXPECT_EQ(readCommentsFile(huge, 1, comments, problem, notes), CommentsFileResult::read) << problem;
    EXPECT_EQ(comments.lines[4], std::string(54, 'x'));
}

}  // namespace
}  // namespace qm
