// The installed-style program run on label streams: the PDF, PNG and SVG it writes, read back
// with poppler's pdftotext and pdfinfo (and python3's XML parser for the SVG).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "pdf_words.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Goes into shell commands without quotes, so the path must hold no blanks or other characters
// with a meaning to the shell.
const std::string kProgram = QM_RENDER_PROGRAM;
const std::string kFixtures = std::string(QM_SOURCE_DIR) + "/tests/render/fixtures/";

// The code stays -1 when the command could not be started or was ended by a signal, so it never
// equals an exit code that a test expects.
struct Result {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs the text through the shell, so callers can use pipes, redirections and variables, but must
// quote their paths themselves. For a pipeline the exit code is that of its last command.
Result runCommand(const std::string& command) {
    Result result;
    // The redirection joins the end of the text and so applies to the last command only. Where
    // that command already sends its standard output to a file, its messages go into the same file
    // and the captured output stays empty.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    // Reads up to the end of the output before pclose, since a child with a full pipe would wait
    // for a reader. Appending by count keeps zero bytes.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Gives each test a folder of its own for streams and pictures, and the helpers that run the
// program and read its PDFs back. gtest builds a new object for each test, so no file of one test
// is seen by another.
class RenderProgram : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The options go in unquoted so that the shell splits them into separate arguments; the two
    // paths are in single quotes and may hold blanks, but no single quote.
    Result render(const std::string& input, const std::string& output,
                  const std::string& options = "") {
        return runCommand(kProgram + " " + options + " '" + input + "' -o '" + output + "'");
    }

    // Gives -1 when pdfinfo prints no page count, as for a file that is absent or no PDF, so a
    // comparison with an expected count fails instead of std::stoi throwing.
    static int pageCount(const std::string& pdf) {
        Result info = runCommand("pdfinfo '" + pdf + "'");
        std::smatch m;
        if (!std::regex_search(info.output, m, std::regex("Pages:\\s+(\\d+)"))) {
            return -1;
        }
        return std::stoi(m[1]);
    }

    // First and last page are the same, so the text holds one page only. Pages count from 1, while
    // the tests' label lists count from 0.
    static std::string pageText(const std::string& pdf, int page) {
        return runCommand("pdftotext -layout -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " '" + pdf + "' -")
            .output;
    }

    // Must stay above dir_: members are initialised in the order they are declared, and dir_ reads
    // temp_.path.
    qm::test::TempDir temp_;
    const fs::path dir_ = temp_.path;
};

// The texts expected on each label, in their order from top to bottom.
struct LabelTexts {
    const char* file;
    // The outer list has one entry per label and so per PDF page; its length is the page count
    // that the test expects.
    std::vector<std::vector<std::string>> labels;
};

// pdftotext places words by position, and columns of condensed and subscript text do not map
// one to one onto its character grid: runs of blanks are compared as one blank.
std::string oneBlank(const std::string& text) {
    // Only blanks are joined, not line ends, so an expected text must stand within one line.
    // "Files:   4" becomes "Files: 4" on both sides of the comparison.
    return std::regex_replace(text, std::regex(" +"), " ");
}

// Each search starts behind the last match, so a "*" listed after "* Letters and taxes" needs a
// second star further down. A text that is not found leaves the position alone, and the texts
// after it are still looked for.
void expectInOrder(const std::string& pageText, const std::vector<std::string>& expected) {
    std::string text = oneBlank(pageText);
    std::size_t at = 0;
    for (const std::string& raw : expected) {
        std::string part = oneBlank(raw);
        std::size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "\"" << part << "\" (in order) in:\n" << text;
        if (found != std::string::npos) {
            at = found + part.size();
        }
    }
}

// The program's own line as the fixtures carry it: the wide form ends labels of sizes 1 and 2, the
// narrow one ends size 4, and the third opens size 3. Their double blanks are joined before the
// comparison.
const std::string kWide = "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----";
const std::string kNarrow = "--- Quillmark v4.0  Disk Labels (c) 2026 ---";
const std::string kTop = "------ Quillmark v4.0  Diskette Label ------";

// The rows of dashes are found as parts of the page text, so 59 dashes match a rule of 59 or more;
// a shorter rule fails.
TEST_F(RenderProgram, EachLabelOfEachSizeIsOnePageWithItsTextInOrder) {
    const std::vector<LabelTexts> cases = {
        {"size1_one.prn",
         {{"12/22/2025", "713,728 Avail", "Files:   4", "1,457,664 Total", "WORK DISK",
           std::string(59, '-'), "* Letters and taxes", "*",
           "AUTOEXEC.BAT  1,000   1-01-94   COMMAND.COM    1,137   2-02-94",
           "CONFIG.SYS    1,274   3-03-94   EDIT.COM       1,411   4-04-94", kWide}}},
        {"size1_two.prn",
         {{"12/22/2025", "ARCHIVE 1994", std::string(59, '-'), "AUTOEXEC.BAT", "XCOPY.EXE"},
          {"Label: 2 of 2", "ARCHIVE 1994", std::string(59, '-'), kWide}}},
        {"size2_one.prn",
         {{"12/22/2025", "362,496 Avail", "Files:   5", "1,213,952 Total", "UTILITIES",
           std::string(66, '-'), "*     Disk tools", "*     Keep dry",
           "AUTOEXEC.BAT 1,000   COMMAND.COM  1,137   CONFIG.SYS   1,274",
           "EDIT.COM     1,411   FORMAT.COM   1,548", kWide}}},
        {"size3_one.prn",
         {{kTop, "12/22/25 A=   20,480", "F=  3    T=  730,112", "GAMES", std::string(46, '-'),
           "* Saved games", "AUTOEXEC.BAT    1,000   1-01-94",
           "CONFIG.SYS      1,274   3-03-94"}}},
        {"size4_one.prn",
         {{"12/22/25 A=   41,984", "DOS 6.22", std::string(46, '-'), "* Boot disk",
           "AUTOEXEC.BAT    COMMAND.COM     CONFIG.SYS", "LETTER.TXT", kNarrow}}},
    };
    for (const LabelTexts& c : cases) {
        SCOPED_TRACE(c.file);
        std::string pdf = path(std::string(c.file) + ".pdf");
        Result result = render(kFixtures + c.file, pdf);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // Stops here on a wrong count, since the loop below asks for one page per expected label.
        ASSERT_EQ(pageCount(pdf), static_cast<int>(c.labels.size()));
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            expectInOrder(pageText(pdf, static_cast<int>(i) + 1), c.labels[i]);
        }
    }
}

// Word boxes from pdftotext -bbox: the text positions the PDF carries, in points.
std::vector<qm::test::PdfWord> pdfWords(const std::string& pdf) {
    return qm::test::parsePdfWords(runCommand("pdftotext -bbox '" + pdf + "' -").output);
}

// Page, xMin and yMin (points) of every occurrence of a word.
std::vector<std::tuple<int, double, double>> wordsAt(const std::string& pdf,
                                                     const std::string& word) {
    std::vector<std::tuple<int, double, double>> found;
    for (const qm::test::PdfWord& w : pdfWords(pdf)) {
        if (w.text == word) {
            found.emplace_back(w.page, w.xMin, w.yMin);
        }
    }
    return found;
}

// A word that occurs more than once keeps the width of its last box, so look up only words that
// stand once or have one width throughout.
std::map<std::string, double> wordWidths(const std::string& pdf) {
    std::map<std::string, double> widths;
    for (const qm::test::PdfWord& w : pdfWords(pdf)) {
        widths[w.text] = w.xMax - w.xMin;
    }
    return widths;
}

TEST_F(RenderProgram, ExpandedIsTwicePicaAndCondensedTenOver17Point1) {
    std::string pdf = path("modes.pdf");
    ASSERT_EQ(render(kFixtures + "print_modes.prn", pdf, "--size 1").exitCode, 0);
    auto widths = wordWidths(pdf);
    // The counts come first because the map's operator[] would add an absent word with width 0,
    // and the ratios below would divide by it.
    ASSERT_EQ(widths.count("PICA"), 1u);
    ASSERT_EQ(widths.count("WIDE"), 1u);
    ASSERT_EQ(widths.count("COND"), 1u);
    ASSERT_EQ(widths.count("BOTH"), 1u);
    // One character at 10 per inch is 72 / 10 = 7.2 points, so PICA is 28.8 points wide. Condensed
    // print then gives 10 / 17.1, about 0.585 of that, and expanded condensed print twice as much,
    // about 1.17.
    EXPECT_NEAR(widths["PICA"], 4 * 7.2, 0.05);  // four characters at 10 per inch
    EXPECT_NEAR(widths["WIDE"] / widths["PICA"], 2.0, 0.005);
    EXPECT_NEAR(widths["COND"] / widths["PICA"], 10 / 17.1, 0.005);
    EXPECT_NEAR(widths["BOTH"] / widths["PICA"], 20 / 17.1, 0.005);
}

TEST_F(RenderProgram, LabelSetExpandedVolumeNameIsTwiceTheCondensedText) {
    std::string pdf = path("size1.pdf");
    ASSERT_EQ(render(kFixtures + "size1_one.prn", pdf).exitCode, 0);
    auto widths = wordWidths(pdf);
    // "WORK" in expanded condensed print, "Avail" in condensed print.
    EXPECT_NEAR(widths["WORK"] / 4, 2 * widths["Avail"] / 5, 0.01);
    // 72 / 17.1 is about 4.21 points a character. This pins the absolute width, where the check
    // before it compares only the ratio of the two modes.
    EXPECT_NEAR(widths["Avail"] / 5, 72 / 17.1, 0.01);
}

// A PNG starts with 8 signature bytes, then the length and the type of its header chunk at 4 bytes
// each, so the width is at byte 16 and the height at byte 20. The array starts as zeros, so an
// absent file gives 0 by 0.
std::pair<int, int> pngSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    auto be32 = [&](int at) {
        // Most significant byte first: the bytes 0, 0, 1, 119 make 256 + 119 = 375.
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    return {be32(16), be32(20)};
}

TEST_F(RenderProgram, PngIsOneStripOfLabelsAtTheChosenResolution) {
    std::string png = path("two.png");
    // At 100 dots per inch the strip is (3.5 + 0.25) * 100 = 375 dots wide and (2 * 1 + 0.25) *
    // 100 = 225 high: the margins are added once around the strip, not between its labels.
    Result result = render(kFixtures + "size1_two.prn", png, "--dpi 100");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // 3 1/2 inch plus 1/8 inch each side; two 1 inch labels plus the margins.
    EXPECT_EQ(pngSize(png), std::make_pair(375, 225));
}

// A file that cannot be opened reads as an empty string, so callers check the exit code of the run
// that wrote it first.
std::string contentOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run of text of an SVG strip: the group (label) it is in, where it starts, its width and text.
struct SvgRun {
    int label = 0;  // from 0
    double x = 0, y = 0, length = 0;
    std::string text;
};

std::string xmlUnescaped(std::string text) {
    // The ampersand has to come last. The text "&lt;" is written as "&amp;lt;", and undoing
    // "&amp;" first would turn it into "<".
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        // The search goes on one character after the replacement, so an ampersand just restored is
        // not taken as the start of another entity: "&amp;amp;" becomes "&amp;" and stays so.
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1))
            text.replace(at, std::string_view(entity).size(), c);
    }
    return text;
}

std::vector<SvgRun> svgRuns(const std::string& svg) {
    // Matches either the start of a label's group or one text element. The attributes must be
    // written in just this order; an element with another order would be skipped without notice.
    static const std::regex token(
        "<g transform|<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" font-size=\"[0-9.]+\" "
        "textLength=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
    std::vector<SvgRun> runs;
    // Starts below 0 so that the first group found becomes label 0. A text outside any group would
    // carry -1.
    int label = -1;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // The first capture is empty only where the group alternative matched, since a text
        // element has at least one digit in x.
        if (m[1].length() == 0) {
            ++label;
            continue;
        }
        runs.push_back({label, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                        xmlUnescaped(m[4])});
    }
    return runs;
}

// The SVG strip against the PDF of the same stream: as large as the PNG at 72 dots per inch,
// well-formed XML, and every word of every label where the PDF has it, a page per label.
TEST_F(RenderProgram, SvgIsAStripOfTheLabelsTextWithEveryWordWhereThePdfHasIt) {
    for (const char* file :
         {"size1_one.prn", "size1_two.prn", "size2_one.prn", "size3_one.prn", "size4_one.prn"}) {
        SCOPED_TRACE(file);
        const std::string svg = path(std::string(file) + ".svg");
        const std::string pdf = path(std::string(file) + ".pdf");
        const std::string png = path(std::string(file) + ".png");
        Result result = render(kFixtures + file, svg);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(", one strip"), std::string::npos) << result.output;
        ASSERT_EQ(render(kFixtures + file, pdf).exitCode, 0);
        ASSERT_EQ(render(kFixtures + file, png, "--dpi 72").exitCode, 0);
        // The parser raises an exception on XML that is not well formed, which makes python3 exit
        // with a code other than 0.
        EXPECT_EQ(runCommand("python3 -c 'import sys, xml.etree.ElementTree as x; "
                             "x.parse(sys.argv[1])' '" + svg + "'")
                      .exitCode,
                  0);
        const std::string text = contentOf(svg);
        std::smatch size;
        ASSERT_TRUE(std::regex_search(text, size, std::regex("width=\"([0-9.]+)pt\" "
                                                             "height=\"([0-9.]+)pt\"")));
        // At 72 dots per inch one dot is one point, so the PNG's sides are the SVG's sides rounded
        // up to whole dots.
        EXPECT_EQ(pngSize(png), std::make_pair(static_cast<int>(std::ceil(std::stod(size[1]))),
                                               static_cast<int>(std::ceil(std::stod(size[2])))));

        const std::vector<qm::test::PdfWord> words = pdfWords(pdf);
        const std::vector<SvgRun> runs = svgRuns(text);
        ASSERT_FALSE(runs.empty());
        // The last run's label counts from 0, so one more is the number of groups, which has to
        // match the PDF's one page per label.
        EXPECT_EQ(runs.back().label + 1, pageCount(pdf));
        std::size_t checked = 0;
        for (const SvgRun& run : runs) {
            // The run's length is spread evenly over its characters, blanks included, so a word
            // that starts at character n stands n cells to the right of the run's start.
            const double cell = run.length / static_cast<double>(run.text.size());
            for (std::size_t at = run.text.find_first_not_of(' '); at != std::string::npos;) {
                // The last word has no blank after it; the search then gives npos, and the smaller
                // value is the end of the run.
                const std::size_t end = std::min(run.text.find(' ', at), run.text.size());
                const std::string word = run.text.substr(at, end - at);
                // The PDF page has the label at the strip's margin, 9 points in.
                const double x = 9 + run.x + static_cast<double>(at) * cell;
                const bool found = std::any_of(words.begin(), words.end(), [&](const auto& w) {
                    // A PDF word may go on beyond the run's word, as where two runs touch without
                    // a blank, so only its beginning is compared. Page and horizontal place are
                    // checked here, not the height.
                    return w.page == run.label + 1 && w.text.starts_with(word) &&
                           std::abs(w.xMin - x) < 0.3;
                });
                EXPECT_TRUE(found) << "\"" << word << "\" of label " << run.label + 1 << " at "
                                   << x;
                ++checked;
                at = run.text.find_first_not_of(' ', end);
            }
        }
        // Without a lower bound the test would also pass on a strip whose runs hold nothing but
        // blanks.
        EXPECT_GT(checked, 10u);
    }
}

// Texts of the stream that are markup in XML stay text; and the font's face, size and lean are
// those of the modes: bold, half height, italics.
TEST_F(RenderProgram, SvgTextIsEscapedAndCarriesThePrintModes) {
    const std::string in = path("marks.prn");
    // The literals are split because a hex escape takes in every hex digit after it: "\x1bEB"
    // would be read as one escape, not as ESC, E, B. The stream object is a temporary, so the file
    // is closed before the program reads it.
    std::ofstream(in, std::ios::binary) << "A<&>B\r\n\x1b" "EBOLD\x1b" "F \x1b" "4SLANT\x1b" "5 "
                                           "\x1bS\x01UP\x1bT\r\n";
    const std::string svg = path("marks.svg");
    Result result = render(in, svg, "--size 1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string text = contentOf(svg);
    EXPECT_NE(text.find(">A&lt;&amp;&gt;B</text>"), std::string::npos) << text;
    EXPECT_NE(text.find("class=\"b\">BOLD</text>"), std::string::npos) << text;
    // The negative third term of the matrix is the slant: it shifts points to the right with their
    // height, as y grows downwards in SVG.
    EXPECT_NE(text.find("transform=\"matrix(1 0 -0.2"), std::string::npos) << text;
    std::smatch pica, up;
    // "[^>]*" cannot leave the tag, so the size found belongs to the element whose text follows
    // and not to an earlier one.
    ASSERT_TRUE(std::regex_search(text, pica, std::regex("font-size=\"([0-9.]+)\"[^>]*>A&lt;")));
    ASSERT_TRUE(std::regex_search(text, up, std::regex("font-size=\"([0-9.]+)\"[^>]*>UP<")));
    EXPECT_NEAR(std::stod(up[1]), std::stod(pica[1]) / 2, 0.01);
    EXPECT_EQ(runCommand("python3 -c 'import sys, xml.etree.ElementTree as x; "
                         "x.parse(sys.argv[1])' '" + svg + "'")
                  .exitCode,
              0);
}

// --batch: every set of standard input in its own file, the same bytes as a run of its own
// writes; a set that cannot be written is named and the others are drawn.
TEST_F(RenderProgram, BatchDrawsEachSetIntoItsFileAndNamesTheOnesItCannot) {
    struct Set {
        const char* fixture;
        int size;
        std::string output;
    };
    // Size 0 leaves the size to the program, like a run without --size. The set that fails stands
    // in the middle, so the two after it show that the run goes on, and the last name holds a
    // blank.
    const std::vector<Set> sets = {{"size1_one.prn", 0, "one.svg"},
                                   {"size3_one.prn", 3, "three.png"},
                                   {"size1_two.prn", 0, "taken.svg"},
                                   {"size1_two.prn", 0, "two.pdf"},
                                   {"size4_one.prn", 0, "four name.svg"}};
    // Also creates the out folder in which the run starts. The inner folder keeps taken.svg from
    // being empty, so no file can take its place.
    fs::create_directories(path("out/taken.svg/inner"));  // a folder where its picture goes
    std::string input;
    for (const Set& set : sets) {
        const std::string stream = contentOf(kFixtures + set.fixture);
        // A heading of size, length and name, ended by a line feed, then exactly that many bytes
        // of stream. The next heading follows at once, so the length is all that separates the
        // sets.
        input += std::to_string(set.size) + " " + std::to_string(stream.size()) + " " +
                 set.output + "\n" + stream;
    }
    std::ofstream(path("sets"), std::ios::binary) << input;
    Result result = runCommand("cd '" + path("out") + "' && " + kProgram + " --batch < '" +
                               path("sets") + "'");
    // One set that could not be written makes the whole run exit with 1, although the other four
    // files are there.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("quillmark-render: taken.svg: cannot write taken.svg"),
              std::string::npos)
        << result.output;
    for (const Set& set : sets) {
        if (set.output == "taken.svg") continue;
        SCOPED_TRACE(set.output);
        const std::string alone = path("alone-" + set.output);
        ASSERT_EQ(render(kFixtures + set.fixture, alone,
                         set.size ? "--size " + std::to_string(set.size) : "")
                      .exitCode,
                  0);
        if (set.output.ends_with(".pdf")) {
            // The PDF is compared by its page count, one page for each of the stream's two labels;
            // the SVG and PNG files have to match byte for byte.
            EXPECT_EQ(pageCount(path("out/" + set.output)), 2);
        } else {
            EXPECT_EQ(contentOf(path("out/" + set.output)), contentOf(alone));
        }
    }
    std::set<std::string> names;
    // Lists the whole folder, so an unfinished file left beside a picture would show up as an
    // extra name.
    for (const auto& e : fs::directory_iterator(path("out"))) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"one.svg", "three.png", "taken.svg", "two.pdf",
                                            "four name.svg"}));
}

// Input that is no series of sets stops the run at that set, named, after the sets before it;
// and --batch takes no input file, output or sheet.
TEST_F(RenderProgram, BatchInputThatIsNoSeriesOfSetsIsRefused) {
    // The length 5 covers A, B, CR, LF and LF, so the text of each case begins where a second
    // heading is expected. That is why the messages speak of label set 2.
    const std::string good = "1 5 first.svg\nAB\r\n\n";
    struct Case {
        std::string input;
        std::string message;
    };
    // Apart from the broken headings, the refused names have a path, a leading dot, an unknown
    // ending or a control character. In the case of 50 bytes only 5 follow, hence 45 short.
    const std::vector<Case> cases = {
        {"1 5\nABCDE", "label set 2 of the input: the heading is not SIZE LENGTH OUTPUT"},
        {"5 5 x.svg\nABCDE", "label set 2 of the input: the label size is 1 to 4"},
        {"1 -5 x.svg\n", "the length is a number of bytes up to"},
        {"1 99999999999 x.svg\n", "the length is a number of bytes up to"},
        {"1 5 ../x.svg\nABCDE", "the output is a file name in this folder"},
        {"1 5 .x.svg\nABCDE", "the output is a file name in this folder"},
        {"1 5 x.txt\nABCDE", "the output is a file name in this folder"},
        {"1 5 x\x1b.svg\nABCDE", "the output is a file name in this folder"},
        {"1 50 x.svg\nABCDE", "label set 2 of the input: the stream ends 45 bytes short"},
        {"1 5 x.svg", "the heading line has no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Starts each case with an empty folder, since a first.svg from the case before would hide
        // a run that wrote nothing.
        fs::remove_all(path("out"));
        fs::create_directories(path("out"));
        std::ofstream(path("sets"), std::ios::binary) << good + c.input;
        Result result = runCommand("cd '" + path("out") + "' && " + kProgram + " --batch < '" +
                                   path("sets") + "'");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path("out")))
            names.insert(e.path().filename());
        EXPECT_EQ(names, std::set<std::string>{"first.svg"});
    }
    // These are errors of the command line and give 2, where bad input gives 1. Input from
    // /dev/null ends at once, so a program that did read it would not wait.
    for (const char* arguments : {"--batch in.prn", "--batch -o x.svg", "--batch --sheet 5196"}) {
        Result result = runCommand(kProgram + " " + arguments + " < /dev/null");
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_NE(result.output.find("--batch reads its label sets from standard input"),
                  std::string::npos)
            << result.output;
    }
}

// A stream of label sets of two sizes: the strip has each label at its own width and pitch; a
// sheet of one size refuses the set of the other unless forced; --size cuts all at its size and
// names the set laid out for another.
TEST_F(RenderProgram, LabelSetsOfTwoSizesAreEachLaidOutAtTheirOwn) {
    const std::string mixed = path("mixed.prn");
    {
        // The inner block closes the file before the program is run on it. The two streams are
        // simply joined, one label set after the other.
        std::ofstream out(mixed, std::ios::binary);
        for (const char* file : {"size1_two.prn", "size3_one.prn"}) {
            std::ifstream in(kFixtures + file, std::ios::binary);
            out << in.rdbuf();
        }
    }
    const std::string png = path("mixed.png");
    // The width is that of the widest label, (3.5 + 0.25) * 100 = 375 dots; the height adds up the
    // pitches, (1 + 1 + 3 + 0.25) * 100 = 525.
    Result strip = render(mixed, png, "--dpi 100");
    ASSERT_EQ(strip.exitCode, 0) << strip.output;
    EXPECT_NE(strip.output.find("3 labels: 2 of size 1 (3 1/2 x 15/16), 1 of size 3 (2 3/4 x 2 3/4)"),
              std::string::npos)
        << strip.output;
    // As wide as the widest, 3 1/2 inch plus the margins; two 1 inch labels, one of 3 inches.
    EXPECT_EQ(pngSize(png), std::make_pair(375, 525));

    const std::string pdf = path("mixed.pdf");
    Result refused = render(mixed, pdf, "--sheet avery-5196");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("label set 1 (labels 1 to 2) of the stream is size 1 (3 1/2 x "
                                  "15/16), avery-5196 takes size 3 (2 3/4 x 2 3/4); --force places "
                                  "them anyway"),
              std::string::npos)
        << refused.output;
    // Forcing changes only the refusal: the labels still take positions 1 to 3 in stream order,
    // whatever their size.
    Result forced = render(mixed, pdf, "--sheet avery-5196 --force");
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_NE(forced.output.find("3 labels: 2 of size 1 (3 1/2 x 15/16), 1 of size 3 (2 3/4 x "
                                 "2 3/4) on 1 sheet of avery-5196, positions 1-3"),
              std::string::npos)
        << forced.output;
    // Size 1's labels are wider than the sheet's and shrink; size 3's fit.
    EXPECT_NE(forced.output.find("smaller than the 3 1/2 x 15/16 inch labels"), std::string::npos)
        << forced.output;
    // Expects the text to be absent: the scale is worked out for each size, so the size 3 label
    // must not be reported as shrunk along with the others.
    EXPECT_EQ(forced.output.find("smaller than the 2 3/4 x 2 3/4"), std::string::npos)
        << forced.output;

    // A size given on the command line wins over the one found in each set. The run succeeds and
    // only warns, as the user asked for that size.
    Result one = render(mixed, path("one.pdf"), "--size 1");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_NE(one.output.find("warning: label set 2 of the stream is laid out for size 3 (2 3/4 x "
                              "2 3/4); it is cut as size 1 (3 1/2 x 15/16) as --size asks"),
              std::string::npos)
        << one.output;
}

TEST_F(RenderProgram, SheetPdfIsALetterPageWithTheLabelsAtTheirPlaces) {
    std::string pdf = path("sheet.pdf");
    Result result = render(kFixtures + "size3_one.prn", pdf, "--sheet avery-5196 --first 5");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(pageCount(pdf), 1);
    // Letter is 8.5 x 11 inches, which is 612 x 792 points at 72 to the inch.
    EXPECT_NE(runCommand("pdfinfo '" + pdf + "'").output.find("612 x 792 pts (letter)"),
              std::string::npos);
    auto games = wordsAt(pdf, "GAMES");
    ASSERT_EQ(games.size(), 1u);
    // Label 5 is the middle one: 0.125 + 2.75 inch across, 0.5 + 3 inch down; the print head
    // stands 1/32 inch left of and above its corner. "GAMES" stands after 1 + 20 + 2 * (13 - 5)
    // condensed columns, on the ninth line.
    double x = std::get<1>(games[0]) / 72;
    double y = std::get<2>(games[0]) / 72;
    // The sum is 2.875 - 0.03125 + 2.164, about 5.008 inches. The height below has a wider
    // tolerance because pdftotext gives the top of the word's box, not its baseline.
    EXPECT_NEAR(x, 0.125 + 2.75 - 1 / 32.0 + 37 / 17.1, 0.01);
    EXPECT_NEAR(y, 3.5 - 1 / 32.0 + 8 / 12.0, 0.05);

    // Without --first the label goes to position 1, one column left and one row up, so 2.75 and 3
    // inches come off. The offset mixes units: 1 mm is 1 / 25.4 inch, and the bare -0.1 is in
    // inches and moves up.
    Result moved = render(kFixtures + "size3_one.prn", pdf, "--sheet 5196 --offset 1mm,-0.1");
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    games = wordsAt(pdf, "GAMES");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_NEAR(std::get<1>(games[0]) / 72, x - 2.75 + 1 / 25.4, 1e-4);
    EXPECT_NEAR(std::get<2>(games[0]) / 72, y - 3 - 0.1, 1e-4);
}

TEST_F(RenderProgram, NarrowerSheetLabelsAreScaledAndSaidSo) {
    std::string pdf = path("folder.pdf");
    Result result = render(kFixtures + "size1_two.prn", pdf, "--sheet avery-5026");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // 3.4375 inch labels under 3.5 inch stock give 0.98214, shown as 98.2%.
    EXPECT_NE(result.output.find("drawn at 98.2%"), std::string::npos) << result.output;
    EXPECT_EQ(pageCount(pdf), 1);
    expectInOrder(pageText(pdf, 1), {"ARCHIVE 1994", "Label: 2 of 2"});
}

TEST_F(RenderProgram, A4SheetIsAnA4Page) {
    std::string pdf = path("a4.pdf");
    ASSERT_EQ(render(kFixtures + "size3_one.prn", pdf, "--sheet L7664").exitCode, 0);
    // A4 is 210 x 297 mm; 210 / 25.4 * 72 is 595.276 points and 297 / 25.4 * 72 is 841.89.
    EXPECT_NE(runCommand("pdfinfo '" + pdf + "'").output.find("595.276 x 841.89 pts (A4)"),
              std::string::npos);
}

TEST_F(RenderProgram, BadRequestsAreRefusedWithAReason) {
    struct Case {
        std::string options;
        std::string output;
        int exitCode;
        std::string message;
    };
    // The stream itself is good, so each refusal below comes from the options or the output's
    // name.
    std::string in = kFixtures + "size3_one.prn";
    const std::vector<Case> cases = {
        {"--sheet 5160", "x.pdf", 2, "no label sheet \"5160\""},
        {"--sheet 5196 --size 1", "x.pdf", 2,
         "the stream's labels are size 1 (3 1/2 x 15/16), avery-5196 takes size 3 (2 3/4 x 2 3/4)"},
        {"--sheet 5196 --first 10", "x.pdf", 2, "has 9 labels"},
        {"--offset 1,1", "x.pdf", 2, "add --sheet NAME"},
        {"--sheet 5196 --offset 1", "x.pdf", 2, "--offset takes X,Y"},
        {"--size 7", "x.pdf", 2, "--size takes 1, 2, 3 or 4"},
        {"--dpi 5", "x.png", 2, "--dpi takes 50 to 1200"},
        {"", "x.txt", 2, "must end in .pdf, .png or .svg"},
        {"--sheet 5196", "x.svg", 2, "label sheets are written as PDF or PNG"},
        {"--bogus", "x.pdf", 2, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Result result = render(in, path(c.output), c.options);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        // A refused request must not leave even an empty file, which could be taken for a result.
        EXPECT_FALSE(fs::exists(path(c.output)));
    }
    // Runs the program directly, since render() always passes an input stream and a calibration
    // page takes none.
    Result calibration = runCommand(kProgram + " --sheet 5196 --calibrate -o '" + path("x.svg") + "'");
    EXPECT_EQ(calibration.exitCode, 2);
    EXPECT_NE(calibration.output.find("label sheets are written as PDF or PNG"), std::string::npos)
        << calibration.output;
    EXPECT_FALSE(fs::exists(path("x.svg")));
    // An input that cannot be read gives 1, not 2: the request was well formed but could not be
    // carried out.
    Result missing = render(path("none.prn"), path("x.pdf"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos);
}

TEST_F(RenderProgram, ASheetOfAnotherLabelSizeIsRefusedUnlessForced) {
    std::string pdf = path("other.pdf");
    Result refused = render(kFixtures + "size1_one.prn", pdf, "--sheet avery-5196");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("the stream's labels are size 1 (3 1/2 x 15/16), avery-5196 "
                                  "takes size 3 (2 3/4 x 2 3/4); --force places them anyway"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(pdf));
    // The same request with --force succeeds, so the size was the only thing in its way.
    Result forced = render(kFixtures + "size1_one.prn", pdf, "--sheet avery-5196 --force");
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    expectInOrder(pageText(pdf, 1), {"WORK DISK", "AUTOEXEC.BAT"});
}

TEST_F(RenderProgram, LabelsPutOffThePageAreWarnedAbout) {
    struct Case {
        std::string options;
        std::string warning;  // empty: none
    };
    // Label 3 ends at 8.375 inches; moved by 0.21 it ends at 8.585, which is 0.085 inch or 2.16 mm
    // past 8.5. Label 8 ends at 9.25 inches down: 0.5 more still fits on 11, while 1.8 more gives
    // 11.05, which is 1.27 mm too far. Label 1 moved by -0.2, -0.6 crosses two edges, and one
    // warning names both.
    const std::vector<Case> cases = {
        {"--first 3 --offset 0.21,0", "warning: label 3 of avery-5196 runs 2.16 mm past the "
                                      "right edge of the page with offset +5.33 mm, +0.00 mm"},
        {"--first 1 --offset 0.2,0", ""},
        {"--first 1 --offset -0.2,-0.6",
         "warning: label 1 of avery-5196 runs 1.91 mm past the left edge, 2.54 mm past the top "
         "edge of the page"},
        {"--first 8 --offset 0,0.5", ""},
        {"--first 8 --offset 0,1.8", "warning: label 8 of avery-5196 runs 1.27 mm past the bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Result result = render(kFixtures + "size3_one.prn", path("off.pdf"),
                               "--sheet avery-5196 " + c.options);
        // A label past the edge is only warned about; the sheet is written all the same.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        if (c.warning.empty()) {
            EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
        } else {
            EXPECT_NE(result.output.find(c.warning), std::string::npos) << result.output;
        }
    }
}

TEST_F(RenderProgram, AnUnwritableTargetLeavesNoFileBehind) {
    fs::create_directories(path("sub"));
    // A directory where the file should go: the rename fails; no .part file stays.
    fs::create_directories(path("sub/out.pdf/inner"));
    Result result = render(kFixtures + "size1_one.prn", path("sub/out.pdf"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("cannot write"), std::string::npos) << result.output;
    for (const auto& entry : fs::directory_iterator(path("sub")))
        EXPECT_EQ(entry.path().filename(), "out.pdf") << "left behind";
    // The program does not create an absent folder for its output; it reports the failure like any
    // other target it cannot write.
    Result noDir = render(kFixtures + "size1_one.prn", path("missing/out.png"));
    EXPECT_EQ(noDir.exitCode, 1);
    EXPECT_NE(noDir.output.find("cannot write"), std::string::npos) << noDir.output;
}

// The picture is written beside its place under a name of the job's own, never through a link
// planted where an unfinished picture would go; the link and its target stay as they are.
TEST_F(RenderProgram, APlantedLinkBesideTheOutputIsNotWrittenThrough) {
    const std::string victim = path("victim");
    std::ofstream(victim) << "precious";
    // The link has the output's name with .part added, so a program that simply opened that name
    // for writing would overwrite the victim's text.
    fs::create_symlink(victim, path("out.png.part"));
    Result result = render(kFixtures + "size1_one.prn", path("out.png"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(contentOf(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(path("out.png.part")));
    // The byte before these three is 0x89, the first of the PNG signature. The check shows that
    // the picture itself arrived at its place.
    EXPECT_EQ(contentOf(path("out.png")).substr(1, 3), "PNG");
}

TEST_F(RenderProgram, OddStreamsStillRenderWithOneWarning) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning;
    };
    // The fixed seed gives the same bytes on each run, since the standard defines the generator's
    // sequence; a failure can be repeated.
    std::mt19937 random(1994);
    std::string noise(20000, '\0');
    for (char& b : noise) {
        b = static_cast<char>(random() % 256);
    }
    // In the first case ESC z is 2 bytes and ESC ( Q, with a length of 2 and its data, is 7:
    // together the 9 skipped bytes. The s suffix keeps the zero byte inside the string, which
    // would otherwise end there.
    const std::vector<Case> cases = {
        {"unknown", "\x1b" "3\x12" "A\x1bzB\x1b(Q\x02\x00xyC\r\n"s, "9 bytes of printer commands"},
        {"truncated", "\x1b" "3\x12" "ABC\r\n\x1b", "the stream ends inside a command"},
        {"random", noise, "bytes of printer commands"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = path(std::string(c.name) + ".prn");
        std::ofstream(in, std::ios::binary) << c.bytes;
        for (const char* ending : {".pdf", ".png"}) {
            std::string out = path(std::string(c.name) + ending);
            Result result = render(in, out, "--size 2 --dpi 50");
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_TRUE(fs::exists(out));
            // Besides the one about skipped commands, only the labels where an upper byte
            // acted as a command are warned about.
            std::size_t warnings = 0;
            // Steps from one warning to the next. The text after "warning: ", 9 characters long,
            // tells the kinds apart: those that begin with "label " add 0 and the others add 1.
            for (std::size_t at = result.output.find("warning: "); at != std::string::npos;
                 at = result.output.find("warning: ", at + 1)) {
                warnings += result.output.compare(at + 9, 6, "label ") != 0;
            }
            // However many commands are skipped, they share a single warning; the empty stream
            // gives none.
            EXPECT_EQ(warnings, c.warning.empty() ? 0u : 1u) << result.output;
            // For the empty stream the expected text is empty too and is found at once, so there
            // the count above is the real check.
            EXPECT_NE(result.output.find(c.warning), std::string::npos) << result.output;
        }
    }
}

// Label sheets printed one job after another, as a print command does: the state folder of the
// test's own, the jobs' PDFs read back with pdftotext -bbox.
class SheetJobs : public RenderProgram {
protected:
    // Holds what outlives a job: the next free position and the saved calibration of a sheet. It
    // lies in the test's folder, so each test starts with neither.
    std::string state() const { return path("state"); }

    // Runs quillmark-render with the test's state folder.
    Result job(const std::string& arguments) {
        // The assignment stands before the program's name and holds for that one command, so
        // neither the test's own environment nor the user's state is touched.
        return runCommand("XDG_STATE_HOME='" + state() + "' " + kProgram + " " + arguments);
    }

    // A stream of n labels of size 3, each with the volume name GAMES.
    std::string labels(int n) {
        // The fixture holds one label, so repeating its bytes n times gives n labels. The file is
        // closed on return, before a job reads it, and its name carries n, so streams of different
        // counts can exist side by side.
        std::string one;
        std::ifstream in(kFixtures + "size3_one.prn", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string out = path("labels" + std::to_string(n) + ".prn");
        std::ofstream file(out, std::ios::binary);
        for (int i = 0; i < n; ++i) {
            file << bytes.str();
        }
        return out;
    }

    // The avery-5196 positions (1-9) of each page where the word stands, page by page.
    static std::vector<std::vector<int>> positionsOf(const std::string& pdf,
                                                     const std::string& word) {
        std::vector<std::vector<int>> pages;
        for (const auto& [page, x, y] : wordsAt(pdf, word)) {
            // Only ever grows the list. A page without the word, but before one that has it, keeps
            // an empty entry, so the index stays the page number less one.
            pages.resize(std::max<std::size_t>(pages.size(), static_cast<std::size_t>(page)));
            // Takes off the first label's corner, divides by the pitch and drops the fraction.
            // GAMES at about 5.01 and 4.14 inches gives column 1 and row 1, counted from 0, and so
            // position 1 * 3 + 1 + 1 = 5. It holds only while the word stands inside its own
            // label.
            int column = static_cast<int>((x / 72 - 0.125) / 2.75);
            int row = static_cast<int>((y / 72 - 0.5) / 3);
            pages[static_cast<std::size_t>(page - 1)].push_back(row * 3 + column + 1);
        }
        return pages;
    }

};

using Positions = std::vector<std::vector<int>>;

TEST_F(SheetJobs, EachJobStartsWhereTheLastEndedAndAFullSheetGoesOnToANewOne) {
    // Without a number --next only reports. A sheet with no state yet starts at position 1.
    Result shown = job("--sheet avery-5196 --next");
    EXPECT_NE(shown.output.find("avery-5196: the next label goes at position 1 of 9"),
              std::string::npos)
        << shown.output;
    std::string in = labels(3);
    // Here the stream comes from standard input, named by the dash, and the PDF goes to standard
    // output, as in a print pipeline. No -o is needed.
    Result first = job("--sheet avery-5196 --continue - < '" + in + "' > '" + path("1.pdf") + "'");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(positionsOf(path("1.pdf"), "GAMES"), (Positions{{1, 2, 3}}));
    // Uses the short name where the first job used the full one: both must lead to the same kept
    // position, or this job would start at 1 again.
    Result second = job("--sheet 5196 --continue '" + in + "' -o '" + path("2.pdf") + "'");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(positionsOf(path("2.pdf"), "GAMES"), (Positions{{4, 5, 6}}));
    EXPECT_NE(second.output.find("positions 4-6; the next job starts at position 7"),
              std::string::npos)
        << second.output;

    // Four labels with three free: the fourth goes on to a new sheet, at position 1.
    Result third = job("--sheet 5196 --continue '" + labels(4) + "' -o '" + path("3.pdf") + "'");
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(pageCount(path("3.pdf")), 2);
    EXPECT_EQ(positionsOf(path("3.pdf"), "GAMES"), (Positions{{7, 8, 9}, {1}}));
    EXPECT_NE(third.output.find("positions 7-9, then 1 of a new sheet"), std::string::npos)
        << third.output;
    // The four labels used 7, 8 and 9 and then 1 on the new sheet, so 2 is next.
    EXPECT_NE(job("--sheet 5196 --next").output.find("position 2 of 9 (row 1, column 2)"),
              std::string::npos);

    // A fresh sheet; a job without --continue leaves the position alone.
    ASSERT_EQ(job("--sheet 5196 --next 1").exitCode, 0);
    // Prints three labels at positions 1 to 3, yet the position reported after it is still 1.
    ASSERT_EQ(job("--sheet 5196 '" + in + "' -o '" + path("4.pdf") + "'").exitCode, 0);
    EXPECT_NE(job("--sheet 5196 --next").output.find("position 1 of 9"), std::string::npos);
    ASSERT_EQ(job("--sheet 5196 --next=5").exitCode, 0);
    // --first decides where this job begins, even with --continue: three labels from position 2
    // take 2, 3 and 4, not 5, 6 and 7. The position reported afterwards is 5.
    ASSERT_EQ(job("--sheet 5196 --continue --first 2 '" + in + "' -o '" + path("5.pdf") + "'")
                  .exitCode,
              0);
    EXPECT_EQ(positionsOf(path("5.pdf"), "GAMES"), (Positions{{2, 3, 4}}));
    EXPECT_NE(job("--sheet 5196 --next").output.find("position 5 of 9"), std::string::npos);
}

// Jobs started at the same moment never take the same positions: each holds the sheet's state
// while it lays out and delivers its labels.
TEST_F(SheetJobs, SimultaneousJobsTakeDifferentPositions) {
    std::string in = labels(2);
    std::string script;
    // Each command ends in "&" and so runs in the background, with a PDF of its own. Their
    // messages are dropped, as they could come in any order.
    for (int i = 0; i < 4; ++i) {
        script += "XDG_STATE_HOME='" + state() + "' " + kProgram + " --sheet 5196 --continue '" +
                  in + "' -o '" + path("j" + std::to_string(i) + ".pdf") + "' 2>/dev/null & ";
    }
    // wait without arguments returns 0 once the jobs have ended, whatever their own codes were; a
    // job that failed shows up as missing positions below.
    Result all = runCommand(script + "wait");
    ASSERT_EQ(all.exitCode, 0) << all.output;
    std::vector<int> taken;
    for (int i = 0; i < 4; ++i) {
        Positions pages = positionsOf(path("j" + std::to_string(i) + ".pdf"), "GAMES");
        for (const auto& page : pages) {
            taken.insert(taken.end(), page.begin(), page.end());
        }
    }
    // Which job comes first is not fixed, so the positions are compared sorted. Four jobs of two
    // labels take eight of the sheet's nine places, and none needs a second sheet.
    std::sort(taken.begin(), taken.end());
    // Eight labels from position 1: 1 to 9 once each, then 1 again on a second sheet, except
    // that one job's pair may be split over two sheets as 9 and 1.
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(job("--sheet 5196 --next").output.find("position 9 of 9"), std::string::npos);
}

TEST_F(SheetJobs, TheOutputGoesToStandardOutputOrToACommandAndAFailedDeliveryTakesNoPositions) {
    std::string in = labels(1);
    Result piped = job("--sheet 5196 --continue '" + in + "' | cat > '" + path("p.pdf") + "'");
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(positionsOf(path("p.pdf"), "GAMES"), (Positions{{1}}));
    // An output that begins with a bar is a command that gets the PDF on its standard input. The
    // single quotes keep the outer shell from taking the bar as its own pipe.
    Result command =
        job("--sheet 5196 --continue '" + in + "' -o '|cat > \"" + path("c.pdf") + "\"'");
    ASSERT_EQ(command.exitCode, 0) << command.output;
    EXPECT_EQ(positionsOf(path("c.pdf"), "GAMES"), (Positions{{2}}));
    // One command ends with an error without reading the PDF, the other cannot open its target.
    // Either way the job has to exit with 1.
    for (const char* failing : {"'|exit 3'", "'|cat > /nonexistent/dir/x.pdf'"}) {
        SCOPED_TRACE(failing);
        Result failed = job("--sheet 5196 --continue '" + in + "' -o " + failing);
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_NE(failed.output.find("the print command"), std::string::npos) << failed.output;
    }
    // Two deliveries succeeded and took positions 1 and 2. The failed ones must not count, since
    // otherwise labels that were never printed would leave gaps on the sheet.
    EXPECT_NE(job("--sheet 5196 --next").output.find("position 3 of 9"), std::string::npos);
    // Stock labels too; a terminal never gets a PDF.
    Result stock = runCommand(kProgram + " '" + in + "' -o - | head -c 5");
    // A PDF begins with these five bytes, so they show that the document went into the pipe.
    EXPECT_EQ(stock.output.substr(stock.output.size() - 5), "%PDF-");
}

TEST_F(SheetJobs, StateRequestsThatCannotBeMetAreRefused) {
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    // The streams named here do not exist, yet the messages are about the options and the code is
    // 2: the request is judged before any input is read.
    const std::vector<Case> cases = {
        {"--continue x.prn -o x.pdf", 2, "are for label sheets: add --sheet NAME"},
        {"--sheet 5196 --next 10", 2, "avery-5196 has 9 labels: --next takes 1 to 9, not \"10\""},
        {"--sheet 5196 --next=0", 2, "--next takes 1 to 9"},
        {"--sheet 5196 --save-calibration", 2, "give one of them"},
        {"--sheet 5196 --scale 3 --save-calibration", 2, "--scale takes a factor or a percentage"},
        {"--sheet 5196 --calibrate x.prn", 2, "--calibrate takes no input stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Result result = job(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
    // No home for the state: a job that keeps none still prints.
    std::string in = labels(1);
    // Not run through job(), which would set XDG_STATE_HOME. With neither variable there is no
    // place for the position, so a job that has to keep one fails.
    Result homeless = runCommand("env -u XDG_STATE_HOME -u HOME " + kProgram +
                                 " --sheet 5196 --continue '" + in + "' -o '" + path("h.pdf") + "'");
    EXPECT_EQ(homeless.exitCode, 1);
    EXPECT_NE(homeless.output.find("set HOME or XDG_STATE_HOME"), std::string::npos)
        << homeless.output;
    // The same job without --continue needs no saved position and has to print, even though no
    // state folder can be found.
    EXPECT_EQ(runCommand("env -u XDG_STATE_HOME -u HOME " + kProgram + " --sheet 5196 '" + in +
                         "' -o '" + path("h.pdf") + "'")
                  .exitCode,
              0);
}

// Two pixels to a point, so a Letter page is 1224 x 1584 pixels.
constexpr int kPixelsPerInch = 144;

// The rows of a grey PGM image of a PDF's first page: one byte per pixel, 0 is black.
std::vector<std::string> grayRows(const std::string& pdf, const std::string& prefix) {
    // pdftoppm adds the page number and the ending to the prefix, so a document of one page
    // arrives as prefix-1.pgm.
    runCommand("pdftoppm -r " + std::to_string(kPixelsPerInch) + " -gray -f 1 -l 1 '" + pdf +
               "' '" + prefix + "'");
    std::ifstream in(prefix + "-1.pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could drop a
    // pixel whose value happens to be a whitespace character.
    in.get();
    // If no image was written, height stays 0 and the list is empty, which the caller's check of
    // the row count reports.
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '\0'));
    for (std::string& row : rows) {
        in.read(row.data(), width);
    }
    return rows;
}

TEST_F(SheetJobs, TheCalibrationPageShowsEveryOutlineWithItsRulers) {
    Result page = job("--sheet avery-5196 --calibrate -o '" + path("cal.pdf") + "'");
    ASSERT_EQ(page.exitCode, 0) << page.output;
    EXPECT_EQ(pageCount(path("cal.pdf")), 1);
    // Outlines: dark along each label's top and left edge at the template's place (the corners
    // are rounded, so the middle of each edge is looked at).
    std::vector<std::string> rows = grayRows(path("cal.pdf"), path("cal"));
    ASSERT_EQ(rows.size(), 11u * kPixelsPerInch);
    // Looks at the pixel and its eight neighbours, because a thin line may fall on either side
    // after rounding. The place must lie at least one pixel inside the page, or the indices leave
    // the rows.
    auto dark = [&](double xInches, double yInches) {
        int x = static_cast<int>(std::lround(xInches * kPixelsPerInch));
        int y = static_cast<int>(std::lround(yInches * kPixelsPerInch));
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // The cast is needed because char may be signed, and white would then read as -1
                // and count as dark. Adding 0 makes the value an int like darkest, as std::min
                // requires.
                darkest = std::min(darkest, static_cast<unsigned char>(rows[y + dy][x + dx]) + 0);
            }
        }
        return darkest < 128;
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE("label " + std::to_string(row * 3 + column + 1));
            double left = 0.125 + column * 2.75;
            double top = 0.5 + row * 3;
            EXPECT_TRUE(dark(left + 1.375, top));          // top edge
            EXPECT_TRUE(dark(left + 1.375, top + 2.75));   // bottom edge
            EXPECT_TRUE(dark(left, top + 1.1));            // left edge
            EXPECT_FALSE(dark(left + 1.375, top + 0.6));   // inside: blank
        }
    }
    // The last row ends at 0.5 + 2 * 3 + 2.75 = 9.25 inches, so this place has no outline.
    EXPECT_FALSE(dark(1.5, 9.8));  // below the last row
    // Nothing reaches the page's left and right edge: the rulers of the outer columns, 1/8 inch
    // from it, are drawn into their labels.
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // Asserts, so that one stray mark ends the test at its first row instead of giving a
        // failure for each row it crosses.
        ASSERT_EQ(static_cast<unsigned char>(rows[y].front()), 255) << "row " << y;
        ASSERT_EQ(static_cast<unsigned char>(rows[y].back()), 255) << "row " << y;
    }
    // Rulers: four per label, each with its millimetre and inch figures; those across the outer
    // columns' outer edges read 2 mm outwards and 8 mm inwards, with the units' names inside
    // (label 1's notes name millimetres twice more).
    const std::pair<const char*, std::size_t> figures[] = {
        {"mm", 38}, {"in", 36}, {"+5", 30}, {"-5", 30}, {"-2", 3}, {"+8", 3}, {"+2", 3},
        {"-8", 3},  {"+1/8", 33}, {"-1/8", 33}};
    // Nine labels have 36 rulers. Six of them, at the outer edges of the outer columns, reach only
    // 2 mm outwards, which leaves 30 with -5 and +5. 1/8 inch is 3.175 mm, so three rulers lack
    // -1/8 and three lack +1/8, giving 33 of each; "mm" is 36 and the two in the notes.
    for (const auto& [word, count] : figures) {
        EXPECT_EQ(wordsAt(path("cal.pdf"), word).size(), count) << word;
    }
    // The middle label's left-edge ruler: its -5 and +5 centred 5 mm either side of the edge.
    auto nearby = [&](const std::string& word, double xPoints, double yPoints) {
        // A figure may occur on many rulers, so the search goes through its occurrences. Across
        // the page 3 points are allowed; down it 12, since a figure stands beside its ruler's
        // line, not on it.
        for (const auto& [page, x, y] : wordsAt(path("cal.pdf"), word)) {
            if (std::abs(x - xPoints) < 3 && std::abs(y - yPoints) < 12) return true;
        }
        return false;
    };
    const double edge = (0.125 + 2.75) * 72;
    // The ruler of a left edge crosses it at 0.3 of the label's height: 3.5 + 0.825 inches, or
    // 311.4 points.
    const double rulerY = (3.5 + 0.3 * 2.75) * 72;
    const double fiveMm = 5 / 25.4 * 72;
    // pdftotext gives a word's left end, while the figures are centred on their marks, so half the
    // width is taken off. For -5 that is 207 - 14.17 - 2.7, about 190.1 points.
    const double halfFigure = 4.5 * 0.6;  // half the width of two figures at 4.5 points
    EXPECT_TRUE(nearby("-5", edge - fiveMm - halfFigure, rulerY));
    EXPECT_TRUE(nearby("+5", edge + fiveMm - halfFigure, rulerY));
    EXPECT_NE(pageText(path("cal.pdf"), 1).find("printed with --offset +0.00mm,+0.00mm --scale "
                                                 "100.00%"),
              std::string::npos);
}

TEST_F(SheetJobs, ASavedCalibrationMovesTheNextJobByExactlyItsOffset) {
    std::string in = labels(1);
    // Printed before anything is saved, so it shows where the template alone puts the label.
    ASSERT_EQ(job("--sheet 5196 '" + in + "' -o '" + path("before.pdf") + "'").exitCode, 0);
    // Stores the calibration without printing: the command has neither an input stream nor an
    // output.
    Result saved = job("--sheet 5196 --offset 1.5mm,-0.8mm --save-calibration");
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    EXPECT_NE(saved.output.find("calibration saved: offset +1.50 mm, -0.80 mm, scale 100.00%"),
              std::string::npos)
        << saved.output;
    Result after = job("--sheet 5196 '" + in + "' -o '" + path("after.pdf") + "'");
    ASSERT_EQ(after.exitCode, 0) << after.output;
    EXPECT_NE(after.output.find("printed with the saved offset +1.50 mm, -0.80 mm"),
              std::string::npos)
        << after.output;
    // Words from different parts of the label, so that the whole label has to move and not just
    // one of its lines. Each must stand once, as the first place found is the one compared.
    for (const char* word : {"GAMES", "AUTOEXEC.BAT", "Saved"}) {
        SCOPED_TRACE(word);
        auto before = wordsAt(path("before.pdf"), word);
        auto moved = wordsAt(path("after.pdf"), word);
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(moved.size(), 1u);
        // 1.5 mm is 4.25 points to the right. The -0.8 mm below is 2.27 points up, because the
        // positions are measured downwards from the top of the page.
        EXPECT_NEAR(std::get<1>(moved[0]) - std::get<1>(before[0]), 1.5 / 25.4 * 72, 0.01);
        EXPECT_NEAR(std::get<2>(moved[0]) - std::get<2>(before[0]), -0.8 / 25.4 * 72, 0.01);
    }
    // The command line's own offset wins, and the calibration page says which it used.
    Result page = job("--sheet 5196 --calibrate -o '" + path("cal.pdf") + "'");
    EXPECT_NE(pageText(path("cal.pdf"), 1).find("--offset +1.50mm,-0.80mm"), std::string::npos);
    // The saved offset is still in force here, so a zero offset must be taken as a value given and
    // not as none.
    ASSERT_EQ(job("--sheet 5196 --offset 0,0 '" + in + "' -o '" + path("zero.pdf") + "'").exitCode,
              0);
    EXPECT_NEAR(std::get<1>(wordsAt(path("zero.pdf"), "GAMES")[0]),
                std::get<1>(wordsAt(path("before.pdf"), "GAMES")[0]), 0.01);
    // A scale is about the first label's corner: label 1 stays, label 9 moves by 6 inches' worth.
    ASSERT_EQ(job("--sheet 5196 --offset 0,0 --scale 101%,99% --first 9 '" + in + "' -o '" +
                  path("scaled.pdf") + "'")
                  .exitCode,
              0);
    // The comparison run gives the zero offset as well, since the saved calibration would
    // otherwise move it and the two runs would differ by more than the scale.
    ASSERT_EQ(job("--sheet 5196 --offset 0,0 --first 9 '" + in + "' -o '" + path("nine.pdf") +
                  "'")
                  .exitCode,
              0);
    auto nine = wordsAt(path("nine.pdf"), "GAMES");
    auto scaled = wordsAt(path("scaled.pdf"), "GAMES");
    ASSERT_EQ(nine.size(), 1u);
    ASSERT_EQ(scaled.size(), 1u);
    double x = std::get<1>(nine[0]) - 0.125 * 72;
    double y = std::get<2>(nine[0]) - 0.5 * 72;
    // Distances from the first label's corner grow by 1% across and shrink by 1% down. The word's
    // place inside the label is scaled too: it stands about 2.13 inches in, and 1% of that is 1.5
    // points, far more than the tolerance.
    EXPECT_NEAR(std::get<1>(scaled[0]) - 0.125 * 72, x * 1.01, 0.05);
    EXPECT_NEAR(std::get<2>(scaled[0]) - 0.5 * 72, y * 0.99, 0.05);
}

TEST_F(RenderProgram, SheetListNamesEverySheet) {
    // "list" takes the place of a sheet's name and needs neither a stream nor an output.
    Result result = runCommand(kProgram + " --sheet list");
    EXPECT_EQ(result.exitCode, 0);
    for (const char* name : {"avery-5196", "avery-6490", "ol725", "avery-5026", "avery-l7664"}) {
        EXPECT_NE(result.output.find(name), std::string::npos) << name;
    }
}

}  // namespace
