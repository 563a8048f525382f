#include "platform/archival_image.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
// libdsk.h uses size_t without including its header.
#include <libdeflate.h>
#include <libdsk.h>

#include "base/unique_fd.h"
#include "platform/archival_sectors.h"
#include "platform/decoder_confinement.h"
#include "platform/dos.h"
#include "platform/shell_command.h"

namespace qm {

namespace {

const auto& kFormats = kArchivalFormats;

// A decoder that has not finished by then is stuck on the file.
constexpr int kDecodeTimeout_ms = 10000;

void ignoreReport(const char*) {}
void ignoreReportEnd() {}

struct DriverCloser {
    void operator()(dsk_driver* driver) const {
        DSK_PDRIVER d = driver;
        dsk_close(&d);
    }
};
using DriverHandle = std::unique_ptr<dsk_driver, DriverCloser>;

bool plausible(const DSK_GEOMETRY& g) {
    const std::size_t s = g.dg_secsize;
    if (s < kMinSectorBytes || s > kMaxSectorBytes || (s & (s - 1)) != 0) return false;
    if (g.dg_cylinders == 0 || g.dg_heads == 0 || g.dg_heads > 2 || g.dg_sectors == 0) return false;
    return std::uint64_t{g.dg_cylinders} * g.dg_heads * g.dg_sectors * s <= kMaxImageBytes;
}

struct MediaFormat {
    std::uint8_t media;
    dsk_format_t format;
};

// Diskettes of the first DOS versions have no BPB, so libdsk cannot tell their geometry from
// the boot sector; the media byte that starts the FAT (sector 2 of track 0) names it.
constexpr std::array<MediaFormat, 4> kMediaFormats{{
    {0xFE, FMT_160K},
    {0xFC, FMT_180K},
    {0xFF, FMT_320K},
    {0xFD, FMT_360K},
}};

bool geometryOf(dsk_driver* driver, DSK_GEOMETRY& geometry) {
    if (dsk_getgeom(driver, &geometry) == DSK_ERR_OK) return plausible(geometry);
    DSK_GEOMETRY first{};
    if (dg_stdformat(&first, FMT_360K, nullptr, nullptr) != DSK_ERR_OK) return false;
    std::vector<std::uint8_t> fatStart(first.dg_secsize);
    if (dsk_lread(driver, &first, fatStart.data(), 1) != DSK_ERR_OK) return false;
    if (fatStart[1] != 0xFF || fatStart[2] != 0xFF) return false;
    for (const MediaFormat& m : kMediaFormats) {
        if (m.media == fatStart[0])
            return dg_stdformat(&geometry, m.format, nullptr, nullptr) == DSK_ERR_OK &&
                   plausible(geometry);
    }
    return false;
}

// The first bytes of the file, to tell a damaged image from a file of another kind.
std::string headOf(const std::string& path) {
    std::string head(32, '\0');
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    const ssize_t n = ::read(fd.get(), head.data(), head.size());
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

// The decoding proper, confined: the geometry, the sectors before the data area, the report
// that they are in, then the rest.
void decodeImage(dsk_driver* driver, std::uint8_t* shared, int report) {
    auto* result = reinterpret_cast<DecodeResult*>(shared);
    DSK_GEOMETRY geometry{};
    if (!geometryOf(driver, geometry)) {
        result->outcome = Decoded::noFat;
        return;
    }
    const std::size_t sectorBytes = geometry.dg_secsize;
    const std::size_t sectors =
        std::size_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
    result->sectorBytes = static_cast<std::uint32_t>(sectorBytes);
    result->imageBytes = std::uint64_t{sectors} * sectorBytes;
    std::uint8_t* const image = shared + kSectorsAt;
    std::size_t decoded = 0;
    auto decodeUpTo = [&](std::size_t end) {
        for (; decoded < end; ++decoded) {
            shared[kFlagsAt + decoded] = dsk_lread(driver, &geometry, image + decoded * sectorBytes,
                                                   static_cast<dsk_lsect_t>(decoded)) == DSK_ERR_OK;
        }
    };
    decodeUpTo(std::min(sectors, (kGeometryBytes + sectorBytes - 1) / sectorBytes));
    result->sectorsFirst =
        sectorsBeforeData(image, result->imageBytes, decoded * sectorBytes, sectorBytes, sectors);
    decodeUpTo(result->sectorsFirst);
    result->outcome = Decoded::image;
    // The rest is background work. The kernel tends to wake the program on this processor,
    // where it would wait until this process is done: step aside for it.
    ::setpriority(PRIO_PROCESS, 0, 19);
    const char ready = 'r';
    (void)!::write(report, &ready, 1);
    sched_yield();
    decodeUpTo(sectors);
}

// What the decoding process is given: the image (by name, or by a descriptor, the memory file of a
// decompressed image, which it reopens through /proc), the shared memory, its end of the report
// pipe and its temporary folder.
struct DecodingStart {
    std::string path;
    int imageFd = -1;
    std::uint8_t* shared = nullptr;
    int report = -1;
    std::string scratch;
};

// libdsk writes some complaints to standard error, which is the program's screen, and nothing of
// the terminal is for the decoding process.
void leaveTheTerminal() {
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null) return;
    ::dup2(null.get(), STDIN_FILENO);
    ::dup2(null.get(), STDOUT_FILENO);
    ::dup2(null.get(), STDERR_FILENO);
    if (null.get() <= STDERR_FILENO) null.release();  // one of the three now
}

void reportUnconfined(DecodeResult* result, const std::string& why) {
    result->outcome = Decoded::unconfined;
    why.copy(result->why, sizeof result->why - 1);
}

// The first regular file in folder, "" when there is none.
std::string fileIn(const std::string& folder) {
    std::string found;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_type == DT_REG) {
                found = folder + "/" + entry->d_name;
                break;
            }
        }
        ::closedir(listing);
    }
    return found;
}

// Without Landlock, a file that libdsk decompresses into a temporary file is decompressed first,
// alone: libdsk's raw driver takes the result as it is, so that no format reader parses anything
// before the tighter filter of opening is in place. The decompressed file, in the process's
// folder (never closed here: libdsk would remove it); path itself when libdsk found nothing to
// decompress; "" when the file is damaged, with the reason in result.
std::string decompressAlone(const std::string& path, const std::string& scratch,
                            DecodeResult* result) {
    DSK_PDRIVER raw = nullptr;
    const dsk_err_t err = dsk_open(&raw, path.c_str(), "raw", nullptr);
    if (err != DSK_ERR_OK) {
        result->outcome = Decoded::damaged;
        result->error = err;
        return {};
    }
    const std::string decompressed = fileIn(scratch);
    return decompressed.empty() ? path : decompressed;
}

// libdsk's drivers tried in turn on the file, confined for opening; once one has opened it, the
// process is confined for decoding and decodes it.
void openAndDecode(const std::string& path, const DecoderReach& reach, std::uint8_t* shared,
                   int report) {
    auto* result = reinterpret_cast<DecodeResult*>(shared);
    const std::string head = headOf(path);
    for (std::size_t f = 0; f < kFormats.size(); ++f) {
        result->format = static_cast<std::int32_t>(f);
        DSK_PDRIVER opened = nullptr;
        const dsk_err_t err = dsk_open(&opened, path.c_str(), kFormats[f].driver, nullptr);
        DriverHandle driver(opened);
        // Not this format (a system error is a file this driver could not take), unless the file
        // carries the format's signature: then it is a damaged image of it.
        if (err == DSK_ERR_NOTME || err == DSK_ERR_NODRVR || err == DSK_ERR_SYSERR) {
            if (!carriesSignature(head, kFormats[f])) continue;
            result->outcome = Decoded::damaged;
            return;
        }
        if (err != DSK_ERR_OK) {
            result->outcome = Decoded::damaged;
            result->error = err;
            return;
        }
        // libdsk has read what it needs of the file; from here on it only decodes. It is never
        // closed here: the process ends, and the program removes libdsk's temporary files.
        DSK_PDRIVER kept = driver.release();
        std::string why;
        if (!filterSystemCalls(DecoderStage::decoding, reach, why)) {
            reportUnconfined(result, why);
            return;
        }
        decodeImage(kept, shared, report);
        return;
    }
}

// Runs in the decoding process: libdsk on the file, every sector copied out. Once the sectors
// before the data area are in, it says so on report, so that a Read goes on with them. libdsk
// parses the whole file as it opens it, so the process is confined before that.
void decode(const DecodingStart& start) {
    leaveTheTerminal();
    dsk_reportfunc_set(ignoreReport, ignoreReportEnd);
    auto* result = reinterpret_cast<DecodeResult*>(start.shared);
    const int image = start.imageFd >= 0
                          ? start.imageFd
                          : ::open(start.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (image < 0) return;
    const std::array<int, 3> writable{STDOUT_FILENO, STDERR_FILENO, start.report};
    const DecoderReach reach{image, start.scratch, writable, descriptorsEnd()};
    const bool restricted = restrictFileSystem(reach);
    std::string path = start.path;
    std::string why;
    if (!restricted && decompressedByLibdsk(headOf(path))) {
        if (!filterSystemCalls(DecoderStage::decompressing, reach, why)) {
            reportUnconfined(result, why);
            return;
        }
        path = decompressAlone(path, start.scratch, result);
        if (path.empty()) return;
    }
    if (!filterSystemCalls(DecoderStage::opening, reach, why, restricted)) {
        reportUnconfined(result, why);
        return;
    }
    openAndDecode(path, reach, start.shared, start.report);
}

// A folder of the decoding process's own for libdsk's temporary files (it decompresses some
// formats into one, which stays: the process ends without closing libdsk's driver), removed with
// its content once the process has ended. Confined, the process may make files there alone.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/quillmark-decode-XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // "" when none could be made.
    const std::string& path() const { return path_; }

    void remove() {
        if (path_.empty()) return;
        if (DIR* folder = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
            ::closedir(folder);
        }
        ::rmdir(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// The decoding process as the program sees it: the pipe on which it reports that the first
// sectors are in and that ends with it, and the time it is given. Once its first sectors are in,
// a thread of its own waits for its end and reaps it at once, so that a process done decoding
// never stays a zombie while the program waits for a key.
class DecodingProcess {
public:
    enum class Heard { ready, ended, tooSlow };

    DecodingProcess(pid_t pid, UniqueFd report, std::unique_ptr<ScratchFolder> scratch)
        : pid_(pid),
          report_(std::move(report)),
          deadline_(std::chrono::steady_clock::now() + kDecodeTimeout),
          scratch_(std::move(scratch)) {}
    ~DecodingProcess() {
        if (watcher_.joinable()) {
            const char stop = 's';
            (void)!::write(stop_.writeEnd.get(), &stop, 1);
            watcher_.join();
        } else {
            if (pid_ > 0) ::kill(pid_, SIGKILL);
            reap();
        }
    }
    DecodingProcess(const DecodingProcess&) = delete;
    DecodingProcess& operator=(const DecodingProcess&) = delete;

    // Waits until the first sectors are in or the process has ended, within its time.
    Heard awaitReady() {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            std::array<pollfd, 2> ends{
                {{report_.get(), POLLIN, 0}, {stop_.readEnd.get(), POLLIN, 0}}};
            const int ready = ::poll(ends.data(), stop_.readEnd ? 2 : 1,
                                     static_cast<int>(std::max<long>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || ends[1].revents != 0) return Heard::tooSlow;
            char byte = 0;
            const ssize_t n = ::read(report_.get(), &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            return n == 1 ? Heard::ready : Heard::ended;
        }
    }

    // Once the first sectors are in: the rest is waited for and the process reaped meanwhile,
    // in a thread that alone touches the process from then on. Without a thread, awaitEnd does
    // it when the program asks for the rest.
    void watchInBackground() {
        stop_ = makePipe(O_CLOEXEC);
        if (!stop_.readEnd) return;
        try {
            watcher_ = std::thread([this] { finish(); });
        } catch (const std::system_error&) {}
    }

    // Waits for the end of the process (stopping it when its time is up); true when it finished
    // its work rather than crashed or was stopped.
    bool awaitEnd() {
        if (watcher_.joinable())
            watcher_.join();
        else
            finish();
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    static constexpr auto kDecodeTimeout = std::chrono::milliseconds(kDecodeTimeout_ms);

    // The process is killed only while it is still unreaped: its id cannot be another's then.
    void finish() {
        if (pid_ <= 0) return;
        Heard heard = Heard::ready;
        while (heard == Heard::ready) heard = awaitReady();
        if (heard == Heard::tooSlow) ::kill(pid_, SIGKILL);
        reap();
    }

    void reap() {
        report_.reset();
        if (pid_ <= 0) return;
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        scratch_->remove();
    }

    pid_t pid_;
    UniqueFd report_;
    std::chrono::steady_clock::time_point deadline_;
    int status_ = 0;
    std::unique_ptr<ScratchFolder> scratch_;
    Pipe stop_;  // a byte on it stops the process
    std::thread watcher_;
};

struct Unmap {
    void operator()(std::uint8_t* at) const { ::munmap(at, kSharedBytes); }
};
using SharedMemory = std::unique_ptr<std::uint8_t, Unmap>;

// The decoded sectors, read where the decoding process leaves them, as its result (taken once)
// describes them. Those of the data area may still be coming: a read of one waits for the
// process to end.
class DecodedSectors : public ByteSource {
public:
    DecodedSectors(SharedMemory shared, const DecodeResult& result,
                   std::unique_ptr<DecodingProcess> process)
        : shared_(std::move(shared)),
          process_(std::move(process)),
          sectors_(shared_.get(), result,
                   process_ ? std::function<void()>([this] { process_->awaitEnd(); })
                            : std::function<void()>()) {}

    std::uint64_t size() const override { return sectors_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        return sectors_.read(offset, buffer);
    }

private:
    SharedMemory shared_;
    std::unique_ptr<DecodingProcess> process_;
    HandedOverSectors sectors_;
};

// libdsk has crashed on damaged images (a CopyQM file cut short), so it decodes in a process of
// its own, confined, with a time limit; the program only reads the sectors it leaves.
// The decoding process: it decodes the image into shared and reports on its end of the pipe.
// The program's handlers (the terminal's restoring among them) must never run in it: no signal
// is taken between the fork and their reset there. Returns the child's id, or -1.
pid_t startDecoding(const DecodingStart& start) {
    const pid_t parent = ::getpid();
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        restoreDefaultSignals();
        // It never outlives the program, and a crash on a damaged file leaves no core behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        limitDecoderResources(kDecodeTimeout_ms / 1000);
        const std::array<int, 2> kept{start.report, start.imageFd};
        const std::vector<int> moved = keepOnlyDescriptors(kept);
        DecodingStart here = start;
        here.report = moved[0];
        here.imageFd = moved[1];
        if (here.imageFd >= 0) here.path = "/proc/self/fd/" + std::to_string(here.imageFd);
        if (!start.scratch.empty()) ::setenv("TMPDIR", start.scratch.c_str(), 1);
        decode(here);
        ::_exit(0);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return child;
}

// "an ImageDisk", "a gzip-compressed Teledisk", "an archival" for a format not told yet.
std::string formatNameOf(const DecodeResult& result, bool compressed) {
    if (result.format < 0 || result.format >= static_cast<std::int32_t>(kFormats.size()))
        return "an archival";
    const LibdskFormat& format = kFormats[static_cast<std::size_t>(result.format)];
    return compressed ? std::string("a gzip-compressed ") + format.name
                      : std::string(format.article) + " " + format.name;
}

// A decoding that has ended: nothing for a format libdsk does not know, the reason thrown for a
// damaged image or one without a FAT file system.
void refuseEndedDecoding(const DecodeResult& result, const std::string& name) {
    switch (result.outcome) {
    case Decoded::unknownFormat:
    case Decoded::image: return;
    case Decoded::damaged: {
        const bool known = result.error < DSK_ERR_OK && result.error >= DSK_ERR_UNKNOWN;
        std::string why = known ? dsk_strerror(result.error) : "";
        if (!why.empty() && why.back() == '.') why.pop_back();
        throw DosError(dos_error::diskNotReady, 0,
                       name + " image that is damaged" + (why.empty() ? "" : " (" + why + ")"));
    }
    case Decoded::noFat:
        throw DosError(dos_error::diskNotReady, 0, name + " image that holds no FAT file system");
    case Decoded::unconfined:
        throw DosError(dos_error::diskNotReady, 0,
                       std::string("an image that is not decoded unconfined (") + result.why + ")");
    }
}

// The result as the decoding process left it, taken once: it may go on writing there.
DecodeResult resultIn(const std::uint8_t* shared) {
    DecodeResult result;
    std::memcpy(&result, shared, sizeof result);
    result.why[sizeof result.why - 1] = '\0';
    return result;
}

std::optional<ArchivalImage> openWithLibdsk(const std::string& path, int imageFd, bool compressed) {
    void* mapped =
        ::mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw DosError(dos_error::diskNotReady, 0, "no memory to decode the image");
    SharedMemory shared(static_cast<std::uint8_t*>(mapped));
    new (shared.get()) DecodeResult();
    Pipe report = makePipe(O_CLOEXEC);
    if (!report.readEnd)
        throw DosError(dos_error::diskNotReady, 0, "the image cannot be decoded now");
    auto scratch = std::make_unique<ScratchFolder>();
    const pid_t child =
        startDecoding({path, imageFd, shared.get(), report.writeEnd.get(), scratch->path()});
    report.writeEnd.reset();
    if (child < 0) throw DosError(dos_error::diskNotReady, 0, "the image cannot be decoded now");
    auto process =
        std::make_unique<DecodingProcess>(child, std::move(report.readEnd), std::move(scratch));
    const DecodingProcess::Heard heard = process->awaitReady();

    DecodeResult result = resultIn(shared.get());
    const std::string name = formatNameOf(result, compressed);
    const auto damaged = [&] {
        return DosError(dos_error::diskNotReady, 0, name + " image too damaged to decode");
    };
    if (heard == DecodingProcess::Heard::ready) {
        if (result.outcome != Decoded::image || !plausibleImage(result)) throw damaged();
        process->watchInBackground();
        return ArchivalImage{
            std::make_shared<DecodedSectors>(std::move(shared), result, std::move(process)), name};
    }
    if (heard == DecodingProcess::Heard::tooSlow)
        throw DosError(dos_error::diskNotReady, 0, "an image that takes too long to decode");
    if (!process->awaitEnd()) throw damaged();
    result = resultIn(shared.get());
    refuseEndedDecoding(result, name);
    if (result.outcome == Decoded::unknownFormat) return std::nullopt;
    // Reported without saying that its first sectors were in (the pipe failed): it has ended.
    if (!plausibleImage(result)) throw damaged();
    return ArchivalImage{std::make_shared<DecodedSectors>(std::move(shared), result, nullptr),
                         name};
}

}  // namespace

std::optional<ArchivalImage> openArchivalImage(const std::string& path) {
    return openWithLibdsk(path, -1, false);
}

std::optional<ArchivalImage> openArchivalImage(std::span<const std::uint8_t> bytes) {
    // libdsk opens images by name: the bytes go to an anonymous file that the decoding process
    // reopens through /proc, and that disappears with the last descriptor.
    const UniqueFd fd(memfd_create("quillmark-image", MFD_CLOEXEC));
    if (!fd) return std::nullopt;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return openWithLibdsk({}, fd.get(), true);
}

bool isGzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed, std::size_t maxBytes) {
    if (!isGzip(compressed))
        throw DosError(dos_error::diskNotReady, 0, "a damaged gzip-compressed image");
    // The last member's trailer holds its size (modulo 4 GiB): usually the whole content's.
    // Without it, a guess from the compressed size; the room doubles as the content needs it.
    std::size_t capacity = std::clamp<std::size_t>(compressed.size() * 4, 64u << 10, 4u << 20);
    if (compressed.size() >= 18) {
        const std::uint8_t* trailer = compressed.data() + compressed.size() - 4;
        const std::size_t stated =
            trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::size_t{trailer[3]} << 24;
        if (stated <= maxBytes) capacity = std::max<std::size_t>(stated, 64u << 10);
    }
    capacity = std::min(capacity, maxBytes);
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!inflater) throw DosError(dos_error::diskNotReady, 0, "no memory to decompress the image");
    std::vector<std::uint8_t> content(capacity);
    std::size_t in = 0;
    std::size_t out = 0;
    // Member after member, as gzip writes concatenated files; what follows the last is ignored.
    while (in == 0 || (compressed.size() - in >= 2 && isGzip(compressed.subspan(in)))) {
        std::size_t taken = 0;
        std::size_t given = 0;
        const libdeflate_result result = libdeflate_gzip_decompress_ex(
            inflater.get(), compressed.data() + in, compressed.size() - in, content.data() + out,
            content.size() - out, &taken, &given);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (content.size() == maxBytes)
                throw DosError(dos_error::diskNotReady, 0,
                               "a gzip-compressed file too large for a diskette image");
            content.resize(std::min(maxBytes, content.size() * 2));
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS)
            throw DosError(dos_error::diskNotReady, 0, "a damaged gzip-compressed image");
        in += taken;
        out += given;
    }
    content.resize(out);
    return content;
}

std::vector<std::uint8_t> gunzipFile(const std::string& path, std::size_t maxBytes) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        throw DosError(dos_error::diskNotReady, 0, "the compressed image cannot be opened");
    // Compressed, a diskette image is smaller than decompressed.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        throw DosError(dos_error::diskNotReady, 0,
                       "a gzip-compressed file too large for a diskette image");
    }
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < compressed.size()) {
        const ssize_t n = ::read(fd.get(), compressed.data() + done, compressed.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    compressed.resize(done);
    return gunzip(compressed, maxBytes);
}

}  // namespace qm
