/*
 * Opens the output folder and its two subfolders once and does all later work relative to those
 * descriptors, so a path renamed or swapped afterwards does not redirect it. The constructor
 * settles the link checks before any file is written, and the const methods then share its three
 * descriptors. Writes go through replaceFile, which leaves its reason in errno for the callers to
 * put into a PageFolderError. The name predicates decide what belongs to the page: both the
 * constructor's listings and removeLeftovers consult them, so a temporary's name must keep
 * matching its predicate or a stopped run's file stays behind.
 */
#include "collection/page_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace qm {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The last chunk of every PNG file: a length of 0, IEND, and its CRC.
constexpr std::string_view kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
// How the renderer starts and ends every SVG picture.
constexpr std::string_view kSvgStart("<svg ");
// The line feed counts: a file that ends right after the closing tag is taken as cut short.
constexpr std::string_view kSvgEnd("</svg>\n");
constexpr const char* kPage = "index.html";

std::string reason() { return std::strerror(errno); }

// An entry that is missing or cannot be examined counts as no link, so a first run without
// index.html passes.
bool isLink(int folder, const char* name) {
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Calls action with the name of every entry of the folder.
void forEachEntry(int folder, const std::function<void(const char*)>& action) {
    // closedir closes the descriptor it works on, so the listing gets a duplicate and the caller's
    // stays open. A duplicate shares its read position with the original, hence the rewind:
    // without it, a second listing of the same folder would start where the first ended. A folder
    // that cannot be listed is treated as empty.
    UniqueFd listed(::dup(folder));
    if (!listed) return;
    DIR* entries = ::fdopendir(listed.get());
    if (entries == nullptr) return;
    listed.release();  // the listing's own now, closed with it
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") action(entry->d_name);
    }
    ::closedir(entries);
}

bool writeAll(int fd, std::string_view bytes) {
    // One write may take only part of the bytes; the loop goes on with the rest and repeats a call
    // that a signal interrupted.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Matches a name such as .index.html.4711.part whatever the number, so the leftovers of earlier
// processes are found too.
bool isPageTemporary(std::string_view name) {
    return name.starts_with(".index.html.") && name.ends_with(".part");
}

// True only when the file holds exactly size bytes: an early end fails in the loop, and a file
// that has grown since its size was taken fails at the extra one-byte read.
bool readAll(int fd, std::string& bytes, std::size_t size) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    char more = 0;
    return ::read(fd, &more, 1) == 0;
}

// Whether the file NAME of the folder holds exactly bytes.
bool holds(int folder, const std::string& name, std::string_view bytes) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG
    // test then turns away everything but regular files.
    const UniqueFd fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    std::string held;
    // The size is compared first, so content of another length is told apart without reading it.
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::size_t>(st.st_size) == bytes.size() &&
           readAll(fd.get(), held, bytes.size()) && held == bytes;
}

// Writes bytes to folder/NAME through a temporary file of this run's own, renamed into place
// once complete, never through a link; false with errno set when it could not.
bool replaceFile(int folder, const std::string& name, const std::string& part,
                 std::string_view bytes, bool durable) {
    ::unlinkat(folder, part.c_str(), 0);
    // O_EXCL makes the open fail if anything has taken the name since the unlink, so the bytes go
    // only into a file created here.
    UniqueFd fd(
        ::openat(folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return false;
    // The sync comes before the rename, so that after a crash the final name does not stand for
    // content that never reached the disk.
    bool written = writeAll(fd.get(), bytes) && (!durable || ::fsync(fd.get()) == 0);
    // Kept aside because the close and the unlink below may change errno, which the callers read
    // for their message.
    int error = errno;
    // A failed close counts as a failed write, but does not replace the reason of an earlier
    // failure.
    if (fd.close() != 0 && written) {
        written = false;
        error = errno;
    }
    // The rename swaps the file in one step: a reader opens either the old content or the new,
    // never a part.
    if (written && ::renameat(folder, part.c_str(), folder, name.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlinkat(folder, part.c_str(), 0);
        errno = error;
    }
    return written;
}

// A number of the picture's first line: NAME="123.45pt".
std::optional<double> lengthIn(std::string_view head, std::string_view attribute) {
    // The leading space keeps width from matching inside a longer attribute such as stroke-width.
    const std::string key = " " + std::string(attribute) + "=\"";
    const std::size_t at = head.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    // The copy gives strtod a terminated string. Number, unit and closing quote must fit in these
    // 16 characters: 123.45pt" gives 123.45 and leaves end at pt".
    const std::string figure(head.substr(at + key.size(), 16));
    char* end = nullptr;
    const double value = std::strtod(figure.c_str(), &end);
    // Written as !(value > 0) so that NaN is refused along with zero and negative numbers.
    if (end == figure.c_str() || std::string_view(end).substr(0, 3) != "pt\"" || !(value > 0))
        return std::nullopt;
    return value;
}

std::string linkRefusal(const std::string& path) {
    return path +
           " is a symbolic link; nothing of the page is written through it (remove it, "
           "or make the page in another folder)";
}

}  // namespace

// The shortest fixed parts, label- and .svg, make 10 characters, so the size test asks for at
// least one character between them.
bool isPictureName(std::string_view name) {
    // The SVG pictures of the page, and the PNG pictures earlier versions drew.
    return name.starts_with("label-") && (name.ends_with(".svg") || name.ends_with(".png")) &&
           name.size() > 10;
}

// For disks-12.js the number is 12. One minus sign is allowed, as in names--1.js, because the
// page's script rounds id / PER_CHUNK down and so gets a negative chunk for a negative id. With
// neither prefix number stays empty and the .js test fails.
bool isDataName(std::string_view name) {
    std::string_view number;
    if (name.starts_with("disks-")) number = name.substr(6);
    if (name.starts_with("names-")) number = name.substr(6);
    if (!number.ends_with(".js")) return false;
    number.remove_suffix(3);
    if (number.starts_with('-')) number.remove_prefix(1);
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isDataTemporaryName(std::string_view name) {
    return (name.starts_with(".disks-") || name.starts_with(".names-")) && name.ends_with(".part");
}

// The .part marks are searched for anywhere, not just at the end, so a name with more text after
// .part matches as well.
bool isTemporaryName(std::string_view name) {
    // The label sets of earlier versions' runs, and the renderer's pictures in the making.
    return (name.starts_with(".label-") && name.ends_with(".png.prn")) ||
           (name.starts_with("label-") && (name.find(".png.part") != std::string_view::npos ||
                                           name.find(".svg.part") != std::string_view::npos));
}

PageFolder::PageFolder(const std::string& directory) : path_(directory) {
    // The folders opened so far close with their members.
    const auto fail = [](const std::string& message) { throw PageFolderError(message); };
    // An error here is only remembered: the open below decides, and its message prefers this
    // earlier cause.
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    folder_.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) fail("cannot open " + directory + ": " + (made ? made.message() : reason()));
    const std::string labels = labelsPath();
    // Checked before mkdirat, which answers EEXIST for a link as for a folder. O_NOFOLLOW on the
    // open still refuses a link put there in between, and O_DIRECTORY refuses a plain file of that
    // name.
    if (isLink(folder_.get(), "labels")) fail(linkRefusal(labels));
    if (::mkdirat(folder_.get(), "labels", 0777) != 0 && errno != EEXIST)
        fail("cannot make " + labels + ": " + reason());
    labels_.reset(
        ::openat(folder_.get(), "labels", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!labels_ && errno == ELOOP) fail(linkRefusal(labels));
    if (!labels_) fail("cannot open " + labels + ": " + reason());
    const std::string data = path_ + "/data";
    if (isLink(folder_.get(), "data")) fail(linkRefusal(data));
    if (::mkdirat(folder_.get(), "data", 0777) != 0 && errno != EEXIST)
        fail("cannot make " + data + ": " + reason());
    data_.reset(::openat(folder_.get(), "data", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!data_ && errno == ELOOP) fail(linkRefusal(data));
    if (!data_) fail("cannot open " + data + ": " + reason());
    if (isLink(folder_.get(), kPage)) fail(linkRefusal(path_ + "/" + kPage));
    std::string link;
    // The first link found is noted and reported after both listings, since throwing from the
    // action would skip the closedir in forEachEntry. Links under names that are not the page's
    // own are ignored.
    forEachEntry(labels_.get(), [&](const char* name) {
        if (link.empty() && (isPictureName(name) || isTemporaryName(name)) &&
            isLink(labels_.get(), name))
            link = labels + "/" + name;
    });
    forEachEntry(data_.get(), [&](const char* name) {
        if (link.empty() && (isDataName(name) || isDataTemporaryName(name)) &&
            isLink(data_.get(), name))
            link = data + "/" + name;
    });
    if (!link.empty()) fail(linkRefusal(link));
}

// Judges a picture by its two ends alone; what lies between is not examined. The size must cover
// both without overlap, 5 + 7 = 12 bytes for SVG and 8 + 12 = 20 for PNG, which also keeps the
// offset of the second pread from going negative.
bool PageFolder::hasPicture(const std::string& name) const {
    const bool svg = name.ends_with(".svg");
    const std::string_view head = svg ? kSvgStart : kPngSignature;
    const std::string_view tail = svg ? kSvgEnd : kPngEnd;
    const UniqueFd fd(
        ::openat(labels_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    std::array<char, 12> start{}, end{};
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::size_t>(st.st_size) >= head.size() + tail.size() &&
           ::pread(fd.get(), start.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
           ::pread(fd.get(), end.data(), tail.size(),
                   st.st_size - static_cast<off_t>(tail.size())) ==
               static_cast<ssize_t>(tail.size()) &&
           std::string_view(start.data(), head.size()) == head &&
           std::string_view(end.data(), tail.size()) == tail;
}

std::optional<PageFolder::PictureSize> PageFolder::pictureSize(const std::string& name) const {
    if (!name.ends_with(".svg") || !hasPicture(name)) return std::nullopt;
    const UniqueFd fd(
        ::openat(labels_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::array<char, 256> head{};
    const ssize_t n = ::pread(fd.get(), head.data(), head.size(), 0);
    if (n <= 0) return std::nullopt;
    std::string_view line(head.data(), static_cast<std::size_t>(n));
    // Cut at the end of the opening tag, so that a width or height of an inner element is not
    // taken for the picture's. Both attributes must lie within the 256 bytes read.
    line = line.substr(0, line.find('>'));
    const std::optional<double> width = lengthIn(line, "width");
    const std::optional<double> height = lengthIn(line, "height");
    if (!width || !height) return std::nullopt;
    return PictureSize{*width, *height};
}

// A failure, such as a picture already gone, is not reported.
void PageFolder::removePicture(const std::string& name) const {
    ::unlinkat(labels_.get(), name.c_str(), 0);
}

// Both sets hold bare file names, without labels/ or data/. Temporaries are removed whichever run
// made them, so call this while nothing is being made in the folder.
void PageFolder::removeLeftovers(const std::set<std::string>& used,
                                 const std::set<std::string>& usedData) const {
    forEachEntry(labels_.get(), [&](const char* name) {
        if ((isPictureName(name) && used.count(name) == 0) || isTemporaryName(name))
            ::unlinkat(labels_.get(), name, 0);
    });
    forEachEntry(data_.get(), [&](const char* name) {
        if ((isDataName(name) && usedData.count(name) == 0) || isDataTemporaryName(name))
            ::unlinkat(data_.get(), name, 0);
    });
    forEachEntry(folder_.get(), [&](const char* name) {
        if (isPageTemporary(name)) ::unlinkat(folder_.get(), name, 0);
    });
}

bool PageFolder::writeDataFile(const std::string& name, std::string_view bytes) const {
    if (holds(data_.get(), name, bytes)) return false;
    // For disks-12.js this gives a name such as .disks-12.js.4711.part, which isDataTemporaryName
    // recognises. The process number keeps two runs at once from sharing a temporary.
    const std::string part = "." + name + "." + std::to_string(::getpid()) + ".part";
    // Made again from the catalog whenever it is lost: not synced, as the pictures are not.
    if (!replaceFile(data_.get(), name, part, bytes, false))
        throw PageFolderError("cannot write " + path_ + "/data/" + name + ": " + reason());
    return true;
}

void PageFolder::writePage(std::string_view html) const {
    const std::string part = ".index.html." + std::to_string(::getpid()) + ".part";
    // Synced, unlike the data files, before it takes the place of the old page; on failure the old
    // page stays as it was.
    if (!replaceFile(folder_.get(), kPage, part, html, true))
        throw PageFolderError("cannot write " + path_ + "/" + kPage + ": " + reason());
}

}  // namespace qm
