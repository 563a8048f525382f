// What the collection catalog costs. A Read of a full 1.44 MB diskette (224 root entries) with
// the catalog on against off, taking turns in the same run, every commit durable (the database
// sits beside this program, on the build's file system, not in a memory file system); and
// --find over a catalog of 10,000 disks of 100 entries each, made here, in the program and as
// the command a user types. Usage: bench_collection [QUILLMARK] [benchmark options]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/collection_database.h"
#include "headless_program.h"
#include "shell/collection_session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr int kCatalogDisks = 10000;
constexpr int kEntriesPerDisk = 100;

struct Setup {
    fs::path dir;
    std::string image;    // 1.44 MB, a label and 223 files: 224 root entries
    std::string readDb;   // the catalog of the Read benchmarks
    std::string findDb;   // 10,000 disks of 100 entries
    std::string quillmark;
};
Setup* setup = nullptr;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string makeImage(const fs::path& dir) {
    const std::string image = (dir / "full.img").string();
    run("mkfs.fat -C -n BENCH " + image + " 1440 >/dev/null");
    const fs::path files = dir / "files";
    fs::create_directory(files);
    std::string sources;
    for (int k = 223; k >= 1; --k) {
        const std::string name = "FILE" + std::to_string(k) + ".DAT";
        std::ofstream(files / name) << std::string(static_cast<std::size_t>(k) * 7, 'q');
        sources += " " + (files / name).string();
    }
    run("MTOOLS_SKIP_CHECK=1 mcopy -i " + image + sources + " :: >/dev/null");
    return image;
}

// Names as a shelf of DOS diskettes has them: a few every disk has, the rest made up, with the
// extensions of the time.
std::string fileName(std::mt19937& random) {
    static const char* const common[] = {"README.TXT", "INSTALL.EXE", "SETUP.EXE", "READ.ME",
                                         "AUTOEXEC.BAT", "CONFIG.SYS", "LICENSE.DOC", "FILE_ID.DIZ"};
    static const char* const extensions[] = {"EXE", "COM", "TXT", "DOC", "BAT", "SYS", "DAT",
                                             "WK1", "DBF", "PCX", "BAS", "C",   "H",   "OVL"};
    if (random() % 20 == 0) return common[random() % std::size(common)];
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string name;
    for (int n = 3 + static_cast<int>(random() % 6); n > 0; --n)
        name += letters[random() % (sizeof letters - 1)];
    return name + "." + extensions[random() % std::size(extensions)];
}

// The catalog of 10,000 disks, written by a client of the benchmark's own in one transaction
// (the program would commit each disk; that is measured above, not needed here), compact as the
// program writes entry_stored: 8-08-1991, 8:08:08am and _____A as their words, the size text and
// the path (\ and the name) made.
std::string makeFindCatalog(const fs::path& dir) {
    const std::string path = (dir / "find.db").string();
    CollectionDatabase(path).schemaVersion();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* disk = nullptr;
    sqlite3_stmt* entry = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO disk (id, source, volume_label, volume_serial, contents_key, "
                       "total_bytes, free_bytes, read_date, read_at, first_read_at, read_order) "
                       "VALUES (?1, ?2, ?3, ?1, '', 1457664, 4096, '12/21/2026', ?4, ?4, ?1)",
                       -1, &disk, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO entry_stored (disk_id, position, name, size_bytes, date, "
                       "time, attributes) VALUES (?1, ?2, ?3, ?4, 5896, 16644, 32)",
                       -1, &entry, nullptr);
    std::mt19937 random(1991);
    for (int d = 1; d <= kCatalogDisks; ++d) {
        char label[16], at[32];
        std::snprintf(label, sizeof label, "DISK%05d", d);
        std::snprintf(at, sizeof at, "2026-12-21 %02d:%02d:%02d", d / 3600 % 24, d / 60 % 60, d % 60);
        const std::string source = "/shelf/disk" + std::to_string(d) + ".img";
        sqlite3_bind_int(disk, 1, d);
        sqlite3_bind_text(disk, 2, source.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(disk, 3, label, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(disk, 4, at, -1, SQLITE_TRANSIENT);
        sqlite3_step(disk);
        sqlite3_reset(disk);
        std::vector<std::string> names;
        for (int e = 0; e < kEntriesPerDisk; ++e) names.push_back(fileName(random));
        std::sort(names.begin(), names.end());
        for (int e = 0; e < kEntriesPerDisk; ++e) {
            sqlite3_bind_int(entry, 1, d);
            sqlite3_bind_int(entry, 2, e + 1);
            sqlite3_bind_text(entry, 3, names[e].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(entry, 4, static_cast<int>(random() % 60000));
            sqlite3_step(entry);
            sqlite3_reset(entry);
        }
    }
    sqlite3_finalize(disk);
    sqlite3_finalize(entry);
    // Their names into the index of names, as a client that writes entry_stored adds them.
    sqlite3_exec(db,
                 "INSERT INTO entry_name (rowid, names) SELECT disk_id * 4294967296 + position, "
                 "hex(lower(name)) || ' ' || hex(lower(long_name)) FROM entry_stored",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

struct ReadingProgram : bench::HeadlessProgram {
    std::unique_ptr<CollectionSession> collection;
    explicit ReadingProgram(bool catalog) : HeadlessProgram(setup->image) {
        if (catalog) collection = std::make_unique<CollectionSession>(setup->readDb);
    }
    void readAndRecord() {
        readAndRecall(program, collection.get());
        if (program.catalog.entryCount != 224) throw std::runtime_error("not 224 entries");
        if (!program.statusNotice.empty() && program.statusNotice.rfind("Comments of", 0) != 0)
            throw std::runtime_error(program.statusNotice);
    }
};

void BM_ReadCatalogOff(benchmark::State& state) {
    ReadingProgram p(false);
    for (auto _ : state) p.readAndRecord();
}
BENCHMARK(BM_ReadCatalogOff)->Unit(benchmark::kMillisecond);

// The same disk again: its row brought up to date, its entries replaced.
void BM_ReadCatalogOn(benchmark::State& state) {
    ReadingProgram p(true);
    for (auto _ : state) p.readAndRecord();
}
BENCHMARK(BM_ReadCatalogOn)->Unit(benchmark::kMillisecond);

// A new disk every time (another serial number in the boot sector): a row added.
void BM_ReadCatalogOnNewDisk(benchmark::State& state) {
    ReadingProgram p(true);
    const int fd = ::open(setup->image.c_str(), O_WRONLY | O_CLOEXEC);
    std::uint32_t serial = 0x51000000;
    for (auto _ : state) {
        state.PauseTiming();
        ++serial;
        if (::pwrite(fd, &serial, sizeof serial, 39) != sizeof serial) state.SkipWithError("pwrite");
        state.ResumeTiming();
        p.readAndRecord();
    }
    ::close(fd);
}
BENCHMARK(BM_ReadCatalogOnNewDisk)->Unit(benchmark::kMillisecond);

const char* const kPatterns[] = {"README.TXT", "INSTALL.*", "*.EXE", "*QZ*"};

// The search in this process, shared among the helper threads as the program shares it (second
// argument 0) and alone (1): the wall time, and the CPU time of all threads.
void BM_FindInProgram(benchmark::State& state) {
    CollectionDatabase db(setup->findDb, false);
    const bool alone = state.range(1) == 1;
    if (alone) db.shareSearches({1, 0});
    const std::string pattern = kPatterns[state.range(0)];
    std::size_t matches = 0;
    for (auto _ : state) matches = db.findEntries(pattern, "", [](const MatchView& e) { benchmark::DoNotOptimize(e.name.data()); });
    state.SetLabel(pattern + (alone ? ", alone, " : ", shared, ") + std::to_string(matches) +
                   " matches");
}
BENCHMARK(BM_FindInProgram)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kPatterns) - 1, 1), {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

enum class Output { file, pipe };

// One `quillmark --find PATTERN` as a user runs it, its listing written to a file or read from
// a pipe: the wall time from start to end (the pipe read to its end).
double findCommandMilliseconds(const std::string& pattern, Output output) {
    std::vector<std::string> args = {setup->quillmark, "--find", pattern};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string catalog = "QM4_CATALOG=" + setup->findDb;
    std::vector<char*> env{const_cast<char*>(catalog.c_str()), nullptr};
    const std::string listing = (setup->dir / "found.txt").string();
    int pipeEnds[2] = {-1, -1};
    if (output == Output::pipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::file) {
        posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (output == Output::pipe) {
        ::close(pipeEnds[1]);
        static char buffer[1 << 16];
        while (spawned == 0 && ::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        ::close(pipeEnds[0]);
    }
    if (spawned != 0) throw std::runtime_error("quillmark cannot be started");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double elapsed = millisecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) throw std::runtime_error("--find failed");
    return elapsed;
}

void printSummary() {
    // Off and on take turns, so that both see the same load; the median of each.
    ReadingProgram off(false), on(true);
    std::vector<double> offTimes, onTimes;
    for (int k = 0; k < 200; ++k) {
        auto start = std::chrono::steady_clock::now();
        off.readAndRecord();
        offTimes.push_back(millisecondsSince(start));
        start = std::chrono::steady_clock::now();
        on.readAndRecord();
        onTimes.push_back(millisecondsSince(start));
    }
    std::printf("\nRead of a 224-entry 1.44 MB diskette, median of 200 each, taking turns:\n");
    std::printf("  catalog off %.3f ms, on %.3f ms (durable commit): %.3f ms added per Read "
                "(target: under 5 ms)\n",
                median(offTimes), median(onTimes), median(onTimes) - median(offTimes));
    if (setup->quillmark.empty()) return;
    std::printf("\nquillmark --find over %d disks of %d entries each, median of 15 runs, taking "
                "turns (target: under 100 ms):\n",
                kCatalogDisks, kEntriesPerDisk);
    std::printf("  %-12s %8s  %12s  %12s\n", "pattern", "matches", "to a file", "to a pipe");
    CollectionDatabase db(setup->findDb, false);
    for (const char* pattern : kPatterns) {
        std::vector<double> toFile, toPipe;
        for (int k = 0; k < 15; ++k) {
            toFile.push_back(findCommandMilliseconds(pattern, Output::file));
            toPipe.push_back(findCommandMilliseconds(pattern, Output::pipe));
        }
        std::printf("  %-12s %8zu  %9.1f ms  %9.1f ms\n", pattern,
                    db.findEntries(pattern, "", [](const MatchView&) {}), median(toFile),
                    median(toPipe));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Setup made;
    std::error_code failed;
    const fs::path beside = fs::read_symlink("/proc/self/exe", failed).parent_path();
    std::string pattern = ((failed ? fs::current_path() : beside) / "qm-bench-XXXXXX").string();
    made.dir = ::mkdtemp(pattern.data());
    if (argc > 1 && argv[1][0] != '-') {
        made.quillmark = fs::absolute(argv[1]).string();
        --argc;
        ++argv;
    }
    made.image = makeImage(made.dir);
    made.readDb = (made.dir / "read.db").string();
    std::printf("Making a catalog of %d disks of %d entries...\n", kCatalogDisks, kEntriesPerDisk);
    made.findDb = makeFindCatalog(made.dir);
    // A catalog at rest, as a user's is: not still being written back while it is measured.
    ::sync();
    setup = &made;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    fs::remove_all(made.dir, failed);
    return 0;
}
