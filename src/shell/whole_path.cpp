/*
 * Makes paths absolute by their text, leaving devices as given.
 */
#include "shell/whole_path.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace qm {

std::string wholePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    // Folds the dots without looking at the disk, so symbolic links stay unresolved.
    return error ? path : whole.lexically_normal().string();
}

std::string catalogSourcePath(const std::string& source) {
    struct stat info {};
    // stat follows links, so a link to a device counts as one.
    const bool device =
        ::stat(source.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode));
    return device || source.empty() ? source : wholePath(source);
}

}  // namespace qm
