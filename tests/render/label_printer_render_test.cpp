// Label sets as the label printer writes them, read back by the renderer: every size and format
// cuts into exactly the labels the set was counted for, and the program shows their texts.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "label_test_support.h"
#include "labels/label_layout.h"
#include "render/escp_interpreter.h"
#include "render/label_sheets.h"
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
    printLabelSet(lp.program);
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
                    auto labels = cutIntoLabels(printed, *findLabelStock(size));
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
    const std::string program = std::string(QM_BINARY_DIR) + "/src/render/quillmark-render";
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

}  // namespace
}  // namespace qm
