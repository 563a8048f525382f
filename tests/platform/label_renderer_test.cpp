// The label pictures drawn by runs of quillmark-render --batch side by side: every set in one run
// or another, each outcome in its job's place, and the reason for those not drawn.

#include "platform/label_renderer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/fat_test_image.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) {
    return test::readFile(std::string(QM_SOURCE_DIR) + "/tests/render/fixtures/" + name);
}

struct LabelRenderer : testing::Test {
    test::TempDir dir;
    int folder = -1;
    void SetUp() override {
        fs::create_directories(dir / "labels");
        folder = ::open((dir / "labels").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
    }
    void TearDown() override { ::close(folder); }
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "labels"))
            names.insert(e.path().filename());
        return names;
    }
    // A stand-in renderer: a shell script.
    std::string standIn(const std::string& script) {
        const std::string path = dir / "render.sh";
        test::writeFile(path, "#!/bin/sh\n" + script);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

TEST(LabelRendererRuns, AboutTwoAProcessorAndNeverMoreThanTheJobs) {
    EXPECT_EQ(rendererRunCount(0, 8), 0);
    EXPECT_EQ(rendererRunCount(1, 8), 1);
    EXPECT_EQ(rendererRunCount(40, 8), 16);
    EXPECT_EQ(rendererRunCount(10000, 8), 20);
    EXPECT_EQ(rendererRunCount(10000, 0), 20);  // 500 sets a run at most
    EXPECT_EQ(rendererRunCount(100000, 15), 200);
}

// The real renderer: every picture of many sets, as a run of its own draws each.
TEST_F(LabelRenderer, EveryJobIsDrawnInOneRunOrAnother) {
    const std::vector<const char*> fixtures = {"size1_one.prn", "size2_one.prn", "size3_one.prn",
                                               "size4_one.prn", "size1_two.prn"};
    std::vector<LabelRenderJob> jobs;
    for (int k = 0; k < 23; ++k)
        jobs.push_back({fixture(fixtures[k % fixtures.size()]),
                        "label-" + std::to_string(k) + ".svg", k % 5 == 2 ? 3 : 0});
    const std::vector<std::string> outcomes = drawLabelPictures(QM_RENDER_PROGRAM, folder, jobs, 3);
    ASSERT_EQ(outcomes.size(), jobs.size());
    std::set<std::string> expected;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        EXPECT_EQ(outcomes[k], "") << k;
        expected.insert(jobs[k].output);
    }
    EXPECT_EQ(files(), expected);
    const std::string alone = dir / "alone.svg";
    ASSERT_EQ(std::system((std::string(QM_RENDER_PROGRAM) + " '" +
                           std::string(QM_SOURCE_DIR) + "/tests/render/fixtures/size4_one.prn' -o '" +
                           alone + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_EQ(test::readFile(dir / "labels/label-3.svg"), test::readFile(alone));
}

// The sets a run names as not drawn get its reason; the others of the run are drawn. A run that
// stops half way (a crash) leaves how it ended to the sets it did not draw, and one that cannot
// start says why. Two runs: the first three sets, the last three.
TEST_F(LabelRenderer, TheSetsNotDrawnGetTheReason) {
    // Draws every set but those named "bad...", which it names; stops at one named "crash...".
    const std::string renderer = standIn(R"(
while read size length name; do
    dd bs=1 count="$length" of="$name.in" 2> /dev/null
    case $name in
    bad*) echo "quillmark-render: $name: cannot write $name: No space left on device" >&2
          failed=1 ;;
    crash*) rm -f "$name.in"; kill -SEGV $$ ;;
    *) mv "$name.in" "$name" ;;
    esac
    rm -f "$name.in"
done
exit ${failed:-0}
)");
    const std::vector<LabelRenderJob> jobs = {
        {"a", "good-1.svg", 0}, {"bb", "bad-1.svg", 1}, {"ccc", "good-2.svg", 2},
        {"d", "crash-1.svg", 0}, {"e", "after-crash.svg", 0}, {"f", "good-3.svg", 4}};
    const std::vector<std::string> outcomes = drawLabelPictures(renderer, folder, jobs, 1);
    ASSERT_EQ(outcomes.size(), jobs.size());
    EXPECT_EQ(outcomes[0], "");
    EXPECT_EQ(outcomes[1], "quillmark-render: cannot write bad-1.svg: No space left on device");
    EXPECT_EQ(outcomes[2], "");
    EXPECT_EQ(outcomes[3], renderer + " ended by signal 11");
    EXPECT_EQ(outcomes[4], renderer + " ended by signal 11");
    EXPECT_EQ(outcomes[5], renderer + " ended by signal 11");
    EXPECT_EQ(test::readFile(dir / "labels/good-2.svg"), "ccc");
    EXPECT_EQ(files(), (std::set<std::string>{"good-1.svg", "good-2.svg"}));

    for (const std::string& name : files()) fs::remove(dir / ("labels/" + name));

    const std::vector<std::string> none =
        drawLabelPictures(dir / "no-such-renderer", folder, jobs, 2);
    for (const std::string& outcome : none)
        EXPECT_NE(outcome.find("no-such-renderer: No such file or directory"), std::string::npos)
            << outcome;
}

}  // namespace
}  // namespace qm
