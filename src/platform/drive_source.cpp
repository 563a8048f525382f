#include "platform/drive_source.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "platform/archival_drive.h"
#include "platform/block_device_drive.h"
#include "platform/host_directory_drive.h"
#include "platform/image_file_drive.h"

namespace qm {

std::string permissionReason(const std::string& source, const struct stat& st) {
    std::string reason = "no permission to read " + source;
    if (!S_ISBLK(st.st_mode)) return reason;
    const struct group* owner = getgrgid(st.st_gid);
    if (owner == nullptr || st.st_gid == 0 || (st.st_mode & S_IRGRP) == 0)
        return reason + " (ask the administrator for read access to the device)";
    const struct passwd* user = getpwuid(geteuid());
    const std::string userName = user != nullptr ? user->pw_name : "$USER";
    const std::string group = owner->gr_name;
    return reason + ": the device belongs to the group " + group + "; add yourself with " +
           "\"sudo adduser " + userName + " " + group + "\" and log in again";
}

void throwOpenFailure(const std::string& source, int err) {
    if (err == EACCES || err == EPERM) {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0) st.st_mode = S_IFREG;
        throw DosError(dos_error::permissionDenied, 0, permissionReason(source, st));
    }
    if (err == ENOMEDIUM || err == ENXIO)
        throw DosError(dos_error::diskNotReady, 0, dos_reason::noDiskette);
    if (err == ENOENT) throw DosError(dos_error::diskNotReady, 0, "no such file or device");
    throw DosError(dos_error::diskNotReady, 0, std::strerror(err));
}

std::unique_ptr<Drive> openDrive(const std::string& source, DecodedImageCache* cache) {
    // A pipe or terminal would block the open or the reads; only files, devices and directories.
    struct stat kind {};
    if (stat(source.c_str(), &kind) != 0) throwOpenFailure(source, errno);
    if (S_ISBLK(kind.st_mode)) return openBlockDevice(source);
    if (!S_ISREG(kind.st_mode) && !S_ISDIR(kind.st_mode))
        throw DosError(dos_error::diskNotReady, 0, "not a diskette, an image or a directory");
    UniqueFd fd(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) throwOpenFailure(source, errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) throwOpenFailure(source, errno);
    if (S_ISDIR(st.st_mode)) return openHostDirectoryDrive(source);
    if (cache != nullptr) {
        if (std::shared_ptr<ByteSource> kept = cache->find(st))
            return openKeptImage(std::move(kept));
    }
    return openImageFile(source, std::move(fd), cache);
}

}  // namespace qm
