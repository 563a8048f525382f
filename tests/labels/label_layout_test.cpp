#include "labels/label_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "labels/label_sizes.h"
#include "support/label_test_support.h"

namespace qm {
namespace {

using test::LabelProgram;
using test::lineEnds;
using test::visibleBytes;

// Lines of one label of a size, as the label size table gives them.
int pitchOf(int size) { return labelSizeInfo(size)->linesPerLabel; }

// A disk with a volume label, a directory, files with and without comments, and disk comments.
void fillSampleDisk(LabelProgram& lp) {
    lp.program.catalog.volumeName = "WORK DISK 1";
    lp.addFile("AUTOEXEC.BAT", "412", " 3-14-1989", "Boot with the mouse driver");
    lp.addFile("BUDGET90.WK1", "24576", "12-21-1990");
    lp.addFile("PROJECTS", "<DIR>", "          ");
    lp.addFile("README.TXT", "5321", " 6-02-1991", "Read me first");
    lp.addFile("WORK DISK 1", "<VOL>", "          ");
    // This has to follow the addFile calls, because each of them sets filesRead to entryCount.
    // Five rows are stored here, so the heading's number differs from the number of rows printed.
    lp.program.catalog.filesRead = 6;  // one more was excluded in View
    lp.program.diskComments.lines = {"Accounts and letters, 1989 to 1991", "", " ", "", ""};
}

// Two files without comments or volume, with totals too wide for the narrow fields (a host
// directory).
void fillPlainDisk(LabelProgram& lp) {
    // With its commas 33554432 takes ten characters: it just fits "##,###,###", while "#,###,###"
    // gives "%33,554,432", a "%" and the whole number. Such a line grows wider than its template,
    // and the golden files hold it that way.
    lp.program.catalog.freeBytes = 33554432;
    lp.program.catalog.totalBytes = 2147483647;
    lp.addFile("A.BAT", "0", " 1-05-1990");
    lp.addFile("LETTER1.DOC", "14872", " 1-05-1990", "To the bank");
}

// The disks every layout prints on one label of its pitch, each as its golden file.
struct GoldenDisk {
    const char* suffix;  // of the golden file's name
    void (*fill)(LabelProgram&);
};
// A disk added here needs a golden file for each of the sixteen layouts, and must fit one label in
// all of them. Size 1 with format 4 is the tightest: without disk comments it goes to a second
// label at eight files.
constexpr GoldenDisk kGoldenDisks[] = {{"", fillSampleDisk}, {"_plain", fillPlainDisk}};

std::string printOneSet(LabelProgram& lp) {
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    return lp.printed();
}

struct Layout {
    int size;
    int format;
};

class EveryLayout : public testing::TestWithParam<Layout> {};

TEST_P(EveryLayout, PrintsEachDiskOnOneLabelAsItsGoldenFile) {
    const auto [size, format] = GetParam();
    for (const GoldenDisk& disk : kGoldenDisks) {
        // A new program for each disk keeps rows and printer bytes of the previous disk out of
        // this result.
        LabelProgram lp(size, format);
        disk.fill(lp);
        const std::string bytes = printOneSet(lp);
        const std::string name = "size" + std::to_string(size) + "_format" +
                                 std::to_string(format) + disk.suffix + ".txt";
        EXPECT_EQ(lp.program.labelCount, 1) << name;
        EXPECT_EQ(lineEnds(bytes), pitchOf(size)) << name;
        // With QM_UPDATE_GOLDEN=1 golden() returns the text it was given, so this comparison then
        // holds whatever was printed. Only the label count and the line count above still check
        // the layout during such a run.
        EXPECT_EQ(visibleBytes(bytes), test::golden(name, visibleBytes(bytes))) << name;
    }
}

// The generated name is the stem of the golden files, so a failure in size3_format2 leads to
// size3_format2.txt and size3_format2_plain.txt.
INSTANTIATE_TEST_SUITE_P(Labels, EveryLayout,
                         testing::Values(Layout{1, 1}, Layout{1, 2}, Layout{1, 3}, Layout{1, 4},
                                         Layout{2, 1}, Layout{2, 2}, Layout{2, 3}, Layout{2, 4},
                                         Layout{3, 1}, Layout{3, 2}, Layout{3, 3}, Layout{3, 4},
                                         Layout{4, 1}, Layout{4, 2}, Layout{4, 3}, Layout{4, 4}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return "size" + std::to_string(info.param.size) + "_format" +
                                    std::to_string(info.param.format);
                         });

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The pieces counted here, such as "FILE" and "Label:", cannot overlap themselves.
int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The line (counted from 0 by line ends) of each label's volume name: the line that sends
// subscriptOff and expand.
std::vector<int> volumeLines(const std::string& bytes) {
    std::vector<int> lines;
    int line = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        // Text after the last line end is not a line, so it is neither searched nor counted.
        if (end == std::string::npos) break;
        // The index is stored before it is advanced, so a volume name on the very first line gives
        // 0.
        if (bytes.substr(at, end - at).find("\x1bT\x0e") != std::string::npos) lines.push_back(line);
        ++line;
        at = end + 2;
    }
    return lines;
}

// A set is always labelCount labels of one pitch: every label's volume line lies a whole number
// of pitches below the first one's, whatever the size, format, comments and entries, also after
// a two-line entry completed on the last body line. Every entry count up to three labels, and
// the catalog's limits.
TEST(LabelSet, EverySetIsItsLabelsTimesThePitchLong) {
    for (int size = 1; size <= 4; ++size) {
        for (int format = 1; format <= 4; ++format) {
            for (int comments = 0; comments <= 5; ++comments) {
                std::vector<int> counts;
                for (int entries = 0; counts.empty() || counts.back() <= 3; ++entries) {
                    LabelProgram lp(size, format);
                    lp.addFiles(entries);
                    computeLabelCount(lp.program);
                    counts.push_back(lp.program.labelCount);
                }
                counts.pop_back();
                std::vector<int> cases(counts.size());
                for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<int>(i);
                cases.push_back(254);
                cases.push_back(255);
                for (int entries : cases) {
                    LabelProgram lp(size, format);
                    lp.addFiles(entries);
                    for (int c = 0; c < comments; ++c)
                        lp.program.diskComments.lines[static_cast<std::size_t>(c)] = "note";
                    computeLabelCount(lp.program);
                    const int laidOut = test::printCopy(lp.program);
                    const std::string bytes = lp.printed();
                    const int labels = lp.program.labelCount;
                    SCOPED_TRACE("size " + std::to_string(size) + " format " +
                                 std::to_string(format) + " comments " +
                                 std::to_string(comments) + " entries " +
                                 std::to_string(entries));
                    ASSERT_EQ(lineEnds(bytes), labels * pitchOf(size));
                    const std::vector<int> volumes = volumeLines(bytes);
                    ASSERT_EQ(static_cast<int>(volumes.size()), labels);
                    for (int k = 1; k < labels; ++k)
                        ASSERT_EQ(volumes[k], volumes[0] + k * pitchOf(size)) << "label " << k + 1;
                    EXPECT_EQ(countOf(bytes, "Label:"), labels - 1);
                    EXPECT_EQ(laidOut, labels);
                    if (labels > 1) {
                        EXPECT_EQ(countOf(bytes, "Label: " + std::to_string(labels) + " of " +
                                                     std::to_string(labels) + " "),
                                  1);
                    }
                    EXPECT_EQ(countOf(bytes, "FILE"), entries);
                }
            }
        }
    }
}

// Every label of every set has its heading's rule on the line the label size table gives, with
// the table's length: the preview finds each set's size by them.
TEST(LabelSet, EveryLabelsRuleIsOnTheLineOfItsSize) {
    for (int size = 1; size <= 4; ++size) {
        for (int format = 1; format <= 4; ++format) {
            LabelProgram lp(size, format);
            lp.addFiles(60);
            lp.program.diskComments.lines[0] = "note";
            const std::string bytes = printOneSet(lp);
            const LabelSizeInfo& info = *labelSizeInfo(size);
            const std::string rule(static_cast<std::size_t>(info.ruleLength), '-');
            std::vector<int> rules;
            int line = 0;
            for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos;
                 at = end + 2, ++line) {
                if (bytes.compare(at, end - at, rule) == 0) rules.push_back(line);
            }
            SCOPED_TRACE("size " + std::to_string(size) + " format " + std::to_string(format));
            ASSERT_EQ(static_cast<int>(rules.size()), lp.program.labelCount);
            for (std::size_t k = 0; k < rules.size(); ++k)
                EXPECT_EQ(rules[k], static_cast<int>(k) * info.linesPerLabel + info.ruleLine);
        }
    }
}

// Size 1 has eight body lines, and format 1 puts two files on each. Fourteen files use seven lines
// and leave one free. Fifteen or sixteen use the eighth line, and filling the last line already
// brings a further label, even though no file is left for it.
TEST(LabelSet, FourteenFilesFitOneSizeOneLabelFifteenAndSixteenMakeTwo) {
    for (int files : {14, 15, 16}) {
        LabelProgram lp(1, 1);
        lp.addFiles(files);
        const std::string bytes = printOneSet(lp);
        EXPECT_EQ(lp.program.labelCount, files == 14 ? 1 : 2) << files;
        EXPECT_EQ(lineEnds(bytes), lp.program.labelCount * 12) << files;
    }
    // The second label holds the continuation heading, seven blank lines and the footer.
    LabelProgram lp(1, 1);
    lp.addFiles(15);
    // visibleBytes writes each 0xFF byte as the five characters <xFF>, so the expected text below
    // repeats that twelve times.
    lp.program.catalog.volumeName = std::string(12, '\xFF');  // emptied at the volume prompt
    const std::string bytes = printOneSet(lp);
    EXPECT_EQ(visibleBytes(bytes), test::golden("size1_format1_15files.txt", visibleBytes(bytes)));
    // The first "Label:" belongs to the second label, so this cuts off the whole first label.
    const std::string second = bytes.substr(bytes.find("Label:"));
    std::string ffs;
    for (int i = 0; i < 12; ++i) ffs += "<xFF>";
    EXPECT_EQ(visibleBytes(second),
              "Label: 2 of 2" + std::string(19 + 1, ' ') + "<ESC>T<SO> " + ffs +
                  "<DC4><CR><LF>\n"
              "-----------------------------------------------------------<CR><LF>\n"
              "<DC4><ESC>S<SOH><ESC>F<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n"
              "<CR><LF>\n<CR><LF>\n"
              "<ESC>E    ---- Quillmark v4.0  Diskette Labels  (c) 2026 ----<ESC>F<CR><LF>\n"
              "<CR><LF>\n");
}

// The body lines of each label, in order: the lines between a rule and the next label break.
std::vector<int> fileLinesPerLabel(const std::string& bytes, const std::string& marker) {
    std::vector<int> counts;
    std::size_t at = 0;
    // The marker is the end of a rule, a dash directly before the line end. Each pass counts from
    // there to the next "Label:" and resumes at that heading, so the next rule found belongs to
    // the next label. On the last label end is npos, and searching from npos finds nothing, which
    // ends the loop.
    while ((at = bytes.find(marker, at)) != std::string::npos) {
        const std::size_t end = bytes.find("Label:", at);
        counts.push_back(countOf(bytes.substr(at, end == std::string::npos ? std::string::npos
                                                                           : end - at),
                                 "FILE"));
        at = end;
    }
    return counts;
}

TEST(LabelSet, ThreeCommentsOnSizeTwoLeaveTenFileLinesOnTheFirstLabel) {
    LabelProgram lp(2, 4);  // one file per line
    lp.addFiles(30);
    lp.program.diskComments.lines = {"one", "two", "three", "", ""};
    const std::string bytes = printOneSet(lp);
    EXPECT_EQ(lp.program.labelCount, 3);
    // Size 2 has thirteen body lines. The three disk comments take three of them on the first
    // label only, so thirty files split into 10, 13 and the remaining 7.
    EXPECT_EQ(fileLinesPerLabel(bytes, "-\r\n"), (std::vector<int>{10, 13, 7}));
}

// The entry is completed on the label it started on, which so holds L+1 body lines; the break
// after it sends one blank line fewer, so the next label starts on its pitch.
TEST(LabelSet, TwoLineEntryStartedOnTheLastBodyLineIsCompletedThere) {
    LabelProgram lp(4, 4);
    lp.addFiles(11);
    lp.program.diskComments.lines = {"one comment", "", "", "", ""};
    const std::string bytes = printOneSet(lp);
    EXPECT_EQ(lp.program.labelCount, 2);
    // Twenty body lines less one comment leave nineteen. Nine two-line entries fill eighteen, the
    // tenth starts on the nineteenth and ends one line beyond, and the eleventh goes to the second
    // label.
    EXPECT_EQ(fileLinesPerLabel(bytes, "-\r\n"), (std::vector<int>{10, 1}));
    EXPECT_EQ(lineEnds(bytes), 2 * 24);
    EXPECT_EQ(visibleBytes(bytes), test::golden("size4_format4_overflow.txt", visibleBytes(bytes)));

    // Size 3: one fewer of the blank lines before the top banner; the six after it stay.
    LabelProgram three(3, 4);
    // Twenty-two body lines less one comment leave twenty-one, so here it is the eleventh and last
    // entry that runs over. Its comment line is therefore the last text before the break.
    three.addFiles(11);
    three.program.diskComments.lines = {"one comment", "", "", "", ""};
    const std::string sizeThree = visibleBytes(printOneSet(three));
    const std::string comment = "comment of file 11";
    EXPECT_NE(sizeThree.find(comment + std::string(40 - comment.size(), ' ') +
                             "<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n"
                             "------ Quillmark v4.0  Diskette Label ------<CR><LF>\n"
                             "<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n<CR><LF>\n"
                             "<ESC>S<SOH><SI><ESC>l<SOH><ESC>ELabel:"),
              std::string::npos)
        << sizeThree;
    EXPECT_EQ(lineEnds(three.printed()), 2 * 36);
}

TEST(LabelSet, SizeThreeBreakRepeatsTheTopBanner) {
    LabelProgram lp(3, 1);
    lp.program.catalog.volumeName = "BACKUP 12345";
    // Format 1 on size 3 prints one file per line, so 23 files are one more than its 22 body lines
    // hold.
    lp.addFiles(23);
    const std::string bytes = printOneSet(lp);
    EXPECT_EQ(lp.program.labelCount, 2);
    EXPECT_EQ(countOf(bytes, "------ Quillmark v4.0  Diskette Label ------\r\n"), 2);
    EXPECT_EQ(visibleBytes(bytes), test::golden("size3_format1_break.txt", visibleBytes(bytes)));
}

// The labels of sizes 3 and 4 print 42 characters of a disk comment. The layout changes nothing
// of its job; the Print command cuts the stored comment to what went on the labels, and it stays
// cut. Sizes 1 and 2 keep it whole.
TEST(LabelSet, LongCommentIsCutToFortyTwoOnSizesThreeAndFourAndStaysCut) {
    const std::string fifty = "12345678901234567890123456789012345678901234567890";
    for (int size : {3, 4}) {
        LabelProgram lp(size, 1);
        lp.program.diskComments.lines[1] = fifty;
        const std::string bytes = printOneSet(lp);
        EXPECT_NE(visibleBytes(bytes).find("<ESC>E* " + fifty.substr(0, 42) + " *<ESC>F<CR><LF>"),
                  std::string::npos)
            << visibleBytes(bytes);
        EXPECT_EQ(lp.program.diskComments.lines[1], fifty);
        lp.printed().clear();
        ASSERT_TRUE(runPrint(lp.program));
        EXPECT_EQ(lp.printed(), bytes);
        EXPECT_EQ(lp.program.diskComments.lines[1], fifty.substr(0, 42));
        // Back on size 1 the line is printed as it now stands, 42 characters and blanks.
        lp.printed().clear();
        lp.program.settings.labelSize = 1;
        printOneSet(lp);
        EXPECT_NE(lp.printed().find("* " + fifty.substr(0, 42) + std::string(12, ' ') + "  *"),
                  std::string::npos);
    }
    for (int size : {1, 2}) {
        LabelProgram lp(size, 1);
        lp.program.diskComments.lines[1] = fifty;
        ASSERT_TRUE(runPrint(lp.program));
        EXPECT_EQ(lp.program.diskComments.lines[1], fifty) << "size " << size;
    }
}

// A set goes to whatever sink it is given, a line at a time, from its job alone: no printer, no
// screen, no Program. On the printer it is the same bytes.
TEST(LabelSet, GoesLineByLineIntoAnySinkFromItsJobAlone) {
    LabelProgram lp(2, 3);
    fillSampleDisk(lp);
    lp.addFiles(40);
    const LabelJob job{lp.program.catalog, lp.program.diskComments, 3, 2,
                       lp.program.settings.printerCodes};
    std::vector<std::string> lines;
    const int labels = printLabelSet(job, [&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(labelCountOf(job), 2);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        EXPECT_EQ(lineEnds(line), 1);
        joined += line;
    }
    EXPECT_EQ(static_cast<int>(lines.size()), 2 * pitchOf(2));
    EXPECT_EQ(lp.printed(), "");
    EXPECT_EQ(lp.tc.display.presents, 0);
    EXPECT_EQ(labelSetBytes(job), joined);
    EXPECT_EQ(printOneSet(lp), joined);
}

TEST(LabelSet, EmptyPlacesPastTheEndPrintNothing) {
    LabelProgram lp(1, 2);
    lp.addFile("ONLY.TXT", "10", " 1-05-1990");
    printOneSet(lp);
    const std::string& bytes = lp.printed();
    // The line ends right after the first file's 20 characters.
    EXPECT_EQ(bytes.substr(bytes.find("ONLY.TXT"), 22), "ONLY.TXT         10 \r\n");
}

TEST(LabelSet, EmptyCatalogIsOneLabel) {
    for (int size = 1; size <= 4; ++size) {
        LabelProgram lp(size, 3);
        const std::string bytes = printOneSet(lp);
        EXPECT_EQ(lp.program.labelCount, 1);
        EXPECT_EQ(lineEnds(bytes), pitchOf(size));
    }
}

TEST(LabelSet, EveryCopyStartsWithLineSetAndCountsAgain) {
    LabelProgram lp(2, 1);
    lp.addFiles(40);
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    const std::string first = lp.printed();
    test::printCopy(lp.program);
    EXPECT_EQ(lp.printed(), first + first);
    EXPECT_EQ(first.substr(0, 3), "\x1b" "3\x12");
}

TEST(LabelCount, FollowsCommentsEntriesFormatAndSize) {
    struct Case {
        int size, format, entries, comments, labels;
    };
    // A label is added as soon as the last body line is used. Size 2 with format 3 puts four files
    // on each of thirteen lines: 255 files need 64 lines, four labels take 52 and the fifth takes
    // 12. Size 4 with format 4 stays at one label for nine files and a comment, as 2 * 9 + 1 = 19
    // of 20 lines.
    const Case cases[] = {
        {1, 1, 0, 0, 1},   {1, 1, 14, 0, 1},  {1, 1, 15, 0, 2},  {1, 1, 16, 0, 2},
        {1, 1, 17, 0, 2},  {1, 3, 28, 0, 1},  {1, 3, 29, 0, 2},  {1, 4, 7, 0, 1},
        {1, 4, 8, 0, 2},   {2, 1, 24, 0, 1},  {2, 1, 25, 0, 2},  {2, 4, 20, 3, 2},
        {3, 4, 10, 0, 1},  {3, 4, 11, 0, 2},  {3, 3, 63, 0, 1},  {4, 4, 9, 1, 1},
        {4, 4, 11, 1, 2},  {4, 2, 255, 5, 7}, {1, 1, 255, 5, 17}, {2, 3, 255, 0, 5},
    };
    for (const Case& c : cases) {
        LabelProgram lp(c.size, c.format);
        lp.addFiles(c.entries);
        for (int i = 0; i < c.comments; ++i) lp.program.diskComments.lines[i] = " ";
        computeLabelCount(lp.program);
        EXPECT_EQ(lp.program.labelCount, c.labels)
            << "size " << c.size << " format " << c.format << " entries " << c.entries;
    }
}

TEST(LabelCount, ExcludedFilesAreNotCountedButTheHeadingShowsFilesRead) {
    LabelProgram lp(1, 1);
    lp.addFiles(17);
    // Set after addFiles, which leaves filesRead at 17. The label count must follow the 17 rows,
    // nine lines of two files, and not this number.
    lp.program.catalog.filesRead = 20;
    const std::string bytes = printOneSet(lp);
    EXPECT_EQ(lp.program.labelCount, 2);
    EXPECT_NE(bytes.find("Files:  20 "), std::string::npos);
    EXPECT_EQ(countOf(bytes, "FILE"), 17);
}

// Rows marked as excluded go on no label: the label set and its count are those of the catalog
// without them, in every layout, whichever rows they are (the first, the last, every other one,
// all, a run across a label break).
TEST(LabelSet, ExcludedRowsPrintAsIfTheyWereNotInTheCatalog) {
    const std::vector<std::vector<int>> exclusions = {
        {}, {1}, {30}, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}, {12, 13, 14, 15, 16}};
    for (int size = 1; size <= 4; ++size) {
        for (int format = 1; format <= 4; ++format) {
            for (const std::vector<int>& excluded : exclusions) {
                LabelProgram marked(size, format);
                LabelProgram without(size, format);
                marked.addFiles(30);
                without.addFiles(30);
                for (int row : excluded) marked.program.catalog.entries[row].excluded = true;
                DiskCatalog& rows = without.program.catalog;
                int kept = 0;
                for (int row = 1; row <= 30; ++row) {
                    if (std::find(excluded.begin(), excluded.end(), row) != excluded.end()) continue;
                    rows.entries[++kept] = rows.entries[row];
                }
                for (int row = kept + 1; row <= 30; ++row) rows.entries[row] = CatalogEntry{};
                rows.entryCount = static_cast<std::int16_t>(kept);
                SCOPED_TRACE("size " + std::to_string(size) + " format " +
                             std::to_string(format) + ", " + std::to_string(excluded.size()) +
                             " excluded");
                EXPECT_EQ(printOneSet(marked), printOneSet(without));
                EXPECT_EQ(marked.program.labelCount, without.program.labelCount);
            }
        }
    }
    LabelProgram all(1, 1);
    all.addFiles(3);
    for (int row = 1; row <= 3; ++row) all.program.catalog.entries[row].excluded = true;
    EXPECT_EQ(countOf(printOneSet(all), "FILE"), 0);
    EXPECT_EQ(all.program.labelCount, 1);
}

TEST(LabelCount, UndefinedFormatOrSizeGivesNoLabelsAndPrintsNothing) {
    // The first element names std::pair so that the element type can be deduced; the bare braces
    // after it convert to that type.
    for (const auto& [size, format] : {std::pair{0, 1}, {5, 1}, {1, 0}, {2, 7}, {-1, -1}}) {
        LabelProgram lp(size, format);
        lp.addFiles(20);
        // A leftover count shows that computeLabelCount writes 0 for an undefined layout instead
        // of keeping the old value. With 0 labels printLabelSet sends nothing at all, not even the
        // line spacing code.
        lp.program.labelCount = 9;
        printOneSet(lp);
        EXPECT_EQ(lp.program.labelCount, 0);
        EXPECT_EQ(lp.printed(), "");
    }
}

TEST(LabelSet, VolumeNamesOfTwelveCharacters) {
    LabelProgram lp(1, 1);
    lp.program.catalog.volumeName = "TWELVE CHARS";
    printOneSet(lp);
    EXPECT_NE(lp.printed().find(" Total \x1bT\x0e TWELVE CHARS\x14\r\n"), std::string::npos);

    LabelProgram narrow(3, 1);
    narrow.program.catalog.volumeName = "TWELVE CHARS";
    // 23 files force a second label, so both headings of size 3 are printed: the first has a blank
    // between the expand code and the name, the continuation heading has none.
    narrow.addFiles(23);
    printOneSet(narrow);
    const std::string& bytes = narrow.printed();
    EXPECT_NE(bytes.find("Label: 2 of 2         \x1bT\x0eTWELVE CHARS\x14\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("T=1,457,664\x1bT\x0e TWELVE CHARS\x14\r\n"), std::string::npos);
}

// The print run's sink: a closed printer channel is a device fault.
TEST(LabelSet, MissingChannelIsADeviceFault) {
    LabelProgram lp(1, 1);
    lp.program.printerChannel.reset();
    computeLabelCount(lp.program);
    try {
        test::printCopy(lp.program);
        FAIL() << "no error";
    } catch (const DosError& error) {
        EXPECT_EQ(error.number, dos_error::deviceFault);
    }
}

TEST(ShortDate, KeepsMonthDayAndTwoDigitYear) {
    // The two century digits are dropped, whichever separator the date uses. Ten blanks become
    // eight, which keeps the column width for rows without a date, and an empty date stays empty.
    EXPECT_EQ(shortDate("12/21/1990"), "12/21/90");
    EXPECT_EQ(shortDate(" 1-05-1990"), " 1-05-90");
    EXPECT_EQ(shortDate("          "), "        ");
    EXPECT_EQ(shortDate(""), "");
}

}  // namespace
}  // namespace qm
