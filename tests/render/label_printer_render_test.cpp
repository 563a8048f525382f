// Label sets as the label printer writes them, read back by the renderer: every size and format
// cuts into exactly the labels the set was counted for, and the program shows their texts.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/label_test_support.h"
#include "pdf_words.h"
#include "labels/label_layout.h"
#include "labels/alignment_label.h"
#include "render/cairo_output.h"
#include "render/escp_interpreter.h"
#include "render/label_sheets.h"
#include "render/render_messages.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

struct Printed {
    std::string bytes;
    int labelCount = 0;
};

Printed printSet(int size, int format, int files, bool comments) {
    test::LabelProgram lp(size, format);
    lp.program.catalog.volumeName = "SET " + std::to_string(size) + "-" + std::to_string(format);
    lp.addFiles(files);
    if (comments) {
        lp.program.diskComments.lines = {"First comment line", "", "Second comment line", "",
                                         ""};
    }
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    return {lp.printed(), lp.program.labelCount};
}

TEST(LabelPrinterStreams, EverySizeAndFormatCutsIntoItsCountedLabels) {
    for (int size = 1; size <= 4; ++size) {
        for (int format = 1; format <= 4; ++format) {
            for (int files : {0, 7, 23, 70}) {
                for (bool comments : {false, true}) {
                    SCOPED_TRACE("size " + std::to_string(size) + " format " +
                                 std::to_string(format) + " files " + std::to_string(files) +
                                 (comments ? " with comments" : ""));
                    Printed set = printSet(size, format, files, comments);
                    PrintedStream printed = interpretEscp(set.bytes);
                    EXPECT_EQ(printed.unknownBytes, 0);
                    EXPECT_EQ(guessLabelSize(printed), size);
                    auto labels = cutIntoLabels(printed, *labelSizeInfo(size));
                    EXPECT_EQ(static_cast<int>(labels.size()), set.labelCount);
                    for (const CutLabel& label : labels) {
                        EXPECT_FALSE(label.lines.empty());
                    }
                }
            }
        }
    }
}

TEST(LabelPrinterStreams, TheProgramShowsEachLabelOnItsOwnPage) {
    test::TempDir dir;
    const std::string program = QM_RENDER_PROGRAM;
    for (int size = 1; size <= 4; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        Printed set = printSet(size, 1, 40, true);
        ASSERT_GE(set.labelCount, 2);
        const std::string prn = dir / ("set" + std::to_string(size) + ".prn");
        const std::string pdf = dir / ("set" + std::to_string(size) + ".pdf");
        test::writeFile(prn, set.bytes);
        const test::CommandResult rendered = test::runCommand({program, prn, "-o", pdf});
        std::string output = rendered.output;
        ASSERT_EQ(rendered.exitCode, 0) << output;
        EXPECT_EQ(output.find("warning"), std::string::npos) << output;
        output = test::runCommand({"pdfinfo", pdf}).output;
        EXPECT_TRUE(std::regex_search(
            output, std::regex("Pages: +" + std::to_string(set.labelCount) + "\n")))
            << output;
        output = test::runCommand({"pdftotext", "-layout", "-f", "1", "-l", "1", pdf, "-"}).output;
        output = std::regex_replace(output, std::regex(" +"), " ");
        std::size_t volume = output.find("SET " + std::to_string(size) + "-1");
        std::size_t comment = output.find("First comment line");
        std::size_t file = output.find("FILE0001.DAT");
        EXPECT_NE(volume, std::string::npos) << output;
        EXPECT_LT(volume, comment) << output;
        EXPECT_LT(comment, file) << output;
        output = test::runCommand({"pdftotext", "-layout", "-f", "2", "-l", "2", pdf, "-"}).output;
        output = std::regex_replace(output, std::regex(" +"), " ");
        EXPECT_NE(output.find("Label: 2 of " + std::to_string(set.labelCount)), std::string::npos)
            << output;
    }
}

// A set whose lines are as wide as each size prints: a 12-character volume name, comment lines
// of the full width and file comments of the most a Read keeps.
std::string widestSet(int size, int format, int files, int comments) {
    test::LabelProgram lp(size, format);
    lp.program.catalog.volumeName = "VOLUME NAME1";
    lp.addFiles(files);
    for (int row = 1; row <= files; ++row) {
        lp.program.catalog.entries[static_cast<std::size_t>(row)].comment =
            std::string(37, 'c') + "y";  // a descender at the far end
    }
    for (int i = 0; i < comments; ++i) {
        lp.program.diskComments.lines[static_cast<std::size_t>(i)] = std::string(53, 'g') + "W";
    }
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    return lp.printed();
}

using test::PdfWord;

// The words of a PDF with the boxes pdftotext gives them, in points from each page's corner.
std::vector<PdfWord> wordBoxes(const std::string& pdf) {
    return test::parsePdfWords(test::runCommand({"pdftotext", "-bbox", pdf, "-"}).output);
}

// Every word of every label of every size, as the renderer draws it on continuous stock, lies
// inside the label's outline: the stock is aligned so that the paper matches the picture.
TEST(LabelPrinterStreams, EveryLineOfEverySizeIsInsideItsOutline) {
    test::TempDir dir;
    const std::string program = QM_RENDER_PROGRAM;
    for (int size = 1; size <= 4; ++size) {
        const LabelStock& stock = *labelSizeInfo(size);
        const double left = kStockMarginInches * 72;
        const double top = kStockMarginInches * 72;
        const double right = left + stock.widthInches * 72;
        const double bottom = top + stock.heightInches * 72;
        double lowest = 0;
        for (int format = 1; format <= 4; ++format) {
            for (int comments : {0, 1, 5}) {
                for (int files : {5, 70}) {
                    SCOPED_TRACE("size " + std::to_string(size) + " format " +
                                 std::to_string(format) + " comments " +
                                 std::to_string(comments) + " files " + std::to_string(files));
                    const std::string prn = dir / "set.prn";
                    const std::string pdf = dir / "set.pdf";
                    test::writeFile(prn, widestSet(size, format, files, comments));
                    auto rendered = test::runCommand({program, prn, "--size",
                                                      std::to_string(size), "-o", pdf});
                    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
                    auto words = wordBoxes(pdf);
                    ASSERT_FALSE(words.empty());
                    for (const PdfWord& w : words) {
                        SCOPED_TRACE("page " + std::to_string(w.page) + " \"" + w.text + "\"");
                        EXPECT_GE(w.xMin, left);
                        EXPECT_GE(w.yMin, top);
                        EXPECT_LE(w.xMax, right);
                        EXPECT_LE(w.yMax, bottom);
                        lowest = std::max(lowest, w.yMax);
                    }
                }
            }
        }
        // The last printed line comes close to the bottom edge: the check has something to see.
        EXPECT_GT(lowest, bottom - 0.2 * 72) << "size " << size;
    }
}

// Where pdftotext puts a word on the first page, in inches; NaN when it is not there.
std::pair<double, double> wordAt(const std::string& pdf, const std::string& text) {
    for (const PdfWord& w : wordBoxes(pdf)) {
        if (w.page == 1 && w.text == text) {
            return {w.xMin / 72, w.yMin / 72};
        }
    }
    return {std::nan(""), std::nan("")};
}

// A name holding 8Ah (è in code page 437): the printer takes it as a line feed until ESC 6.
TEST(LabelPrinterStreams, AnUpperByteInANameFeedsALineUntilEscSix) {
    test::TempDir dir;
    const std::string program = QM_RENDER_PROGRAM;
    test::LabelProgram lp(1, 1);
    lp.program.catalog.volumeName = "LETTERS";
    lp.addFile("CAF\x8a.TXT", "1234", " 3-14-1994");
    lp.addFile("ZEBRA.TXT", "99", " 3-14-1994");
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    const std::string asSent = lp.printed();

    const std::string prn = dir / "name.prn";
    const std::string pdf = dir / "name.pdf";
    test::writeFile(prn, asSent);
    auto rendered = test::runCommand({program, prn, "-o", pdf});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_NE(rendered.output.find("warning: label 1, line 4: byte 8Ah (\"\xc3\xa8\") is a printer "
                                   "command, line feed"),
              std::string::npos)
        << rendered.output;
    auto [cafX, cafY] = wordAt(pdf, "CAF");
    auto [restX, restY] = wordAt(pdf, ".TXT");
    EXPECT_NEAR(restY - cafY, 1 / 12.0, 0.001);  // the rest of the line one line down,
    EXPECT_NEAR(restX, cafX, 0.001);              // from the left margin again

    // ESC 6 first, as the sample configurations send it: the name prints whole.
    test::writeFile(prn, "\x1b" "6" + asSent);
    rendered = test::runCommand({program, prn, "-o", pdf});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("warning"), std::string::npos) << rendered.output;
    EXPECT_FALSE(std::isnan(wordAt(pdf, "CAF\xc3\xa8.TXT").first)) << rendered.output;
}

// Label sets of every two sizes one after another, as a file printer appends two Prints: each
// set is cut at its own size, into the labels it was counted for; a third set of the first size
// again is a set of its own.
TEST(LabelPrinterStreams, EachLabelSetOfAStreamIsCutAtItsOwnSize) {
    for (int first = 1; first <= 4; ++first) {
        for (int second = 1; second <= 4; ++second) {
            SCOPED_TRACE("sizes " + std::to_string(first) + " and " + std::to_string(second));
            const Printed a = printSet(first, 1, 30, true);
            const Printed b = printSet(second, 4, 20, false);
            const Printed c = printSet(first, 3, 5, false);
            const CutStream cut = cutIntoLabelSets(interpretEscp(a.bytes + b.bytes + c.bytes), 2);
            ASSERT_EQ(cut.sets.size(), 3u);
            const int sizes[] = {first, second, first};
            const int counts[] = {a.labelCount, b.labelCount, c.labelCount};
            int label = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(cut.sets[k].size, sizes[k]) << "set " << k + 1;
                EXPECT_TRUE(cut.sets[k].sizeTold);
                EXPECT_EQ(cut.sets[k].firstLabel, label);
                EXPECT_EQ(cut.sets[k].labelCount, counts[k]);
                label += counts[k];
            }
            ASSERT_EQ(static_cast<int>(cut.labels.size()), label);
            std::int64_t top = 0;
            for (std::size_t n = 0; n < cut.labels.size(); ++n) {
                const CutLabel& l = cut.labels[n];
                EXPECT_EQ(l.topY, top) << "label " << n + 1;
                ASSERT_FALSE(l.lines.empty()) << "label " << n + 1;
                EXPECT_LT(l.lines.back().y, pitchUnits(*l.stock));
                top += pitchUnits(*l.stock);
            }
            EXPECT_EQ(cut.labels[static_cast<std::size_t>(a.labelCount)].stock->size, second);
        }
    }
}

// A printer file of two Prints at two sizes as the program writes it (the file printer appends
// every Print): each label set is laid out at its own size, a page of its stock for each of its
// labels, with every file of both sets, and nothing is warned of.
TEST(LabelPrinterStreams, AFileOfTwoPrintsAtTwoSizesIsLaidOutSetBySet) {
    test::TempDir dir;
    const std::string quillmark = std::string(QM_BINARY_DIR) + "/quillmark";
    const std::string render = std::string(QM_RENDER_PROGRAM);
    test::writeFile(dir / "QUILLMRK.CFG",
                    test::readFile(std::string(QM_SOURCE_DIR) + "/data/EPSON9.CFG"));
    test::FatTestImage image(dir, "disk.img", 1440, {"-n", "TWOSIZES"});
    for (int k = 10; k < 40; ++k)
        image.addFile("FILE" + std::to_string(k) + ".TXT", std::string(k, 'x'), "1991-08-08 08:08:08");
    const std::string prn = dir / "LPT1.PRN";
    std::vector<int> counts;  // each set's labels, as it renders alone
    for (const char* size : {"1", "3"}) {
        // To the printer on port 1, the file LPT1.PRN, appended to; and to a file of its own.
        const std::string alone = dir / ("size" + std::string(size) + ".prn");
        for (const std::string& output : {std::string(), alone}) {
            std::vector<std::string> command{"env",     "QM4=" + dir.path.string(),
                                             "QM4_LPT1=" + prn, quillmark,
                                             "--batch", "--size",
                                             size,      image.path()};
            if (!output.empty()) command.insert(command.end() - 1, {"--output", output});
            const auto run = test::runCommand(command);
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
        counts.push_back(static_cast<int>(
            cutIntoLabels(interpretEscp(test::readFile(alone)), *labelSizeInfo(std::stoi(size)))
                .size()));
    }
    ASSERT_GE(counts[0], 2);
    ASSERT_GE(counts[1], 2);
    const std::string pdf = dir / "labels.pdf";
    const auto rendered = test::runCommand({render, prn, "-o", pdf});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("warning"), std::string::npos) << rendered.output;
    EXPECT_NE(rendered.output.find(std::to_string(counts[0] + counts[1]) + " labels: " +
                                   std::to_string(counts[0]) + " of size 1 (3 1/2 x 15/16), " +
                                   std::to_string(counts[1]) + " of size 3 (2 3/4 x 2 3/4)"),
              std::string::npos)
        << rendered.output;
    // Pages of 3 1/2 x 1 inch, then of 2 3/4 x 3 inches, each with its 1/8 inch margin.
    const std::string info =
        test::runCommand({"pdfinfo", "-f", "1", "-l", "999", pdf}).output;
    std::vector<std::string> pages;
    const std::regex pageSize("Page +[0-9]+ size: +([0-9.]+ x [0-9.]+) pts");
    for (auto m = std::sregex_iterator(info.begin(), info.end(), pageSize);
         m != std::sregex_iterator(); ++m)
        pages.push_back((*m)[1]);
    std::vector<std::string> expected(static_cast<std::size_t>(counts[0]), "270 x 90");
    expected.resize(static_cast<std::size_t>(counts[0] + counts[1]), "216 x 234");
    EXPECT_EQ(pages, expected) << info;
    // The second set's first label: the top banner, its heading and its first files whole.
    const auto pageText = [&](int page) {
        return std::regex_replace(test::runCommand({"pdftotext", "-layout", "-f",
                                                    std::to_string(page), "-l",
                                                    std::to_string(page), pdf, "-"})
                                      .output,
                                  std::regex(" +"), " ");
    };
    const std::string second = pageText(counts[0] + 1);
    EXPECT_NE(second.find("Quillmark v4.0 Diskette Label"), std::string::npos) << second;
    EXPECT_NE(second.find("TWOSIZES"), std::string::npos) << second;
    EXPECT_NE(second.find("FILE10.TXT"), std::string::npos) << second;
    EXPECT_NE(pageText(counts[0] + 2).find("Label: 2 of " + std::to_string(counts[1])),
              std::string::npos);
    const std::string all = test::runCommand({"pdftotext", pdf, "-"}).output;
    for (int k = 10; k < 40; ++k) {
        const std::string name = "FILE" + std::to_string(k) + ".TXT";
        std::size_t times = 0;
        for (std::size_t at = all.find(name); at != std::string::npos; at = all.find(name, at + 1))
            ++times;
        EXPECT_EQ(times, 2u) << name;
    }
}

// A set whose heading has no rule (here it was damaged) cannot tell its size: its labels are cut
// as the set before, and a warning names it; the set after it is found again.
TEST(LabelPrinterStreams, ASetWhoseSizeNoHeadingTellsIsNamedInAWarning) {
    const Printed a = printSet(1, 1, 20, false);
    Printed b = printSet(3, 1, 60, false);
    const std::size_t rule = b.bytes.find(std::string(46, '-'));
    ASSERT_NE(rule, std::string::npos);
    b.bytes.replace(rule, 46, std::string(46, '='));
    const Printed c = printSet(2, 2, 10, false);
    const CutStream cut = cutIntoLabelSets(interpretEscp(a.bytes + b.bytes + c.bytes), 1);
    ASSERT_GE(cut.sets.size(), 3u);
    EXPECT_EQ(cut.sets[0].labelCount, a.labelCount);
    EXPECT_FALSE(cut.sets[1].sizeTold);
    EXPECT_EQ(cut.sets[1].size, 1);
    EXPECT_EQ(cut.sets.back().size, 2);
    EXPECT_TRUE(cut.sets.back().sizeTold);
    EXPECT_EQ(cut.sets.back().labelCount, c.labelCount);
    const std::vector<std::string> warnings = labelSetWarnings(cut.sets, 0);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], labelSetName(cut.sets, 1) +
                               ": no heading rule tells its size; cut as size 1 (3 1/2 x 15/16) "
                               "like the set before it (choose with --size)");
    EXPECT_EQ(labelSetName(cut.sets, 1),
              "label set 2 (labels " + std::to_string(a.labelCount + 1) + " to " +
                  std::to_string(a.labelCount + cut.sets[1].labelCount) + ")");
    // --size cuts all at one size, and names the sets laid out for another.
    EXPECT_EQ(labelSetWarnings(cut.sets, 1).back(),
              "label set " + std::to_string(cut.sets.size()) +
                  " of the stream is laid out for size 2 (4 x 1 7/16); it is cut as size 1 "
                  "(3 1/2 x 15/16) as --size asks");
}

// Which printer a stream was read for is said where nothing in it tells, or with --verbose: a set
// with the 9-pin line spacing (ESC 3 18) says nothing of it, one without ESC 3 says that it was
// read as 9-pin and how to choose.
TEST(LabelPrinterStreams, ThePrinterKindIsNotedWhereTheStreamLeavesItOpenOrWithVerbose) {
    test::TempDir dir;
    const std::string program = std::string(QM_RENDER_PROGRAM);
    const std::string nine = printSet(1, 1, 5, false).bytes;
    test::LabelProgram lp(1, 1);
    lp.program.settings.printerCodes.lineSet.bytes = "";
    lp.addFiles(5);
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    test::writeFile(dir / "nine.prn", nine);
    test::writeFile(dir / "open.prn", lp.printed());
    const std::string pdf = dir / "out.pdf";
    struct Case {
        const char* file;
        bool verbose;
        const char* note;  // nullptr: none
    };
    const Case cases[] = {
        {"nine.prn", false, nullptr},
        {"nine.prn", true, "note: read as a 9-pin printer's stream: ESC 3 18 is 1/12 inch"},
        {"open.prn", false,
         "note: read as a 9-pin printer's stream: no line spacing in it tells 9-pin from 24-pin"},
        {"open.prn", true,
         "note: read as a 9-pin printer's stream: no line spacing in it tells 9-pin from 24-pin"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command{program, dir / c.file, "-o", pdf};
        if (c.verbose) command.emplace_back("--verbose");
        const test::CommandResult rendered = test::runCommand(command);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
        if (c.note) {
            EXPECT_NE(rendered.output.find(c.note), std::string::npos) << rendered.output;
        } else {
            EXPECT_EQ(rendered.output.find("pin"), std::string::npos) << rendered.output;
        }
    }
}

// A 24-pin set (ESC 3 15) read without --24pin: 1/12 inch per line, and --verbose says why.
TEST(LabelPrinterStreams, TwentyFourPinStreamsAreFoundFromTheirLineSpacing) {
    test::TempDir dir;
    const std::string program = QM_RENDER_PROGRAM;
    test::LabelProgram lp(4, 3);
    lp.program.settings.printerCodes.lineSet.bytes = "\x1b" "3\x0f";
    lp.program.catalog.volumeName = "TWENTYFOUR";
    lp.addFiles(9);
    computeLabelCount(lp.program);
    test::printCopy(lp.program);
    const std::string prn = dir / "set24.prn";
    const std::string pdf = dir / "set24.pdf";
    test::writeFile(prn, lp.printed());
    auto rendered = test::runCommand({program, prn, "-o", pdf, "--verbose"});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_NE(rendered.output.find("read as a 24-pin printer's stream: ESC 3 15 is 1/12 inch"),
              std::string::npos)
        << rendered.output;
    auto first = wordAt(pdf, "FILE0001.DAT");
    auto fourth = wordAt(pdf, "FILE0004.DAT");
    EXPECT_NEAR(fourth.second - first.second, 1 / 12.0, 1e-3);
    auto pages = test::runCommand({"pdfinfo", pdf}).output;
    EXPECT_TRUE(std::regex_search(pages, std::regex("Pages: +1\n"))) << pages;
}

// The lines (of the label pitch) and condensed columns every glyph of a stream prints on.
struct Extent {
    int firstLine = 1000, lastLine = 0, firstColumn = 1000, lastColumn = 0;
    void add(int line, int column) {
        firstLine = std::min(firstLine, line);
        lastLine = std::max(lastLine, line);
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
    }
};

// Columns are counted in condensed cells from the one-column margin of the sample codes; a
// double-width character covers two.
void addPrinted(Extent& extent, const std::string& bytes, int size) {
    constexpr double kCondensed = 1 / 17.1;
    const std::int64_t pitch = pitchUnits(*labelSizeInfo(size));
    for (const PrintedLine& line : interpretEscp(bytes).lines) {
        int lineOnLabel = static_cast<int>(line.y % pitch / (kVerticalUnitsPerInch / 12)) + 1;
        for (const GlyphRun& run : line.runs) {
            int cells = static_cast<int>(std::lround(run.cellWidthInches / kCondensed));
            for (std::size_t i = 0; i < run.text.size(); ++i) {
                if (run.text[i] == ' ') {
                    continue;
                }
                double x = run.xInches + static_cast<double>(i) * run.cellWidthInches;
                int column = static_cast<int>(std::lround(x / kCondensed));  // from 0 at the head
                extent.add(lineOnLabel, column);
                extent.add(lineOnLabel, column + cells - 1);
            }
        }
    }
}

// quillmark --test-label for each size: one label pitch of lines, and its marks frame exactly
// the lines and columns that the label sets of that size print on.
TEST(TestLabel, ItsMarksFrameWhatTheLabelSetsOfTheSizePrint) {
    test::TempDir dir;
    const std::string program = std::string(QM_BINARY_DIR) + "/quillmark";
    test::writeFile(dir / "QUILLMRK.CFG",
                    test::readFile(std::string(QM_SOURCE_DIR) + "/data/EPSON9.CFG"));
    for (int size = 1; size <= 4; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string prn = dir / ("test" + std::to_string(size) + ".prn");
        auto run = test::runCommand({"env", "QM4=" + dir.path.string(), program, "--test-label",
                                     "--size", std::to_string(size), "--output", prn});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string bytes = test::readFile(prn);
        std::size_t lineEnds = 0;
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
             at = bytes.find("\r\n", at + 2)) {
            ++lineEnds;
        }
        EXPECT_EQ(static_cast<int>(lineEnds), labelSizeInfo(size)->linesPerLabel);
        EXPECT_EQ(cutIntoLabels(interpretEscp(bytes), *labelSizeInfo(size)).size(), 1u);

        Extent marks;
        addPrinted(marks, bytes, size);
        Extent sets;
        for (int format = 1; format <= 4; ++format) {
            for (int comments : {0, 1, 5}) {
                addPrinted(sets, widestSet(size, format, 70, comments), size);
            }
        }
        EXPECT_EQ(marks.firstLine, sets.firstLine);
        EXPECT_EQ(marks.lastLine, sets.lastLine);
        EXPECT_EQ(marks.firstColumn, sets.firstColumn);
        EXPECT_EQ(marks.lastColumn, sets.lastColumn);
        auto area = printedArea(size);
        ASSERT_TRUE(area);
        EXPECT_EQ(marks.lastColumn - marks.firstColumn + 1, area->columns);
    }
}

}  // namespace
}  // namespace qm
