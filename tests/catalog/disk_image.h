/*
 * Builds FAT images by running shell tools and turns their directory listing into text that can be
 * compared with catalog rows. A temporary directory is made first, an image is created in it, and
 * files are then written to the host side and copied onto the image. Each step goes through one
 * command runner, which records a test failure but lets the caller carry on. The listing parser
 * rewrites names, sizes and dates into the catalog's column forms, so that a test can compare
 * strings directly.
 */
#pragma once
// Real FAT diskette images made with mkfs.fat and mtools in a temporary directory, and what
// mdir says about them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

// Runs a shell command; returns its standard output. Fails the test when it exits non-zero.
inline std::string runCommand(const std::string& command) {
    std::string output;
    // Error output is merged into the captured text, so a failing tool's own message appears in
    // the test report.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code; WEXITSTATUS has a meaning only after WIFEXITED
    // holds. The check is not fatal, so the output is still returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    return output;
}

// Inside single quotes the shell treats nothing as special, so a quote must close the string,
// appear escaped and reopen it: it's becomes 'it'\''s'.
inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A temporary directory removed with everything in it.
struct TempDirectory {
    std::filesystem::path path;
    TempDirectory() {
        // mkdtemp replaces the six X characters in place, so it needs a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-disk-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDirectory() {
        std::error_code ignored;
        // The error_code form reports file system errors instead of throwing from a destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// One image file; the helpers put files on it the way a user's diskette would get them.
struct DiskImage {
    // Held by reference: the directory must outlive the image.
    const TempDirectory& dir;
    std::string image;

    // kilobytes: 360, 720, 1440, 2880. label empty: no volume label.
    DiskImage(const TempDirectory& dir_, const std::string& name, int kilobytes,
              const std::string& label, const std::string& extraOptions = "")
        : dir(dir_), image(dir_.file(name)) {
        // extraOptions goes to the shell unquoted, so one string can carry several options.
        runCommand("mkfs.fat -C " + shellQuoted(image) + " " + std::to_string(kilobytes) + " " +
                   extraOptions + (label.empty() ? "" : " -n " + shellQuoted(label)));
    }

    // A file of size bytes with its modification time (e.g. "1990-01-05 13:07:58").
    void addFile(const std::string& dosName, std::size_t size, const std::string& when = "",
                 const std::string& attributes = "") {
        // The counter gives each host file a new name; the DOS name is applied by the copy.
        const std::string host = dir.file("host-" + std::to_string(counter++));
        std::ofstream(host, std::ios::binary) << std::string(size, 'x');
        // The time must be set before the copy, since mcopy -m carries the host file's
        // modification time onto the image.
        if (!when.empty()) runCommand("touch -d " + shellQuoted(when) + " " + shellQuoted(host));
        runCommand("mcopy -m -i " + shellQuoted(image) + " " + shellQuoted(host) + " " +
                   shellQuoted("::" + dosName));
        if (!attributes.empty()) setAttributes(dosName, attributes);
    }
    void addDirectory(const std::string& dosName) {
        runCommand("mmd -i " + shellQuoted(image) + " " + shellQuoted("::" + dosName));
    }
    void setAttributes(const std::string& dosName, const std::string& attributes) {
        runCommand("mattrib -i " + shellQuoted(image) + " " + attributes + " " +
                   shellQuoted("::" + dosName));
    }
    void remove(const std::string& dosName) {
        runCommand("mdel -i " + shellQuoted(image) + " " + shellQuoted("::" + dosName));
    }
    // The -a option includes hidden files, which the catalog lists too.
    std::string mdir() const { return runCommand("mdir -a -i " + shellQuoted(image) + " ::"); }

    int counter = 0;
};

// An entry line of `mdir -a`, in the catalog's forms.
struct MdirEntry {
    std::string name;      // "README.TXT  "
    std::string size;      // "   1234" or "  <DIR>"
    std::string date;      // " 1-05-1990"
    std::string hourMinute;  // "13:07"
};

// Entries keep the order in which mdir printed them. freeBytes stays -1 when no such line was
// found.
struct MdirListing {
    std::string volumeLabel;
    std::vector<MdirEntry> entries;
    long long freeBytes = -1;
};

inline MdirListing parseMdir(const std::string& text) {
    MdirListing listing;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(" Volume in drive : is ", 0) == 0) {
            // The prefix is 22 characters long. For a blank label find_last_not_of gives npos, and
            // npos + 1 is 0, so the whole text is erased.
            listing.volumeLabel = line.substr(22);
            listing.volumeLabel.erase(listing.volumeLabel.find_last_not_of(' ') + 1);
        } else if (line.find("bytes free") != std::string::npos) {
            std::string digits;
            // The figure is printed in groups, so "1 457 664" is gathered into 1457664.
            for (char c : line.substr(0, line.find("bytes free"))) {
                if (c >= '0' && c <= '9') digits += c;
            }
            listing.freeBytes = std::stoll(digits);
        } else if (line.size() > 12 && line[8] == ' ' && line[0] != ' ' &&
                   line.rfind("Directory for", 0) != 0) {
            // The short name takes eight columns, a space, then three columns of extension,
            // without a dot.
            std::string base = line.substr(0, 8);
            std::string ext = line.substr(9, 3);
            base.erase(base.find_last_not_of(' ') + 1);
            ext.erase(ext.find_last_not_of(' ') + 1);
            MdirEntry e;
            e.name = ext.empty() ? base : base + "." + ext;
            e.name.resize(12, ' ');
            // Size, date and time follow from column 12; a long name after them is left unread.
            std::istringstream fields(line.substr(12));
            std::string size, date;
            fields >> size >> date >> e.hourMinute;
            // Right-aligned in seven columns, enough for the size of a file on a 2880 KB diskette.
            e.size = size == "<DIR>" ? "  <DIR>" : std::string(7 - size.size(), ' ') + size;
            if (size == "<DIR>") {
                // The catalog blanks the date of a directory, so the one mdir prints is dropped.
                e.date = std::string(10, ' ');
            } else {  // yyyy-mm-dd
                // stoi drops the leading zero: 1990-01-05 becomes " 1-05-1990".
                const int month = std::stoi(date.substr(5, 2));
                e.date = (month < 10 ? " " : "") + std::to_string(month) + "-" +
                         date.substr(8, 2) + "-" + date.substr(0, 4);
            }
            listing.entries.push_back(e);
        }
    }
    return listing;
}

// " 1:07:58pm" as "13:07", "12:30:00am" as "0:30" (mdir's form).
inline std::string hourMinuteOf(const std::string& time12) {
    int hour = std::stoi(time12.substr(0, 2));
    const bool pm = time12.substr(8, 2) == "pm";
    // Twelve must become 0 before the pm hours are added: 12:00pm gives 0 + 12 = 12, where the
    // other order would give 24.
    if (hour == 12) hour = 0;
    if (pm) hour += 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%s", hour, time12.substr(3, 2).c_str());
    return text;
}

}  // namespace qm::test
