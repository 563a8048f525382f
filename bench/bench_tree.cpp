// The collection catalog's walk of a disk's whole tree on a 1.44 MB image of 100 files in 10
// folders (long names, sizes of 1 to 20 KB), beside the root-only Read of today: the Read's free
// space and root listing, then the tree without and with fingerprints. Counters: the bytes each
// takes from the image beside the floor (the boot sector's BPB, one FAT, the root directory and
// each folder's clusters once; with fingerprints each file's data sectors once more). As root, the
// same walks on a loop device in sectors, counted by the kernel (the device's sysfs stat).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drive_source.h"
#include "platform/fat_image.h"

namespace {

using namespace qm;

std::string output(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("failed: " + command);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

struct Disk {
    std::filesystem::path dir;
    std::string image;
    std::uint64_t folderSectors = 0;  // the folders' clusters
    std::uint64_t dataSectors = 0;    // what fingerprints add
    // The 1.44 MB format: the BPB the reader takes of the boot sector, one FAT of 2849 entries
    // (12 bits each) in 9 sectors, a root directory of 224 entries in 14.
    static constexpr std::uint64_t kRootOnlyBytes = 64 + 4274 + 224 * 32;
    static constexpr std::uint64_t kRootOnlySectors = 1 + 9 + 14;
    std::uint64_t floorBytes(bool checksums) const {
        return kRootOnlyBytes + (folderSectors + (checksums ? dataSectors : 0)) * 512;
    }
    std::uint64_t floorSectors(bool checksums) const {
        return kRootOnlySectors + folderSectors + (checksums ? dataSectors : 0);
    }
};

// A folder's clusters as mshowfat lists them ("::/DIR <5-6> <9>").
std::uint64_t clusterCount(const std::string& image, const std::string& folder) {
    std::istringstream runs(output("mshowfat -i " + image + " '::" + folder + "'"));
    std::uint64_t count = 0;
    std::string run;
    while (runs >> run) {
        unsigned first = 0, last = 0;
        if (std::sscanf(run.c_str(), "<%u-%u>", &first, &last) == 2)
            count += last - first + 1;
        else if (std::sscanf(run.c_str(), "<%u>", &first) == 1)
            ++count;
    }
    return count;
}

Disk makeDisk() {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    Disk disk;
    char pattern[] = "/tmp/qm-bench-tree-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    disk.dir = pattern;
    disk.image = (disk.dir / "tree.img").string();
    output("mkfs.fat -C -n TREE " + disk.image + " 1440");
    for (int f = 0; f < 10; ++f) {
        const std::string folder = "Folder number " + std::to_string(f);
        output("mmd -i " + disk.image + " '::" + folder + "'");
        std::string copy = "mcopy -i " + disk.image;
        for (int i = 0; i < 10; ++i) {
            const std::size_t size = 1000 + static_cast<std::size_t>((f * 10 + i) * 191 % 19000);
            const std::filesystem::path file = disk.dir / ("document " + std::to_string(i) + ".txt");
            std::ofstream(file) << std::string(size, static_cast<char>('a' + i));
            copy += " '" + file.string() + "'";
            disk.dataSectors += (size + 511) / 512;
        }
        output(copy + " '::" + folder + "/'");
        disk.folderSectors += clusterCount(disk.image, folder);  // a sector to a cluster
    }
    return disk;
}

Disk& disk() {
    static struct Made {
        Disk disk = makeDisk();
        ~Made() {
            std::error_code ignored;
            std::filesystem::remove_all(disk.dir, ignored);
        }
    } made;
    return made.disk;
}

void countBytes(benchmark::State& state, const Drive& drive, std::uint64_t floor) {
    state.counters["bytes_read"] = static_cast<double>(drive.bytesRead());
    state.counters["floor_bytes"] = static_cast<double>(floor);
}

// What a Read takes today: free space and the root listing.
void BM_RootOnlyRead(benchmark::State& state) {
    std::unique_ptr<Drive> last;
    for (auto _ : state) {
        last = openDrive(disk().image);
        benchmark::DoNotOptimize(last->freeSpace());
        benchmark::DoNotOptimize(last->listDirectory({}));
    }
    countBytes(state, *last, Disk::kRootOnlyBytes);
}

void BM_ReadWithTree(benchmark::State& state) {
    const bool checksums = state.range(0) != 0;
    std::unique_ptr<Drive> last;
    for (auto _ : state) {
        last = openDrive(disk().image);
        benchmark::DoNotOptimize(last->freeSpace());
        benchmark::DoNotOptimize(last->listDirectory({}));
        const DiskTree tree = last->readTree({checksums});
        if (tree.entries.size() != 110) state.SkipWithError("the tree does not hold 110 entries");
    }
    countBytes(state, *last, disk().floorBytes(checksums));
}

std::uint64_t deviceSectorsRead(const std::string& device) {
    std::ifstream stat("/sys/block/" + std::filesystem::path(device).filename().string() + "/stat");
    std::uint64_t reads = 0, merged = 0, sectors = 0;
    stat >> reads >> merged >> sectors;
    return sectors;
}

// One Read with the tree on a loop device holding the image, as the kernel counts its sectors.
void BM_DeviceReadWithTree(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("a loop device needs root");
        return;
    }
    const bool checksums = state.range(0) != 0;
    // One user of loop devices at a time, as the tests and scripts/bench-device-reads.sh: a
    // device another run detaches could be taken here, and its reads would count there.
    const int lock = ::open("/tmp/quillmark-loop-device.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        state.SkipWithError("the loop device lock cannot be taken");
        if (lock >= 0) ::close(lock);
        return;
    }
    std::string device;
    try {
        device = output("losetup -f --show " + disk().image);
        device.erase(device.find_last_not_of('\n') + 1);
    } catch (const std::exception&) {
        state.SkipWithError("no loop device can be made here");
        ::close(lock);
        return;
    }
    std::uint64_t sectors = 0;
    for (auto _ : state) {
        std::system(("blockdev --flushbufs " + device).c_str());
        const std::uint64_t before = deviceSectorsRead(device);
        std::unique_ptr<Drive> drive = openDrive(device);
        benchmark::DoNotOptimize(drive->freeSpace());
        benchmark::DoNotOptimize(drive->listDirectory({}));
        benchmark::DoNotOptimize(drive->readTree({checksums}));
        sectors = deviceSectorsRead(device) - before;
    }
    std::system(("losetup -d " + device).c_str());
    ::close(lock);
    state.counters["device_sectors"] = static_cast<double>(sectors);
    state.counters["floor_sectors"] = static_cast<double>(disk().floorSectors(checksums));
}

BENCHMARK(BM_RootOnlyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWithTree)->ArgName("checksums")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceReadWithTree)->ArgName("checksums")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
