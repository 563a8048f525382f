#pragma once
// Real FAT images for the drive tests, made with mkfs.fat and mtools in a temporary directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

// A fresh directory under the system temporary directory, removed with everything in it.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs a program with its arguments (no shell), MTOOLS_SKIP_CHECK=1 in its environment.
CommandResult runCommand(const std::vector<std::string>& argv);
// Runs it and throws std::runtime_error with its output when it fails.
std::string mustRun(const std::vector<std::string>& argv);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
// Sets a file's modification time from a local time "YYYY-MM-DD HH:MM:SS".
void setLocalModificationTime(const std::string& path, const std::string& localTime);

// A FAT image file built step by step with mtools.
class FatTestImage {
public:
    // mkfs.fat -C path kilobytes, with extra options before the path.
    FatTestImage(const TempDir& dir, const std::string& name, int kilobytes,
                 const std::vector<std::string>& mkfsOptions = {});
    const std::string& path() const { return path_; }

    // Copies content in as dosName, with the given local modification time when not empty.
    void addFile(const std::string& dosName, const std::string& content,
                 const std::string& localTime = {});
    void addDirectory(const std::string& dosName);
    void setAttributes(const std::string& dosName, const std::string& flags);  // "+h", "+s", "+r"
    void setLabel(const std::string& label);
    void remove(const std::string& dosName);
    // Bytes free as mdir reports them.
    std::uint64_t mdirBytesFree() const;

    std::vector<std::uint8_t> bytes() const;
    void writeBytes(const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
    std::string scratch_;
};

}  // namespace qm::test
