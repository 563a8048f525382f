// Drive A on a 2.88 MB diskette image: opening it and counting its free space, and a scan of a
// full root directory (240 entries: find first and 239 find next), each beside mdir on the same
// image in the same run. The images are made with mkfs.fat and mcopy in a temporary directory.
// Counters: bytes read from the image per operation.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drive_source.h"
#include "platform/host_directory.h"
#include "platform/linux_dos.h"

extern char** environ;

namespace {

using namespace qm;

// Runs argv with standard output and error on /dev/null; the exit code.
int run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return 127;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void mustRun(const std::vector<std::string>& argv) {
    if (run(argv) != 0) throw std::runtime_error("failed: " + argv[0]);
}

struct Images {
    Images() {
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        char pattern[] = "/tmp/qm-bench-fat-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        dir = pattern;
        empty = (dir / "empty.img").string();
        full = (dir / "full.img").string();
        mustRun({"mkfs.fat", "-C", "-r", "240", empty, "2880"});
        mustRun({"mkfs.fat", "-C", "-r", "240", full, "2880"});
        // 240 files fill the root directory of a DOS-formatted 2.88 MB diskette.
        std::vector<std::string> copy{"mcopy", "-i", full};
        for (int i = 0; i < 240; ++i) {
            const std::string name = (dir / ("FILE" + std::to_string(i) + ".TXT")).string();
            std::ofstream(name) << std::string(static_cast<std::size_t>(100 + 37 * i), 'x');
            copy.push_back(name);
        }
        copy.push_back("::");
        mustRun(copy);
    }
    ~Images() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    std::string empty;
    std::string full;
};

Images& images() {
    static Images made;
    return made;
}

void BM_OpenAndFreeSpace(benchmark::State& state) {
    LinuxDos dos(std::map<std::string, std::string>{{"QM4_A", images().full}});
    for (auto _ : state) benchmark::DoNotOptimize(dos.diskFreeSpace(1));
    auto drive = openDrive(images().full);
    benchmark::DoNotOptimize(drive->freeSpace());
    state.counters["bytes_read"] = static_cast<double>(drive->bytesRead());
}

void BM_MdirFreeSpace(benchmark::State& state) {
    for (auto _ : state) mustRun({"mdir", "-a", "-i", images().full, "::"});
}

void BM_RootScan240(benchmark::State& state) {
    LinuxDos dos(std::map<std::string, std::string>{{"QM4_A", images().full}});
    for (auto _ : state) {
        std::string buffer(43, ' ');
        int found = 0;
        for (int status = dos.findFirst("A:\\*.*", 63, buffer); status == 0;
             status = dos.findNext(buffer, 63))
            ++found;
        if (found != 240) state.SkipWithError("the root directory does not hold 240 entries");
    }
    auto drive = openDrive(images().full);
    benchmark::DoNotOptimize(drive->listDirectory({}));
    state.counters["bytes_read"] = static_cast<double>(drive->bytesRead());
}

void BM_MdirRoot240(benchmark::State& state) {
    for (auto _ : state) mustRun({"mdir", "-i", images().full, "::"});
}

void BM_MdirEmpty(benchmark::State& state) {
    for (auto _ : state) mustRun({"mdir", "-i", images().empty, "::"});
}

// 8.3 aliases of a host directory of similar long names (a camera's card dump).
void BM_AliasesOfSimilarNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("IMG_2023" + std::to_string(100000 + i) + ".jpeg");
    for (auto _ : state) benchmark::DoNotOptimize(dosNamesFor(names));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_OpenAndFreeSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MdirFreeSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RootScan240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MdirRoot240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MdirEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AliasesOfSimilarNames)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
