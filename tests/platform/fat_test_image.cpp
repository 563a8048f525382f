/*
 * Builds FAT disk images for tests by driving mkfs.fat and the mtools commands as child processes.
 * Each image operation assembles an argument list and goes through mustRun, which turns a non-zero
 * exit into an exception carrying the command line and its output. File contents reach the image
 * through one scratch file beside it, rewritten for each added file. The image and scratch file
 * live in the caller's TempDir, so that object must outlive the FatTestImage.
 */
#include "fat_test_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qm::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-drives-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit leaves without running the parent's atexit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    // While the parent holds a write end, read never reports end of file. The output is drained
    // before waitpid, because a child blocked on a full pipe would never exit.
    close(out[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit by signal becomes -1, which mustRun also treats as failure.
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
    // tm counts years from 1900 and months from 0: "2024-03-05" becomes year 124, month 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed on " + path);
}

FatTestImage::FatTestImage(const TempDir& dir, const std::string& name, int kilobytes,
                           const std::vector<std::string>& mkfsOptions)
    : path_(dir / name), scratch_(dir / (name + ".file")) {
    // -C makes mkfs.fat create the image file itself, sized in 1024-byte blocks: 1440 gives
    // 1474560 bytes.
    std::vector<std::string> argv{"mkfs.fat", "-C"};
    argv.insert(argv.end(), mkfsOptions.begin(), mkfsOptions.end());
    argv.push_back(path_);
    argv.push_back(std::to_string(kilobytes));
    mustRun(argv);
}

void FatTestImage::addFile(const std::string& dosName, const std::string& content,
                           const std::string& localTime) {
    writeFile(scratch_, content);
    if (!localTime.empty()) setLocalModificationTime(scratch_, localTime);
    // -o overwrites an existing name without asking, and -m carries the scratch file's
    // modification time into the image, so the time must be set before this copy.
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

std::uint64_t FatTestImage::mdirBytesFree() const {
    const std::string listing = mustRun({"mdir", "-a", "-i", path_, "::"});
    const std::size_t at = listing.find("bytes free");
    if (at == std::string::npos) throw std::runtime_error("mdir: " + listing);
    // Takes the digits between the start of the line and "bytes free", skipping the group
    // separators: "1 457 664 bytes free" gives 1457664.
    std::size_t start = listing.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < at; ++i) {
        if (listing[i] >= '0' && listing[i] <= '9') value = value * 10 + (listing[i] - '0');
    }
    return value;
}

std::vector<std::uint8_t> FatTestImage::bytes() const {
    const std::string content = readFile(path_);
    return {content.begin(), content.end()};
}

void FatTestImage::writeBytes(const std::vector<std::uint8_t>& bytes) const {
    writeFile(path_, std::string(bytes.begin(), bytes.end()));
}

}  // namespace qm::test
