// The Read command on one 1.44 MB diskette (a label, hidden and read-only files, a subdirectory)
// as a raw image and as each archival format, all measured in this run. An archival image is
// decoded at its first Read, in a process of its own that lets the Read go on once the sectors
// before the data area are in, and kept for the drive's next Reads while its file stays the
// same: both Reads are measured, beside the raw image, which is read from its file every time,
// and libdsk's own part of a first Read alone.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// libdsk.h uses size_t without including its header.
#include <cstddef>
#include <libdsk.h>

#include "headless_program.h"

namespace {

using namespace qm;
using bench::HeadlessProgram;

struct Format {
    std::string name;  // as dsktrans calls it, or "raw" and "gz"
    std::string path;
    std::string driver;  // libdsk's, for the archival formats
};

std::filesystem::path dir;
std::vector<Format> formats;
constexpr int kEntries = 14;  // 12 files, a directory and the label

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void makeImages() {
    char pattern[] = "/tmp/qm-bench-formats-XXXXXX";
    dir = ::mkdtemp(pattern);
    const std::string raw = (dir / "disk.img").string();
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    run("mkfs.fat -C " + raw + " 1440 -n FORMATS >/dev/null");
    for (int k = 1; k <= 12; ++k) {
        const std::string file = (dir / ("FILE" + std::to_string(k) + ".DAT")).string();
        std::ofstream(file) << std::string(static_cast<std::size_t>(k) * 3001, 'q');
        run(mtools + "mcopy -i " + raw + " " + file + " :: >/dev/null");
    }
    run(mtools + "mattrib -i " + raw + " +h ::/FILE1.DAT");
    run(mtools + "mattrib -i " + raw + " +r ::/FILE2.DAT");
    run(mtools + "mmd -i " + raw + " ::/SUB");
    formats.push_back({"raw", raw, ""});
    for (const auto& [type, driver] : std::vector<std::pair<std::string, std::string>>{
             {"imd", "imd"}, {"tele", "tele"}, {"qm", "copyqm"}, {"edsk", "edsk"}, {"cfi", "cfi"}}) {
        const std::string image = (dir / ("disk." + type)).string();
        run("dsktrans -otype " + type + " " + raw + " " + image + " >/dev/null 2>&1");
        formats.push_back({type, image, driver});
    }
    run("gzip -k " + raw);
    formats.push_back({"gz", raw + ".gz", ""});
}

// The drive's cache does not trust the times of a file changed in the last few seconds, and
// decodes it at every Read: the images must be older than that for the Reads again.
void waitUntilSettled(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    const auto settled = std::chrono::system_clock::from_time_t(st.st_ctim.tv_sec + 5);
    std::this_thread::sleep_until(settled);
}

enum Read { first, again };

// A first Read: every iteration in a program that has not read the file before, made and ended
// outside the timing. A Read again: the same program, after one Read outside the timing.
void BM_Read(benchmark::State& state) {
    const Format& format = formats[static_cast<std::size_t>(state.range(0))];
    const bool isFirst = state.range(1) == first;
    state.SetLabel(format.name == "raw" ? "raw" : format.name + (isFirst ? " first" : " again"));
    if (!isFirst) waitUntilSettled(format.path);
    auto p = std::make_unique<HeadlessProgram>(format.path);
    if (!isFirst) p->read();
    int entries = kEntries;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        p->read();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        entries = std::min<int>(entries, p->program.catalog.entryCount);
        if (isFirst) p = std::make_unique<HeadlessProgram>(format.path);
    }
    if (entries != kEntries) state.SkipWithError("the disk did not read");
}

// libdsk's own part of a first Read, in this process: opening the image with its driver and
// reading the sectors before the data area (boot sector, two FATs of 9, a root directory of 14).
void BM_Libdsk(benchmark::State& state) {
    const Format& format = formats[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(format.name + " libdsk");
    std::vector<unsigned char> sector(512);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DSK_PDRIVER driver = nullptr;
        DSK_GEOMETRY geometry{};
        if (dsk_open(&driver, format.path.c_str(), format.driver.c_str(), nullptr) != DSK_ERR_OK ||
            dsk_getgeom(driver, &geometry) != DSK_ERR_OK) {
            state.SkipWithError("libdsk cannot open the image");
            break;
        }
        for (dsk_lsect_t n = 0; n < 33; ++n) dsk_lread(driver, &geometry, sector.data(), n);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        dsk_close(&driver);
    }
}

// Keeps each run's time per Read; the raw image's, measured first and last, as their mean.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                microseconds[run.report_label].push_back(
                    run.real_accumulated_time / static_cast<double>(run.iterations) * 1e6);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double of(const std::string& name) {
        const std::vector<double>& all = microseconds[name];
        double sum = 0;
        for (double v : all) sum += v;
        return all.empty() ? 0 : sum / static_cast<double>(all.size());
    }
};

// "  351.2 us  25.1x  over 10x, under 5 ms"
void printFigure(double us, double raw) {
    const double ratio = raw > 0 ? us / raw : 0;
    std::printf("  %9.1f us %6.1fx  %-8s %-10s", us, ratio, ratio <= 10 ? "in 10x," : "over 10x,",
                us < 5000 ? "under 5 ms" : "over 5 ms");
}

}  // namespace

int main(int argc, char** argv) {
    makeImages();
    // Raw first and last, so that a drift of the machine during the run shows.
    auto* bench = benchmark::RegisterBenchmark("BM_Read", BM_Read);
    bench->Unit(benchmark::kMicrosecond)->UseManualTime();
    bench->Args({0, again});
    for (const Read read : {first, again}) {
        for (std::size_t i = 1; i < formats.size(); ++i) bench->Args({static_cast<int>(i), read});
    }
    bench->Args({0, again});
    auto* libdsk = benchmark::RegisterBenchmark("BM_Libdsk", BM_Libdsk);
    libdsk->Unit(benchmark::kMicrosecond)->UseManualTime();
    for (std::size_t i = 1; i < formats.size(); ++i) {
        if (!formats[i].driver.empty()) libdsk->Arg(static_cast<int>(i));
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double raw = reporter.of("raw");
    std::printf("\nRead of a 1.44 MB diskette (%d entries) in each format, beside the raw image's"
                " %.1f us:\n", kEntries, raw);
    std::printf("         %-40s %-40s %s\n", "first Read of the file",
                "Read again (file unchanged)", "libdsk's part of a first Read");
    for (std::size_t i = 1; i < formats.size(); ++i) {
        std::printf("  %-5s", formats[i].name.c_str());
        printFigure(reporter.of(formats[i].name + " first"), raw);
        printFigure(reporter.of(formats[i].name + " again"), raw);
        if (!formats[i].driver.empty())
            std::printf("  %9.1f us", reporter.of(formats[i].name + " libdsk"));
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
