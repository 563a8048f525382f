/*
 * Keeps the next label position and the printer's calibration in one small text file per sheet
 * kind. A job that will change them builds a LockedSheetState, which makes and checks the folder,
 * takes the lock and then parses the file; save() writes a part file and renames it over the old
 * one. The lock sits on a file of its own because that rename puts a new file in place of the
 * state file, and a lock on the old one would no longer hold other jobs off.
 */
#include "render/sheet_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/unique_fd.h"
#include "render/cairo_output.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr double kMaxOffsetInches = 2;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 2;

std::string reason() { return std::strerror(errno); }

// The folder is where a job writes: another user who could put a symbolic link or a file of
// their own there would choose what the job overwrites.
void refuseFolderOfOthers(const std::string& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        throw RenderError("cannot use the state folder " + directory + ": " + reason());
    }
    if (!S_ISDIR(st.st_mode)) {
        throw RenderError("the state folder " + directory + " is not a folder");
    }
    if (st.st_uid != ::geteuid()) {
        throw RenderError("the state folder " + directory +
                          " belongs to another user; it must be your own");
    }
    // Only the two write bits count: 0755 & 0022 is 0 and passes, 0775 & 0022 leaves 0020 and is
    // refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw RenderError("the state folder " + directory +
                          " can be written by other users; make it yours alone (chmod go-w)");
    }
}

// Opens a file of the state folder that the job makes or writes, never through a symbolic link.
int openInFolder(const std::string& path, int flags) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link; 0600 counts
    // only for a file made here. O_CLOEXEC matters for the lock file: a flock lasts as long as a
    // copy of its descriptor is open, so a program started by the job could otherwise keep it
    // held.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP) {
        throw RenderError(path + " is a symbolic link; remove it (nothing is written through it)");
    }
    return fd;
}

// write() may take fewer bytes than asked, so what it took is cut from the front and the rest is
// tried again. An interrupting signal only repeats the call, while a result of 0 counts as
// failure, since repeating it might never end.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readNumbers(std::istringstream& in, double& a, double* b) {
    in >> a;
    if (b) {
        in >> *b;
    }
    std::string rest;
    // The failure check has to come first, because looking for a further word sets the fail bit on
    // a good line. "next 5" passes, as nothing follows the 5; "next 5 6" is refused.
    return !in.fail() && !(in >> rest) && std::isfinite(a) && (!b || std::isfinite(*b));
}

// Reads the lines of a state file; lines that make no sense are named in problems and leave
// their values at the defaults.
SheetState parseSheetState(std::istream& in, const LabelSheet& sheet,
                           std::vector<std::string>& problems) {
    SheetState state;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        SheetCalibration& c = state.calibration;
        bool understood = false;
        if (key == "next") {
            double n = 0;
            // The range is checked before the cast, so the number fits an int. 2.5 is refused
            // because it differs from its floor 2, and 0 because positions start at 1.
            understood = readNumbers(fields, n, nullptr) && n == std::floor(n) && n >= 1 &&
                         n <= sheet.labelsPerSheet();
            if (understood) {
                state.nextPosition = static_cast<int>(n);
            }
        } else if (key == "offset") {
            double x = 0, y = 0;
            // Both numbers must pass before either is stored, so a half-wrong line changes
            // neither.
            understood = readNumbers(fields, x, &y) && std::abs(x) <= kMaxOffsetInches &&
                         std::abs(y) <= kMaxOffsetInches;
            if (understood) {
                c.offsetXInches = x;
                c.offsetYInches = y;
            }
        } else if (key == "scale") {
            double x = 0, y = 0;
            understood = readNumbers(fields, x, &y) && x >= kMinScale && x <= kMaxScale &&
                         y >= kMinScale && y <= kMaxScale;
            if (understood) {
                c.scaleX = x;
                c.scaleY = y;
            }
        }
        // An unknown key ends here too, and so does a line of blanks alone.
        if (!understood) {
            problems.push_back(line);
        }
    }
    return state;
}

}  // namespace

std::string sheetStateFile(const std::string& directory, const LabelSheet& sheet) {
    return directory + "/" + std::string(sheet.name) + ".state";
}

SheetState readSheetState(const std::string& directory, const LabelSheet& sheet,
                          std::vector<std::string>& problems) {
    // The file is only ever replaced whole, so it can be read without the lock.
    std::ifstream in(sheetStateFile(directory, sheet));
    // A file that cannot be opened gives no lines, so the defaults come back with no problem
    // named.
    return parseSheetState(in, sheet, problems);
}

std::string sheetStateDirectory(const EnvironmentGetter& environment) {
    const char* state = environment("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        return std::string(state) + "/quillmark";
    }
    const char* home = environment("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.local/state/quillmark";
    }
    return {};
}

LockedSheetState::LockedSheetState(const std::string& directory, const LabelSheet& sheet,
                                   std::chrono::milliseconds waitLimit)
    : path_(sheetStateFile(directory, sheet)), sheet_(sheet) {
    std::error_code made;
    // A folder made here is the user's alone, as the XDG base directories are.
    if (fs::create_directories(directory, made)) {
        // An existing folder keeps its permissions; parents made on the way are not changed here
        // either.
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, made);
    }
    if (made) {
        throw RenderError("cannot make the state folder " + directory + ": " + made.message());
    }
    refuseFolderOfOthers(directory);
    const std::string lockPath = directory + "/" + std::string(sheet.name) + ".lock";
    lockFd_.reset(openInFolder(lockPath, O_RDWR | O_CREAT));
    if (!lockFd_) {
        throw RenderError("cannot open " + lockPath + ": " + reason());
    }
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    // Asking without blocking lets the deadline be kept; the lock is tried at least once, even
    // with a wait limit of 0.
    while (::flock(lockFd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::string why = reason();
            std::string message = "cannot lock " + lockPath + ": ";
            message += why;
            throw RenderError(message);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw RenderError("another job has held the label positions of " +
                              std::string(sheet.name) + " too long (" + lockPath + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::ifstream in(path_);
    state = parseSheetState(in, sheet, problems);
}

void LockedSheetState::save() const {
    char text[512];
    std::snprintf(text, sizeof text,
                  "# quillmark-render: where the next label goes on %s sheets, and the\n"
                  "# printer's calibration for them (offset in inches right and down)\n"
                  "next %d\noffset %.6f %.6f\nscale %.6f %.6f\n",
                  std::string(sheet_.name).c_str(), state.nextPosition,
                  state.calibration.offsetXInches, state.calibration.offsetYInches,
                  state.calibration.scaleX, state.calibration.scaleY);
    // Only the holder of the lock writes the part, so one left by a job that was stopped is
    // taken away (a symbolic link in its place goes, its target stays as it is) and made anew.
    const std::string part = path_ + ".part";
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
        throw RenderError("cannot write " + part + ": " + reason());
    }
    UniqueFd fd(openInFolder(part, O_WRONLY | O_CREAT | O_EXCL));
    if (!fd) {
        throw RenderError("cannot write " + part + ": " + reason());
    }
    bool written = writeAll(fd.get(), text);
    // Kept before close() and unlink() can change errno; it is used only if something failed.
    int error = errno;
    // Some file systems report a failed write only on closing, so the new file must not replace
    // the old one before this has succeeded.
    if (fd.close() != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(part.c_str());
        throw RenderError("cannot write " + part + ": " + std::strerror(error));
    }
    std::error_code renamed;
    // Both names are in the same folder, so the rename swaps the file in one step and a reader
    // finds either the old text or the new.
    fs::rename(part, path_, renamed);
    if (renamed) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw RenderError("cannot write " + path_ + ": " + renamed.message());
    }
}

}  // namespace qm
