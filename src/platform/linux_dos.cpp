/*
 * Answers DOS-style calls for files, searches, drives and printers on Linux. Paths with a drive
 * letter go through openDriveFor to the drive's medium, other paths to the host file functions. A
 * directory search is split in two: the caller's find buffer carries an id and the next index,
 * while searches_ holds the listing, so findNext needs the buffer that findFirst filled. Between
 * holdMedia and the matching releaseMedia an opened drive is kept and reused; outside a hold each
 * call opens it again.
 */
#include "platform/linux_dos.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "platform/dos_names.h"
#include "platform/host_directory.h"
#include "platform/host_file.h"
#include "platform/shell_command.h"

namespace qm {

namespace {

// Searches left unfinished (a scan broken off) are forgotten after this many newer ones.
constexpr std::size_t searchesKept = 16;

// Layout of the find record's 21 bytes of search state: what DOS keeps there, in our own
// arrangement.
constexpr std::size_t driveAt = 0;      // drive letter, 0 for a host directory
constexpr std::size_t patternAt = 1;    // the search pattern, 11 bytes
constexpr std::size_t maskAt = 12;      // attribute mask of find first
constexpr std::size_t indexAt = 13;     // next entry index, 32-bit
// The last field ends at byte 20, so the state is full: 1 + 11 + 1 + 4 + 4 = 21 bytes.
constexpr std::size_t searchIdAt = 17;  // search id, 32-bit

// An unset variable and an empty one both give "", so callers treat them alike.
std::string setting(const EnvironmentLookup& environment, const std::string& name) {
    std::optional<std::string> value = environment(name);
    return value ? *value : std::string();
}

// QM4_LPT1 names the target of port 1 when it is set. Otherwise the output is a file: QM4=/data
// gives /data/LPT1.PRN, and with no QM4 the name stays relative, LPT1.PRN.
PrinterPort printerPortFor(const EnvironmentLookup& environment, int port, int timeout_ms) {
    const std::string name = "LPT" + std::to_string(port);
    const std::string value = setting(environment, "QM4_" + name);
    if (!value.empty()) return PrinterPort(printerTarget(value), timeout_ms);
    std::string directory = trimmed(setting(environment, "QM4"));
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return PrinterPort({PrinterKind::file, directory + name + ".PRN"}, timeout_ms);
}

// The state is the first bytes of a find record, or of the buffer that holds one.
void putDword(char* state, std::size_t at, std::uint32_t value) {
    // Low byte first: 0x0102 is stored as 02 01 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        state[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the high byte down, undoing putDword. The cast to unsigned char matters: a char of
// 0x80 or more could otherwise extend its sign over the higher bytes.
std::uint32_t getDword(const char* state, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(state[at + i]);
    return value;
}

// Gives host folders the entry type of the drives, so continueSearch needs one loop for both.
std::vector<DriveEntry> hostEntries(const std::string& directory) {
    std::vector<DriveEntry> entries;
    for (const HostEntry& e : listHostDirectory(directory))
        entries.push_back({e.dosName, e.attributes, e.time, e.date, e.size});
    return entries;
}

}  // namespace

// The variable is looked up at each call, not when the lookup is made, and its value is copied out
// of getenv's storage.
EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

// The later initialisers read the member environment_, as the parameter has been moved from.
// Members are initialised in the order of their declaration, so environment_ has to be declared
// before configuredDrives_ and printers_.
LinuxDos::LinuxDos(EnvironmentLookup environment, int printerTimeout_ms, DeviceRoots deviceRoots)
    : environment_(std::move(environment)),
      deviceRoots_(std::move(deviceRoots)),
      configuredDrives_{setting(environment_, "QM4_A"), setting(environment_, "QM4_B")},
      printers_{printerPortFor(environment_, 1, printerTimeout_ms),
                printerPortFor(environment_, 2, printerTimeout_ms)},
      printerTimeout_ms_(printerTimeout_ms) {}

// The lambda holds its own copy of the map, so the caller's map need not outlive this object.
LinuxDos::LinuxDos(const std::map<std::string, std::string>& environment, int printerTimeout_ms,
                   DeviceRoots deviceRoots)
    : LinuxDos(
          [environment](const std::string& name) -> std::optional<std::string> {
              auto found = environment.find(name);
              if (found == environment.end()) return std::nullopt;
              return found->second;
          },
          printerTimeout_ms, std::move(deviceRoots)) {}

// Counts from 0 for A, whereas the driveNumber arguments count from 1; diskFreeSpace adds the 1.
int LinuxDos::currentDrive() { return 0; }

// A configured source wins over a drive found. The index belongs to the letter: with only A
// configured, B still takes the second drive found, not the first. Empty when there is neither.
std::string LinuxDos::driveSource(char drive) const {
    const std::size_t index = drive == 'B' ? 1 : 0;
    if (!configuredDrives_[index].empty()) return configuredDrives_[index];
    const std::vector<FloppyDrive> found = findFloppyDrives(deviceRoots_);
    return index < found.size() ? found[index].device : std::string();
}

// Follows the same order of choice as driveSource; change the two together, or the text will name
// a source that is not the one opened.
std::string LinuxDos::driveDescription(int driveNumber) {
    if (driveNumber != 1 && driveNumber != 2) return {};
    const std::size_t index = static_cast<std::size_t>(driveNumber - 1);
    const std::string variable = driveNumber == 1 ? "QM4_A" : "QM4_B";
    if (!configuredDrives_[index].empty()) return configuredDrives_[index] + " (" + variable + ")";
    const std::vector<FloppyDrive> found = findFloppyDrives(deviceRoots_);
    if (index < found.size()) return found[index].device + " (" + found[index].description + ")";
    return "no floppy drive found (set " + variable + ")";
}

std::string driveListing(LinuxDos& dos) {
    std::string text = "A: " + escapedForTerminal(dos.driveDescription(1)) +
                       "\nB: " + escapedForTerminal(dos.driveDescription(2)) + "\n";
    const std::vector<FloppyDrive> found = findFloppyDrives(dos.deviceRoots());
    // The first two drives found are the defaults of A and B, so the extra ones start at index 2.
    for (std::size_t i = 2; i < found.size(); ++i)
        text += "also found: " + escapedForTerminal(found[i].device) + " (" +
                escapedForTerminal(found[i].description) + ")\n";
    return text;
}

std::shared_ptr<Drive> LinuxDos::openDriveFor(char drive) {
    if (drive != 'A' && drive != 'B')
        throw DosError(dos_error::deviceUnavailable, 0, std::string("no drive ") + drive + ":");
    // The comparison is the index: 0 for A, 1 for B.
    std::shared_ptr<Drive>& held = heldDrives_[drive == 'B'];
    if (held) return held;
    const std::string source = driveSource(drive);
    if (source.empty()) {
        const std::string variable = drive == 'A' ? "QM4_A" : "QM4_B";
        throw DosError(dos_error::diskNotReady, 0,
                       "no floppy drive found for drive " + std::string(1, drive) + " (set " +
                           variable + " to a device, an image file or a directory)");
    }
    // The image cache belongs to the letter, not to the opened drive, so it is still there when a
    // later call opens the drive again.
    std::shared_ptr<Drive> opened = openDrive(source, &imageCaches_[drive == 'B']);
    // Without a hold the caller has the sole reference made here, and the next call opens the
    // source afresh.
    if (holds_ > 0) held = opened;
    return opened;
}

void LinuxDos::holdMedia() { ++holds_; }

// Holds nest: the drives are dropped by the last release, and a release without a hold changes
// nothing. A drive still referenced elsewhere lives on until that reference ends.
void LinuxDos::releaseMedia() {
    if (holds_ > 0 && --holds_ == 0) heldDrives_ = {};
}

// Number 0 stands for the current drive. A bad number and a drive that fails to open both give the
// default registers, not an exception.
DiskFreeSpaceRegisters LinuxDos::diskFreeSpace(int driveNumber) {
    if (driveNumber == 0) driveNumber = currentDrive() + 1;
    if (driveNumber != 1 && driveNumber != 2) return {};
    try {
        return openDriveFor(static_cast<char>('A' + driveNumber - 1))->freeSpace();
    } catch (const DosError&) {
        return {};
    }
}

bool LinuxDos::getFileAttributes(const std::string& path, std::uint16_t& attributes) {
    std::optional<std::uint8_t> found;
    try {
        if (isDrivePath(path)) {
            const DosPath dosPath = parseDosPath(path);
            found = openDriveFor(dosPath.drive)->attributes(dosPath.components);
        } else if (path.find_first_of("?*") == std::string::npos) {
            // A name with ? or * does not get here; found stays empty and the call returns false.
            found = hostAttributes(resolveHostPath(path));
        }
    } catch (const DosError&) {
        return false;
    }
    // On failure the caller's attributes keep their old value.
    if (found) attributes = *found;
    return found.has_value();
}

// Returns 0 with the first match in findBuffer, else 1. Failures before the search is registered
// leave findBuffer as it was.
int LinuxDos::findFirst(const std::string& pattern, std::uint16_t attributeMask,
                        std::string& findBuffer) {
    Search search;
    char drive = 0;
    try {
        if (isDrivePath(pattern)) {
            DosPath dosPath = parseDosPath(pattern);
            // A bare drive root has no last component to use as the pattern, and back() needs one.
            if (dosPath.components.empty()) return 1;
            drive = dosPath.drive;
            search.pattern = toFcbName(dosPath.components.back());
            dosPath.components.pop_back();
            // The medium is read once per search: later entries come from this snapshot.
            search.entries = openDriveFor(drive)->listDirectory(dosPath.components);
        } else {
            // "*.TXT" searches ".", "/X" searches "/", and "/a/b/X" searches "/a/b".
            const std::size_t slash = pattern.rfind('/');
            const std::string directory = slash == std::string::npos ? "."
                                          : slash == 0               ? "/"
                                                                     : pattern.substr(0, slash);
            const std::string name =
                slash == std::string::npos ? pattern : pattern.substr(slash + 1);
            if (name.empty()) return 1;
            search.pattern = toFcbName(name);
            search.entries = hostEntries(directory);
        }
    } catch (const DosError&) {
        return 1;
    }

    // When the counter wraps round, 0 is skipped and the ids go on from 1.
    const std::uint32_t id = nextSearchId_++;
    if (nextSearchId_ == 0) nextSearchId_ = 1;
    // Copied now because search is moved into searches_ on the next line, while the record still
    // needs the pattern.
    const FcbName fcbPattern = search.pattern;
    searches_[id] = std::move(search);
    while (searches_.size() > searchesKept) searches_.erase(searches_.begin());

    FindRecord record;
    record.state[driveAt] = drive;
    std::copy(fcbPattern.begin(), fcbPattern.end(), record.state.begin() + patternAt);
    record.state[maskAt] = static_cast<char>(attributeMask & 0xFF);
    putDword(record.state.data(), searchIdAt, id);
    encodeFindRecord(record, findBuffer);  // a search that finds nothing leaves its state too
    return continueSearch(id, 0, attributeMask, findBuffer);
}

// The length check comes first because getDword reads up to byte 20 unchecked. The mask used is
// the argument, not the one stored in the record.
int LinuxDos::findNext(std::string& findBuffer, std::uint16_t attributeMask) {
    if (findBuffer.size() != kFindRecordLength) return 1;
    return continueSearch(getDword(findBuffer.data(), searchIdAt),
                          getDword(findBuffer.data(), indexAt), attributeMask, findBuffer);
}

// Both find calls end here. An id that was dropped or has run to its end gives 1, the same as no
// more matches.
int LinuxDos::continueSearch(std::uint32_t id, std::uint32_t index, std::uint16_t attributeMask,
                             std::string& findBuffer) {
    auto found = searches_.find(id);
    if (found == searches_.end()) return 1;
    const Search& search = found->second;
    for (std::size_t i = index; i < search.entries.size(); ++i) {
        const DriveEntry& e = search.entries[i];
        if (!fcbMatches(search.pattern, e.dosName) ||
            !attributeMaskAdmits(attributeMask, e.attributes))
            continue;
        // A match at entry 4 stores 5, so the next call starts just after it.
        putDword(findBuffer.data(), indexAt, static_cast<std::uint32_t>(i + 1));
        // Hides the iterator of the same name inside the loop; the erase below uses the iterator.
        FindRecord found;
        found.attributes = e.attributes;
        found.time = e.time;
        found.date = e.date;
        found.size = e.size;
        found.name = fcbDisplayName(e.dosName);
        encodeFoundEntry(found, findBuffer);
        return 0;
    }
    // The reference search points into this element, so nothing may use it after the erase.
    searches_.erase(found);
    return 1;
}

std::unique_ptr<DosFile> LinuxDos::openFile(const std::string& path, FileMode mode) {
    if (isDrivePath(path)) {
        const DosPath dosPath = parseDosPath(path);
        // Outside a hold this drive reference ends with the statement, so the returned file must
        // keep what it needs by itself. Errors pass to the caller here, unlike in
        // getFileAttributes.
        return openDriveFor(dosPath.drive)->openFile(dosPath.components, mode);
    }
    return openHostFile(path, mode);
}

void LinuxDos::replaceFile(const std::string& path, std::string_view content) {
    if (isDrivePath(path)) {
        const DosPath dosPath = parseDosPath(path);
        openDriveFor(dosPath.drive)->replaceFile(dosPath.components, content);
        return;
    }
    replaceHostFile(path, content);
}

std::uint8_t LinuxDos::printerStatus(int port) {
    // Checked before indexing: ports 1 and 2 are elements 0 and 1.
    if (port != 1 && port != 2) return printer_status::notReady;
    return printers_[port - 1].status();
}

std::unique_ptr<PrinterChannel> LinuxDos::openPrinter(int port) {
    if (port != 1 && port != 2) return PrinterPort({PrinterKind::device, ""}).open();
    return printers_[port - 1].open();
}

// The path is passed on without a test for a drive letter, with the same timeout as the printer
// ports.
std::unique_ptr<PrinterChannel> LinuxDos::openOutput(const std::string& path) {
    return openOutputChannel(path, printerTimeout_ms_);
}

std::optional<std::uint32_t> LinuxDos::mediaSerialNumber(int driveNumber) {
    if (driveNumber != 1 && driveNumber != 2) return std::nullopt;
    try {
        return openDriveFor(static_cast<char>('A' + driveNumber - 1))->volumeSerial();
    } catch (const DosError&) {
        return std::nullopt;
    }
}

// Empty means a bad drive number; a drive that cannot be opened throws DosError, where
// mediaSerialNumber would return nullopt.
std::optional<DiskTree> LinuxDos::readDiskTree(int driveNumber, const TreeOptions& options) {
    if (driveNumber != 1 && driveNumber != 2) return std::nullopt;
    return openDriveFor(static_cast<char>('A' + driveNumber - 1))->readTree(options);
}

std::string LinuxDos::driveSourcePath(int driveNumber) {
    if (driveNumber != 1 && driveNumber != 2) return {};
    return driveSource(static_cast<char>('A' + driveNumber - 1));
}

void LinuxDos::runCommandInterpreter() {
    // The screen is cleared and the shell's prompt alone would not say how to come back.
    constexpr std::string_view kHowToReturn = "Type exit to return to Quillmark.\n";
    // Written just to a terminal, so redirected output stays free of it. A failed write is
    // ignored, as the shell can start without the hint.
    if (isatty(STDOUT_FILENO) == 1)
        (void)!write(STDOUT_FILENO, kHowToReturn.data(), kHowToReturn.size());
    // The qualifier is needed: inside this member the bare name finds the member itself, which
    // hides the function of the namespace.
    qm::runCommandInterpreter(commandInterpreterCandidates(setting(environment_, "COMSPEC"),
                                                           setting(environment_, "SHELL")));
}

}  // namespace qm
