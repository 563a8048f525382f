/*
 * Shows a host directory in DOS terms: 8.3 names, attribute bytes, time and date words, sizes and
 * free-space registers. A listing reads all the names, stats each one, drops what is neither file
 * nor folder, gives the rest their DOS names as one batch, and builds the entries from the saved
 * stat results. The batch matters, since an alias depends on the other names in the directory.
 * Attributes come from the FAT on vfat, elsewhere from the mode bits, a leading dot and the
 * user.DOSATTRIB attribute. No state is kept between calls.
 */
#include "platform/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/text.h"
#include "base/unique_fd.h"

namespace qm {

namespace {

constexpr std::string_view invalidInDosName = "\"+=,;:<>[]|?*\\";

// Lower case counts as plain, so such a name still fits 8.3. The dot is excluded because callers
// split the name at it first.
bool isPlainDosChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '.' &&
           invalidInDosName.find(static_cast<char>(c)) == std::string_view::npos;
}

// True when the name is already 8.3: 1..8 plain characters, optionally a dot and 1..3 more.
bool fitsDosName(std::string_view name) {
    // The split is at the first dot, so a second one lands in the extension and fails the plain
    // test: "a.b.c" gives the extension "b.c", short enough but refused.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    auto plain = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return isPlainDosChar(static_cast<unsigned char>(c)); });
    };
    return plain(base) && plain(ext);
}

// The raw material of an alias. The base may still be longer than 8 characters, as fcbOf and the
// tail search cut it; the extension has at most 3.
struct AliasBasis {
    std::string base;
    std::string ext;
    bool needsTail = false;
};

// Upper case, invalid characters as "_", blanks and leading or inner dots dropped; the extension is
// what follows the last dot. Anything dropped or cut asks for a ~N tail.
AliasBasis aliasBasis(std::string_view name) {
    // For example ".my notes.text" gives base MYNOTES and extension TEX with needsTail set, which
    // dosNamesFor turns into MYNOTE~1.TEX when that is free.
    AliasBasis basis;
    std::size_t start = 0;
    while (start < name.size() && name[start] == '.') ++start;
    basis.needsTail = start > 0;
    const std::string_view rest = name.substr(start);
    const std::size_t lastDot = rest.rfind('.');
    auto convert = [&basis](std::string_view part, std::string& out) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(part[i]);
            if (c == ' ' || c == '.') {
                basis.needsTail = true;
            } else if (c >= 0x80) {
                // One "_" for a whole UTF-8 sequence.
                while (i + 1 < part.size() &&
                       (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80)
                    ++i;
                out += '_';
                basis.needsTail = true;
            } else if (c < 0x20 || c == 0x7F ||
                       invalidInDosName.find(static_cast<char>(c)) != std::string_view::npos) {
                // Unlike a dropped blank or a UTF-8 sequence, this replacement alone asks for no
                // tail: "a+b.txt" becomes A_B.TXT when nothing else holds that name.
                out += '_';
            } else {
                out += toCapital(static_cast<char>(c));
            }
        }
    };
    if (lastDot == std::string_view::npos) {
        convert(rest, basis.base);
    } else {
        convert(rest.substr(0, lastDot), basis.base);
        convert(rest.substr(lastDot + 1), basis.ext);
    }
    // Reached by names such as "..." of which nothing is left; a DOS name needs at least one
    // character in its base.
    if (basis.base.empty()) {
        basis.base = "_";
        basis.needsTail = true;
    }
    if (basis.base.size() > 8 || basis.ext.size() > 3) basis.needsTail = true;
    if (basis.ext.size() > 3) basis.ext.resize(3);
    return basis;
}

// Bytes 0-7 hold the base and 8-10 the extension, both padded with blanks and cut without notice
// when longer.
FcbName fcbOf(std::string_view base, std::string_view ext) {
    FcbName fcb;
    fcb.fill(' ');
    std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), fcb.begin());
    std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 3), fcb.begin() + 8);
    return fcb;
}

// Hours from bit 11, minutes from bit 5, then units of two seconds, so an odd second is lost:
// 13:45:30 gives 6DAFh.
std::uint16_t dosTimeWord(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Years since 1980 from bit 9, the month (1-12) from bit 5, then the day: 1990-12-21 gives 1595h.
// Seven bits hold the year, so the caller must keep it within 1980-2107.
std::uint16_t dosDateWord(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

bool onVfat(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

// The attribute byte of a vfat file as the FAT holds it.
std::optional<std::uint8_t> vfatAttributes(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO could wait for a writer; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    std::uint32_t attributes = 0;
    if (ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return std::nullopt;
    return static_cast<std::uint8_t>(attributes & dos_attr::allEntries);
}

// A missing, empty or unreadable value, or one longer than the 256-byte buffer, gives nullopt, as
// does text that parseDosAttrib does not know.
std::optional<std::uint8_t> dosAttribXattr(const std::string& path) {
    std::array<char, 256> value{};
    const ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size());
    if (n <= 0) return std::nullopt;
    return parseDosAttrib(std::string_view(value.data(), static_cast<std::size_t>(n)));
}

std::uint8_t attributesOf(const std::string& path, std::string_view name, const struct stat& st,
                          bool vfat) {
    // The FAT's own byte is the whole answer; when it cannot be read, the rules for other file
    // systems apply.
    if (vfat) {
        if (auto real = vfatAttributes(path)) return *real;
    }
    std::uint8_t attributes = 0;
    const bool isDirectory = S_ISDIR(st.st_mode);
    if (isDirectory) attributes |= dos_attr::directory;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= dos_attr::readOnly;
    if (!name.empty() && name[0] == '.') attributes |= dos_attr::hidden;
    // The stored byte adds only hidden, system and archive; directory and read-only follow the
    // file itself. It cannot clear the hidden bit of a dot name, but a stored byte without the
    // archive bit leaves that bit off, while a plain file with no stored byte gets it.
    if (auto stored = dosAttribXattr(path)) {
        attributes |= *stored & (dos_attr::hidden | dos_attr::system | dos_attr::archive);
    } else if (!isDirectory) {
        attributes |= dos_attr::archive;
    }
    return attributes;
}

// Fills everything except dosName, which listHostDirectory adds because it depends on the whole
// directory.
HostEntry entryFor(const std::string& path, std::string_view name, const struct stat& st,
                   bool vfat) {
    HostEntry entry;
    entry.hostName = std::string(name);
    entry.attributes = attributesOf(path, name, st, vfat);
    const DosDateTime stamp = dosDateTime(st.st_mtime);
    entry.time = stamp.time;
    entry.date = stamp.date;
    // A host file of 4 GB or more cannot be told in DOS's 32-bit size; it reads as FFFFFFFFh.
    if (!S_ISDIR(st.st_mode))
        entry.size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
    return entry;
}

}  // namespace

std::vector<FcbName> dosNamesFor(const std::vector<std::string>& hostNames) {
    std::set<FcbName> taken;
    std::map<std::pair<std::string, std::string>, unsigned> nextTail;
    std::vector<bool> keepsName(hostNames.size(), false);
    std::vector<FcbName> names(hostNames.size());
    // Names that already fit are kept first, so that an alias never takes one of them.
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (!fitsDosName(hostNames[i])) continue;
        const FcbName fcb = toFcbName(hostNames[i]);
        // When two fitting names give the same FCB name, the first in the list keeps it and the
        // other goes on to the second pass.
        if (taken.insert(fcb).second) {
            names[i] = fcb;
            keepsName[i] = true;
        }
    }
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (keepsName[i]) continue;
        AliasBasis basis = aliasBasis(hostNames[i]);
        const FcbName plain = fcbOf(basis.base, basis.ext);
        if (!basis.needsTail && taken.insert(plain).second) {
            names[i] = plain;
            continue;
        }
        names[i] = plain;  // kept only in the unreachable case of ten million like names
        unsigned firstOfLength = 1;
        // The prefix shrinks as the number grows, so prefix, "~" and digits never pass 8
        // characters: after REPORT~9 comes REPOR~10.
        for (std::size_t digits = 1; digits <= 7; ++digits, firstOfLength *= 10) {
            const std::string prefix = basis.base.substr(0, 7 - digits);
            // Every tail below the counter is taken already, so many similar names cost one try
            // each instead of a search from ~1.
            unsigned& n = nextTail[{prefix, basis.ext}];
            // The counter is shared by names with the same prefix and extension. A short base
            // keeps its prefix through several lengths, so the counter may already stand beyond
            // this one; the loop is then skipped and the next length tried.
            n = std::max(n, firstOfLength);
            bool named = false;
            for (; n < firstOfLength * 10; ++n) {
                const FcbName candidate = fcbOf(prefix + "~" + std::to_string(n), basis.ext);
                if (taken.insert(candidate).second) {
                    names[i] = candidate;
                    named = true;
                    // The break skips the loop's own increment, so the counter is moved past the
                    // tail just taken here.
                    ++n;
                    break;
                }
            }
            if (named) break;
        }
    }
    return names;
}

std::optional<std::uint8_t> parseDosAttrib(std::string_view value) {
    // The text form: up to 8 hex digits, ending at the first other character. "0xA2" gives 22h,
    // hidden and archive, as bits outside allEntries are masked off.
    if (value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        std::uint32_t bits = 0;
        std::size_t i = 2;
        for (; i < value.size() && i < 10; ++i) {
            const char c = value[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            bits = bits * 16 + static_cast<std::uint32_t>(digit);
        }
        if (i == 2) return std::nullopt;
        return static_cast<std::uint8_t>(bits & dos_attr::allEntries);
    }
    // The older binary form: a version word, then (versions 3 to 5) a flags word before the bits.
    auto dword = [&value](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(value[at + b]);
        return v;
    };
    // Six bytes are the version word and one dword at offset 2; versions 3 to 5 read the dword at
    // offset 6 and so need 10.
    if (value.size() < 6) return std::nullopt;
    const unsigned version =
        static_cast<unsigned char>(value[0]) | (static_cast<unsigned char>(value[1]) << 8);
    if (version == 1 || version == 2)
        return static_cast<std::uint8_t>(dword(2) & dos_attr::allEntries);
    if (version >= 3 && version <= 5 && value.size() >= 10)
        return static_cast<std::uint8_t>(dword(6) & dos_attr::allEntries);
    return std::nullopt;
}

// Uses the local time zone. Times outside the DOS range are clamped to its first or last moment
// rather than wrapped, and a leap second counts as 59.
DosDateTime dosDateTime(std::time_t when) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) return {0, dosDateWord(1980, 1, 1)};
    const int year = local.tm_year + 1900;
    if (year < 1980) return {0, dosDateWord(1980, 1, 1)};
    if (year > 2107) return {dosTimeWord(23, 59, 58), dosDateWord(2107, 12, 31)};
    return {dosTimeWord(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)),
            dosDateWord(year, local.tm_mon + 1, local.tm_mday)};
}

// Doubles the cluster size until the count fits 32767 or a cluster has 128 sectors. A disk of 1
// GiB gets 128 sectors and 16384 clusters; larger disks are told as at most 32767 clusters of 64
// KB, just under 2 GiB. Free clusters never exceed the total.
DiskFreeSpaceRegisters dosFreeSpaceFor(std::uint64_t totalBytes, std::uint64_t freeBytes) {
    constexpr std::uint64_t bytesPerSector = 512;
    constexpr std::uint64_t maxClusters = 32767;
    std::uint64_t sectorsPerCluster = 1;
    while (sectorsPerCluster < 128 &&
           totalBytes / (sectorsPerCluster * bytesPerSector) > maxClusters)
        sectorsPerCluster *= 2;
    const std::uint64_t clusterBytes = sectorsPerCluster * bytesPerSector;
    const std::uint64_t clusters = std::min(totalBytes / clusterBytes, maxClusters);
    DiskFreeSpaceRegisters regs;
    regs.sectorsPerCluster = static_cast<std::uint16_t>(sectorsPerCluster);
    regs.bytesPerSector = static_cast<std::uint16_t>(bytesPerSector);
    regs.totalClusters = static_cast<std::uint16_t>(clusters);
    regs.freeClusters = static_cast<std::uint16_t>(std::min(freeBytes / clusterBytes, clusters));
    return regs;
}

DiskFreeSpaceRegisters hostFreeSpace(const std::string& directory) {
    struct statvfs fs {};
    if (statvfs(directory.c_str(), &fs) != 0)
        throw DosError(dos_error::diskNotReady, 0, directory + ": " + std::strerror(errno));
    // statvfs counts blocks in f_frsize units; f_bsize stands in when that is 0. f_bavail leaves
    // out the blocks reserved for privileged users.
    const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    return dosFreeSpaceFor(std::uint64_t{fs.f_blocks} * unit, std::uint64_t{fs.f_bavail} * unit);
}

std::vector<HostEntry> listHostDirectory(const std::string& directory) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
    if (!dir) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        const int number = err == ENOENT || err == ENOTDIR  ? dos_error::pathNotFound
                           : err == EACCES || err == EPERM  ? dos_error::permissionDenied
                           : err == EMFILE || err == ENFILE ? dos_error::tooManyFiles
                                                            : dos_error::deviceIoError;
        throw DosError(number, 0, directory + ": " + std::strerror(err));
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* d = readdir(dir.get())) {
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) throw DosError(dos_error::deviceIoError, 0, directory + ": readdir failed");

    // A link is listed as what it points to; a dangling link, a FIFO, a device or a socket is
    // nothing a diskette holds and is left out (before the DOS names are given out).
    std::vector<std::string> listed;
    std::vector<struct stat> kinds;
    for (const std::string& name : names) {
        struct stat st {};
        // Flag 0 follows links. An entry that vanished since it was read fails here too and is
        // left out.
        if (fstatat(dirfd(dir.get()), name.c_str(), &st, 0) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        listed.push_back(name);
        kinds.push_back(st);
    }
    const bool vfat = onVfat(dirfd(dir.get()));
    // listed, kinds and dosNames run in parallel, one index for each entry. Their order is
    // readdir's, unsorted, and it decides which of two similar names gets the lower tail.
    const std::vector<FcbName> dosNames = dosNamesFor(listed);
    const std::string prefix =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    std::vector<HostEntry> entries;
    entries.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        HostEntry entry = entryFor(prefix + listed[i], listed[i], kinds[i], vfat);
        entry.dosName = dosNames[i];
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::uint8_t> hostAttributes(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    // Only the last component matters for the leading-dot rule: "/a/.b/" gives ".b". The path "/"
    // leaves an empty name, which attributesOf allows for.
    std::string_view name = path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    struct statfs fs {};
    const bool vfat = statfs(path.c_str(), &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
    return attributesOf(path, name, st, vfat);
}

}  // namespace qm
