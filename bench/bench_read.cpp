// The Read command on a full 2.88 MB diskette image (240 root entries), timed inside the program,
// beside the work `mdir -a` does on the same image: its time minus its time on an empty image of
// the same format, both measured in this run. Prints the ratio and the bytes one Read takes from
// the image.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless_program.h"
#include "services/directory_scan.h"
#include "services/dos_services.h"

extern char** environ;

namespace {

using namespace qm;
using bench::HeadlessProgram;

struct Images {
    std::filesystem::path dir;
    std::string full;
    std::string empty;
};

Images* images = nullptr;
constexpr int kMdirPairs = 1500;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Both images in the 2.88 MB format (2 sectors a cluster, 240 root entries); the full one holds
// a label and 239 files, so that its root directory has no free slot.
Images makeImages() {
    Images made;
    char pattern[] = "/tmp/qm-bench-XXXXXX";
    made.dir = ::mkdtemp(pattern);
    made.full = (made.dir / "full.img").string();
    made.empty = (made.dir / "empty.img").string();
    run("mkfs.fat -C " + made.full + " 2880 -r 240 -n BENCH >/dev/null");
    run("mkfs.fat -C " + made.empty + " 2880 -r 240 -n BENCH >/dev/null");
    const std::filesystem::path files = made.dir / "files";
    std::filesystem::create_directory(files);
    std::string sources;
    for (int k = 239; k >= 1; --k) {  // written in reverse so that the sort has work to do
        const std::string name = "FILE" + std::to_string(k) + ".DAT";
        std::ofstream(files / name) << std::string(static_cast<std::size_t>(k) * 37, 'q');
        sources += " " + (files / name).string();
    }
    run("mcopy -i " + made.full + sources + " :: >/dev/null");
    return made;
}

void BM_ReadDisk(benchmark::State& state) {
    HeadlessProgram p(images->full);
    for (auto _ : state) {
        p.read();
        benchmark::DoNotOptimize(p.program.catalog.entryCount);
    }
    if (p.program.catalog.entryCount != 240) state.SkipWithError("the image did not read as 240");
}
BENCHMARK(BM_ReadDisk)->Unit(benchmark::kMicrosecond);

// The scan, the formatting and the sort alone, without the probe and the free-space count.
void BM_ScanFormatSort(benchmark::State& state) {
    HeadlessProgram p(images->full);
    DiskCatalog& catalog = p.program.catalog;
    for (auto _ : state) {
        catalog.clearRows();
        catalog.entryCount = static_cast<std::int16_t>(scanIntoCatalog(p.dos, "A:\\*.*", catalog));
        for (int i = 1; i <= catalog.entryCount; ++i) formatCatalogEntry(catalog, i);
        sortCatalog(catalog);
        benchmark::DoNotOptimize(catalog.entries[1].name.data());
    }
}
BENCHMARK(BM_ScanFormatSort)->Unit(benchmark::kMicrosecond);

// One run of `mdir -a -i image ::` with its output discarded; its wall time in microseconds.
double mdirMicroseconds(const std::string& image) {
    std::vector<std::string> args = {"mdir", "-a", "-i", image, "::"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "mdir", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("mdir cannot be started");
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mdir failed");
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Process start-up is most of an mdir run and drifts with the machine's load, so the full and
// the empty image take turns and each gets the median of its runs.
// A Read is timed between them, so that all three see the same load.
struct PairedTimes {
    double full = 0;
    double empty = 0;
    double read = 0;
};

PairedTimes measurePaired(int pairs) {
    HeadlessProgram p(images->full);
    std::vector<double> full, empty, read;
    for (int k = 0; k < pairs; ++k) {
        full.push_back(mdirMicroseconds(images->full));
        const auto start = std::chrono::steady_clock::now();
        p.read();
        read.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        empty.push_back(mdirMicroseconds(images->empty));
    }
    return {median(full), median(empty), median(read)};
}

// Keeps each benchmark's real time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                microseconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations) * 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Bytes this process has read through read and pread so far.
long long bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Images made = makeImages();
    images = &made;

    {
        HeadlessProgram p(made.full);
        const long long before = bytesReadSoFar();
        const long long baseline = bytesReadSoFar() - before;  // what reading /proc itself costs
        const long long start = bytesReadSoFar();
        p.read();
        const long long used = bytesReadSoFar() - start - baseline;
        std::printf("One Read of the full image: %d entries, %lld bytes read from the image\n",
                    p.program.catalog.entryCount, used);
        // The probe, the free-space count and the scan share one opening of the image: the
        // boot sector's fields, the first FAT and the root directory are read once each. No data
        // cluster and no second FAT copy is read.
        std::printf("  areas: boot sector fields 64, first FAT 4298 (2863 clusters),"
                    " root directory 7680 = 12042\n");
    }

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.microseconds;
    if (t.count("BM_ReadDisk")) {
        const PairedTimes paired = measurePaired(kMdirPairs);
        const double mdirWork = paired.full - paired.empty;
        std::printf("\nMedians of %d rounds of mdir (full image), Read, mdir (empty image):\n",
                    kMdirPairs);
        std::printf("Read (in the program)        %10.1f us  (benchmark above: %.1f us)\n",
                    paired.read, t["BM_ReadDisk"]);
        std::printf("mdir -a, full image          %10.1f us\n", paired.full);
        std::printf("mdir -a, empty image         %10.1f us\n", paired.empty);
        std::printf("mdir's work (full - empty)   %10.1f us\n", mdirWork);
        std::printf("Read / mdir's work           %10.3f  (must be under 0.5)\n",
                    paired.read / mdirWork);
    }
    std::filesystem::remove_all(made.dir);
    return 0;
}
