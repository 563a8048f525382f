/*
 * Opens, reads, writes and replaces host files through POSIX calls, and turns their failures into
 * DosError numbers. Names are first resolved by resolveHostPath; openHostFile then wraps the
 * descriptor in a HostFile, whose reads and writes depend on the mode it was opened with. Saving
 * as a whole goes through replaceHostFile, which fills a temporary file and renames it over the
 * target, in a fixed order of write, sync, close, rename and directory sync. Bytes already in
 * memory are served by MemoryFile through the same DosFile interface.
 */
#include "platform/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/unique_fd.h"
#include "platform/dos_names.h"

namespace qm {

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d", so the result can always be
// opened as a directory name.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Takes the error as a value because hostErrorNumber may call stat, which can overwrite errno
// before the message is built.
[[noreturn]] void throwHostError(int err, const std::string& path, const char* what) {
    throw DosError(hostErrorNumber(err, path), 0, path + ": " + what + ": " + std::strerror(err));
}

class HostFile : public DosFile {
public:
    HostFile(UniqueFd fd, std::string path, FileMode mode)
        : fd_(std::move(fd)), path_(std::move(path)), mode_(mode) {}

    std::size_t read(char* buffer, std::size_t size) override {
        if (!fd_) throw DosError(dos_error::badFileName, 0, path_ + ": closed");
        if (mode_ != FileMode::input)
            throw DosError(dos_error::badFileMode, 0, path_ + ": not open for input");
        // A signal can interrupt the call before any byte arrives; it is then repeated. A result
        // of 0 is the end of the file, and a short count is passed on as it is.
        while (true) {
            const ssize_t n = ::read(fd_.get(), buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throwHostError(errno, path_, "read");
        }
    }

    void write(std::string_view bytes) override {
        if (!fd_) throw DosError(dos_error::badFileName, 0, path_ + ": closed");
        if (mode_ == FileMode::input)
            throw DosError(dos_error::badFileMode, 0, path_ + ": not open for output");
        // One write may take fewer bytes than offered, so the accepted part is cut off and the
        // rest offered again: of 100 bytes with 60 taken, the next round starts at byte 60.
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throwHostError(errno, path_, "write");
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void close() override {
        // Linux releases the descriptor even when close is interrupted, so EINTR counts as closed
        // and the call is not repeated.
        if (fd_.close() != 0 && errno != EINTR) throwHostError(errno, path_, "close");
    }

private:
    UniqueFd fd_;
    std::string path_;
    FileMode mode_;
};

class MemoryFile : public DosFile {
public:
    explicit MemoryFile(std::string content) : content_(std::move(content)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // position_ never passes content_.size(), so the subtraction cannot wrap. Ten bytes read
        // in eights give 8, then 2, then 0 at the end.
        const std::size_t n = std::min(size, content_.size() - position_);
        std::memcpy(buffer, content_.data() + position_, n);
        position_ += n;
        return n;
    }
    void write(std::string_view) override {
        throw DosError(dos_error::permissionDenied, 0, "the diskette image is read-only");
    }
    void close() override {}

private:
    std::string content_;
    std::size_t position_ = 0;
};

int openFlags(FileMode mode) {
    switch (mode) {
    case FileMode::input: return O_RDONLY;
    case FileMode::output: return O_WRONLY | O_CREAT | O_TRUNC;
    // O_APPEND makes the system put each write at the current end of the file, whatever was added
    // in between.
    case FileMode::append: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

void syncDirectory(const std::string& directory) {
    const UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throwHostError(errno, directory, "open directory");
    const int result = fsync(fd.get());
    const int err = errno;
    // Some file systems cannot sync a directory; the rename has happened all the same.
    if (result != 0 && err != EINVAL && err != ENOTSUP) throwHostError(err, directory, "fsync");
}

// The file a symbolic link (or a chain of them) names, so that a save replaces that file and
// keeps the link; path itself when it is no link.
std::string linkTarget(std::string path) {
    // The limit ends a cycle of links, which would otherwise be followed for ever; after 40 hops
    // it is reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // Some file systems report size 0 for a link, hence the 255. The extra byte reveals a
        // cut-off target: with a reported size of 5 the buffer holds 6, and a result of 6 means
        // the target may be longer, so the link is not followed.
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return path;
        const std::string next(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (next.starts_with('/') || slash == std::string::npos) {
            path = next;
        } else {
            path.resize(slash + 1);  // a relative target is relative to the link's folder
            path += next;
        }
    }
    throwHostError(ELOOP, path, "follow link");
}

}  // namespace

int hostErrorNumber(int err, const std::string& path) {
    switch (err) {
    case ENOENT: {
        struct stat st {};
        const std::string parent = parentOf(path);
        return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dos_error::fileNotFound
                                                                     : dos_error::pathNotFound;
    }
    case ENOTDIR: return dos_error::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return dos_error::permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos_error::diskFull;
    case EIO: return dos_error::deviceIoError;
    case EMFILE:
    case ENFILE: return dos_error::tooManyFiles;
    case ENAMETOOLONG: return dos_error::invalidFileName;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return dos_error::diskNotReady;
    // Takes in what has no closer DOS number, such as the ELOOP thrown by linkTarget.
    default: return dos_error::pathOrFileAccess;
    }
}

std::string resolveHostPath(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as an existing
    // name.
    if (lstat(path.c_str(), &st) == 0) return path;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    // The slash stays on the directory, so the found name can be appended directly, also for files
    // in "/".
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return path;
    std::string found;
    // Where several entries differ from the name just in case, the first in readdir order wins.
    while (const dirent* d = readdir(dir)) {
        if (equalsIgnoringCase(d->d_name, name)) {
            found = d->d_name;
            break;
        }
    }
    closedir(dir);
    if (found.empty()) return path;
    return slash == std::string::npos ? found : directory + found;
}

std::unique_ptr<DosFile> openHostFile(const std::string& path, FileMode mode) {
    const std::string resolved = resolveHostPath(path);
    // A file read is a plain file: a FIFO would wait for a writer for good, a device never end.
    // O_NONBLOCK lets the open of a FIFO return, to be refused.
    const int nonBlocking = mode == FileMode::input ? O_NONBLOCK : 0;
    UniqueFd fd(open(resolved.c_str(), openFlags(mode) | nonBlocking | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) throwHostError(errno, resolved, "open");
    // Starts zeroed, so that if fstat fails the mode is no regular file and an input open is
    // refused.
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
        throw DosError(dos_error::pathOrFileAccess, 0, resolved + ": is a directory");
    if (mode == FileMode::input) {
        if (!S_ISREG(st.st_mode))
            throw DosError(dos_error::pathOrFileAccess, 0, resolved + ": not a regular file");
        // The flag was needed for the open alone; the reads that follow use the descriptor in its
        // normal mode.
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    return std::make_unique<HostFile>(std::move(fd), resolved, mode);
}

void replaceHostFile(const std::string& path, std::string_view content) {
    const std::string target = linkTarget(resolveHostPath(path));
    struct stat existing {};
    // A target that does not exist yet passes this test and is created by the rename.
    if (lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw DosError(
            dos_error::pathOrFileAccess, 0,
            target + (S_ISDIR(existing.st_mode) ? ": is a directory" : ": not a regular file"));
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = parentOf(target);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file must lie in the target's own directory because rename cannot cross file
    // systems. For /d/a.txt the pattern is /d/.a.txt.XXXXXX.
    std::string temporary =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + name +
        ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, zero-terminated
    // buffer, from which the real name is read back.
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) throwHostError(errno, target, "create temporary file");
    temporary = pattern.data();

    // Callers hand over errno as an argument because closing and unlinking may change it. The call
    // ends in a throw, so nothing after it runs.
    auto fail = [&](int err, const char* what) {
        fd.reset();
        unlink(temporary.c_str());
        throwHostError(err, target, what);
    };
    // The new file keeps the old one's permissions; a new file gets the usual 0666 less umask.
    struct stat old {};
    mode_t permissions;
    if (stat(target.c_str(), &old) == 0) {
        permissions = old.st_mode & 07777;
    } else {
        // The mask can be read just by setting it, so it is set to 0 and put straight back. A mask
        // of 022 gives 0644.
        const mode_t mask = umask(0);
        umask(mask);
        permissions = 0666 & ~mask;
    }
    // mkostemp creates the file as 0600, and fchmod ignores the umask, which is why the mask was
    // applied by hand above.
    if (fchmod(fd.get(), permissions) != 0) fail(errno, "chmod");
    std::string_view rest = content;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "write");
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (fsync(fd.get()) != 0) fail(errno, "fsync");
    if (fd.close() != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        throwHostError(err, target, "close");
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        throwHostError(err, target, "rename");
    }
    // The rename is a change to the directory, so that needs its own sync to survive a crash.
    syncDirectory(directory);
}

std::unique_ptr<DosFile> memoryInputFile(std::string content) {
    return std::make_unique<MemoryFile>(std::move(content));
}

}  // namespace qm
