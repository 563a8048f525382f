/*
 * Lists floppy drives from sysfs and the device directory, the classic ones first and then those
 * on USB. A classic drive only has to exist under its fixed name, while an sd disk must hang from
 * a USB interface and either use the UFI command set or be removable with a diskette's size. Sysfs
 * attributes are read as text, and one that cannot be read counts as no match, not as an error.
 */
#include "platform/floppy_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 2> kClassicDrives{"fd0", "fd1"};

// Sizes of diskettes in 512-byte units, as sysfs gives a disk's size: 160 KB to 2.88 MB, the
// DMF formats and the 1.2 MB format of 1024-byte sectors.
constexpr std::array<std::uint64_t, 11> kDisketteSectors{320,  360,  640,  720,  1440, 2400,
                                                         2464, 2880, 3360, 3444, 5760};

// USB mass storage (class 08h), UFI command set (subclass 04h): the floppy drive's protocol.
constexpr const char* kMassStorageClass = "08";
constexpr const char* kUfiSubclass = "04";

// A file that cannot be opened gives the same empty string as a blank line. Trimming matters for
// vendor and model, which sysfs may pad with spaces.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool isBlockDevice(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The USB interface the disk hangs from: the nearest directory above its device that names an
// interface class.
std::optional<fs::path> usbInterfaceOf(const fs::path& disk, const fs::path& sysRoot) {
    std::error_code error;
    // device is a symbolic link; it must be resolved before parent_path can climb the real device
    // tree.
    fs::path at = fs::canonical(disk / "device", error);
    if (error) return std::nullopt;
    const fs::path root = fs::canonical(sysRoot, error);
    // A failure to resolve sysRoot also ends the search, since error is tested before the first
    // step.
    while (!error && at.has_relative_path() && at != root) {
        if (fs::exists(at / "bInterfaceClass", error)) return at;
        at = at.parent_path();
    }
    return std::nullopt;
}

bool hasDisketteSize(const fs::path& disk) {
    const std::string size = firstLine(disk / "size");
    // stoull would accept a sign or trailing text, so only plain digits get through. A 1.44 MB
    // diskette reads 2880; a size of 0 matches nothing.
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::uint64_t sectors = std::stoull(size);
    return std::find(kDisketteSectors.begin(), kDisketteSectors.end(), sectors) !=
           kDisketteSectors.end();
}

std::string usbDescription(const fs::path& disk) {
    std::string name = firstLine(disk / "device" / "vendor");
    const std::string model = firstLine(disk / "device" / "model");
    if (!model.empty()) name += (name.empty() ? "" : " ") + model;
    return name.empty() ? "USB floppy drive" : "USB floppy drive " + name;
}

// sda before sdb before sdaa, as the kernel names them.
bool kernelOrder(const std::string& a, const std::string& b) {
    // Shorter names come first, because plain text order would put sdaa before sdb.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::vector<FloppyDrive> findFloppyDrives(const DeviceRoots& roots) {
    std::vector<FloppyDrive> drives;
    const fs::path sysBlock = fs::path(roots.sys) / "block";
    const fs::path dev = roots.dev;
    std::error_code error;
    for (const char* name : kClassicDrives) {
        // Either sign is enough: the kernel's entry in sysfs or a block device node.
        if (fs::exists(sysBlock / name, error) || isBlockDevice(dev / name))
            drives.push_back({(dev / name).string(), "floppy drive"});
    }

    std::vector<std::string> disks;
    // If the directory cannot be read, the loop ends quietly and the drives found so far are still
    // returned.
    for (fs::directory_iterator it(sysBlock, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("sd", 0) == 0) disks.push_back(name);
    }
    // Directory iteration has no defined order, so sorting keeps the list the same from call to
    // call.
    std::sort(disks.begin(), disks.end(), kernelOrder);
    for (const std::string& name : disks) {
        const fs::path disk = sysBlock / name;
        const std::optional<fs::path> usb = usbInterfaceOf(disk, roots.sys);
        if (!usb) continue;
        // A UFI drive is accepted whatever its size, so it is found even without a diskette in it.
        // The size test below serves USB drives that report another subclass.
        const bool ufi = firstLine(*usb / "bInterfaceClass") == kMassStorageClass &&
                         firstLine(*usb / "bInterfaceSubClass") == kUfiSubclass;
        const bool removableDiskette =
            firstLine(disk / "removable") == "1" && hasDisketteSize(disk);
        if (ufi || removableDiskette)
            drives.push_back({(dev / name).string(), usbDescription(disk)});
    }
    return drives;
}

}  // namespace qm
