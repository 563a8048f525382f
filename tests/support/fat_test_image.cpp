/*
 * Builds FAT disk images by running mkfs.fat and mtools as child processes, and turns mdir's
 * listing into the forms the catalog uses. The image methods go through mustRun, which turns a
 * failed command into an exception carrying its output. The image lives on disk and the object
 * keeps just paths, so each change is visible to the next command. Contents pass through a scratch
 * file beside the image, which mcopy then copies in.
 */
#include "fat_test_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qm::test {

// Output is read to its end before waitpid, since a child with more to say than the pipe holds
// would otherwise block while the parent waited for it.
CommandResult runCommand(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Both streams share one pipe, so error messages appear in the result along with normal
        // output.
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        // Set after the fork, so the test program's own environment stays unchanged.
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; 127 is the shell's code for a command not found. _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held this end open, read would never report the end of the output.
    close(out[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which mustRun treats as a failure.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string mustRun(const std::vector<std::string>& argv) {
    CommandResult result = runCommand(argv);
    if (result.exitCode != 0) {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        throw std::runtime_error(line + "failed: " + result.output);
    }
    return result.output;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void setLocalModificationTime(const std::string& path, const std::string& localTime) {
    std::tm tm{};
    std::istringstream in(localTime);
    char dash, colon;
    in >> tm.tm_year >> dash >> tm.tm_mon >> dash >> tm.tm_mday >> tm.tm_hour >> colon >>
        tm.tm_min >> colon >> tm.tm_sec;
    // tm counts years from 1900 and months from 0, so 1990-01-05 becomes year 90, month 0, day 5.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed on " + path);
}

FatTestImage::FatTestImage(const TempDir& dir, const std::string& name, int kilobytes,
                           const std::vector<std::string>& mkfsOptions)
    : path_(dir / name), scratch_(dir / (name + ".file")) {
    std::vector<std::string> argv{"mkfs.fat", "-C"};
    argv.insert(argv.end(), mkfsOptions.begin(), mkfsOptions.end());
    argv.push_back(path_);
    argv.push_back(std::to_string(kilobytes));
    mustRun(argv);
}

void FatTestImage::addFile(const std::string& dosName, const std::string& content,
                           const std::string& localTime) {
    writeFile(scratch_, content);
    // Must follow the write, which sets the time to now; mcopy's -m then carries this time into
    // the directory entry. Its -o replaces an existing file of that name without asking.
    if (!localTime.empty()) setLocalModificationTime(scratch_, localTime);
    mustRun({"mcopy", "-o", "-m", "-i", path_, scratch_, "::" + dosName});
}

void FatTestImage::addDirectory(const std::string& dosName) {
    mustRun({"mmd", "-i", path_, "::" + dosName});
}

void FatTestImage::setAttributes(const std::string& dosName, const std::string& flags) {
    mustRun({"mattrib", "-i", path_, flags, "::" + dosName});
}

void FatTestImage::setLabel(const std::string& label) {
    mustRun({"mlabel", "-i", path_, "::" + label});
}

void FatTestImage::remove(const std::string& dosName) {
    mustRun({"mdel", "-i", path_, "::" + dosName});
}

std::string FatTestImage::mdir() const { return mustRun({"mdir", "-a", "-i", path_, "::"}); }

std::uint64_t FatTestImage::mdirBytesFree() const {
    const std::string listing = mdir();
    const long long freeBytes = parseMdir(listing).freeBytes;
    // parseMdir leaves freeBytes at -1 when the listing has no "bytes free" line.
    if (freeBytes < 0) throw std::runtime_error("mdir: " + listing);
    return static_cast<std::uint64_t>(freeBytes);
}

std::vector<std::uint8_t> FatTestImage::bytes() const {
    const std::string content = readFile(path_);
    return {content.begin(), content.end()};
}

void FatTestImage::writeBytes(const std::vector<std::uint8_t>& bytes) const {
    writeFile(path_, std::string(bytes.begin(), bytes.end()));
}

MdirListing parseMdir(const std::string& text) {
    MdirListing listing;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(" Volume in drive : is ", 0) == 0) {
            listing.volumeLabel = line.substr(22);
            // For an all-blank label find_last_not_of returns npos, and npos + 1 is 0, so the
            // whole text is erased.
            listing.volumeLabel.erase(listing.volumeLabel.find_last_not_of(' ') + 1);
        } else if (line.find("bytes free") != std::string::npos) {
            std::string digits;
            // mdir separates groups of digits, so only the digits are gathered: "1 213 952"
            // becomes 1213952.
            for (char c : line.substr(0, line.find("bytes free"))) {
                if (c >= '0' && c <= '9') digits += c;
            }
            // An entry line has the name in columns 0 to 7, a blank, and the extension in columns
            // 9 to 11. The length test comes first, so that line[8] and the substr calls stay
            // within the line.
            listing.freeBytes = std::stoll(digits);
        } else if (line.size() > 12 && line[8] == ' ' && line[0] != ' ' &&
                   line.rfind("Directory for", 0) != 0) {
            std::string base = line.substr(0, 8);
            std::string ext = line.substr(9, 3);
            base.erase(base.find_last_not_of(' ') + 1);
            ext.erase(ext.find_last_not_of(' ') + 1);
            MdirEntry e;
            e.name = ext.empty() ? base : base + "." + ext;
            // Pads to the catalog's width; eight characters, a dot and three more make exactly 12,
            // so nothing is cut off.
            e.name.resize(12, ' ');
            std::istringstream fields(line.substr(12));
            std::string size, date;
            // Reads three fields only, so a long name after the time is ignored.
            fields >> size >> date >> e.hourMinute;
            e.size = size == "<DIR>" ? "  <DIR>" : std::string(7 - size.size(), ' ') + size;
            if (size == "<DIR>") {
                e.date = std::string(10, ' ');
            } else {  // yyyy-mm-dd
                // "1990-01-05" gives month 1 and becomes " 1-05-1990"; the blank keeps the width
                // at ten.
                const int month = std::stoi(date.substr(5, 2));
                e.date = (month < 10 ? " " : "") + std::to_string(month) + "-" +
                         date.substr(8, 2) + "-" + date.substr(0, 4);
            }
            listing.entries.push_back(e);
        }
    }
    return listing;
}

std::string hourMinuteOf(const std::string& time12) {
    int hour = std::stoi(time12.substr(0, 2));
    const bool pm = time12.substr(8, 2) == "pm";
    // Twelve becomes 0 before the afternoon's 12 is added, so "12:30:00pm" gives "12:30" and not
    // "24:30".
    if (hour == 12) hour = 0;
    if (pm) hour += 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%s", hour, time12.substr(3, 2).c_str());
    return text;
}

}  // namespace qm::test
