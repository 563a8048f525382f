#pragma once
// Real FAT images for the tests, made with mkfs.fat and mtools in a temporary directory, and what
// mdir says about them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {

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
    // mkfs.fat -C path kilobytes, with extra options before the path ({"-n", "LABEL"}, ...).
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
    // What `mdir -a` lists for the root directory.
    std::string mdir() const;
    // Bytes free as mdir reports them.
    std::uint64_t mdirBytesFree() const;

    std::vector<std::uint8_t> bytes() const;
    void writeBytes(const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
    std::string scratch_;
};

// An entry line of `mdir -a`, in the catalog's forms.
struct MdirEntry {
    std::string name;        // "README.TXT  "
    std::string size;        // "   1234" or "  <DIR>"
    std::string date;        // " 1-05-1990"
    std::string hourMinute;  // "13:07"
};

struct MdirListing {
    std::string volumeLabel;
    std::vector<MdirEntry> entries;
    long long freeBytes = -1;
};

MdirListing parseMdir(const std::string& text);

// " 1:07:58pm" as "13:07", "12:30:00am" as "0:30" (mdir's form).
std::string hourMinuteOf(const std::string& time12);

}  // namespace qm::test
