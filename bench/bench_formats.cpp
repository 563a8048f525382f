// The Read command on one 1.44 MB diskette (a label, hidden and read-only files, a subdirectory)
// as a raw image and as each archival format, all measured in this run. libdsk's formats are
// decoded afresh at every Read, in a process of their own, as the program does. Prints each
// format's time beside the raw image's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/read_disk.h"
#include "platform/headless_devices.h"
#include "platform/linux_dos.h"
#include "program.h"

namespace {

using namespace qm;

struct Format {
    std::string name;  // as dsktrans calls it, or "raw" and "gz"
    std::string path;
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
    formats.push_back({"raw", raw});
    for (const std::string type : {"imd", "tele", "qm", "edsk", "cfi"}) {
        const std::string image = (dir / ("disk." + type)).string();
        run("dsktrans -otype " + type + " " + raw + " " + image + " >/dev/null 2>&1");
        formats.push_back({type, image});
    }
    run("gzip -k " + raw);
    formats.push_back({"gz", raw + ".gz"});
}

struct HeadlessProgram {
    NullDisplay display;
    FakeClock clock;
    ScriptedKeys keys{&clock};
    RecordingSpeaker speaker;
    Console console{display, keys, clock, speaker};
    LinuxDos dos;
    Program program{console, dos};

    explicit HeadlessProgram(const std::string& image)
        : dos(std::map<std::string, std::string>{{"QM4_A", image}, {"QM4", "/tmp"}}) {
        program.trap.armed = true;
        program.settings.drive = "A";
        program.settings.scanPath = "A:\\*.*";
        program.settings.promptForVolume = "N";
    }
};

void BM_ReadFormat(benchmark::State& state) {
    const Format& format = formats[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(format.name);
    HeadlessProgram p(format.path);
    for (auto _ : state) {
        readDisk(p.program.console, p.program.dos, p.program.settings, p.program.catalog, p.program.trap);
        benchmark::DoNotOptimize(p.program.catalog.entryCount);
    }
    if (p.program.catalog.entryCount != kEntries) state.SkipWithError("the disk did not read");
}

// Keeps each format's time per Read; the raw image's, measured first and last, as their mean.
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

}  // namespace

int main(int argc, char** argv) {
    makeImages();
    // Raw first and last, so that a drift of the machine during the run shows.
    auto* bench = benchmark::RegisterBenchmark("BM_ReadFormat", BM_ReadFormat);
    bench->Unit(benchmark::kMicrosecond);
    for (std::size_t i = 0; i < formats.size(); ++i) bench->Arg(static_cast<int>(i));
    bench->Arg(0);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double raw = reporter.of("raw");
    std::printf("\nRead of a 1.44 MB diskette (%d entries), each format beside the raw image:\n",
                kEntries);
    for (const Format& f : formats) {
        const double us = reporter.of(f.name);
        std::printf("  %-5s %9.1f us  %7.1fx raw  %s\n", f.name.c_str(), us, raw > 0 ? us / raw : 0,
                    us < 5000 ? "under 5 ms" : "over 5 ms");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
