#pragma once
// An in-memory DOS for headless tests: drives with directory entries, host files, printers whose
// status and failures a test sets.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/dos_words.h"

namespace qm::test {

struct FakeEntry {
    std::string name;  // as DOS returns it, e.g. "README.TXT"
    std::uint8_t attributes = dos_attr::archive;
    std::uint16_t timeWord = 0;
    std::uint16_t dateWord = 0;
    std::uint32_t size = 0;
};

struct FakeDrive {
    bool ready = true;
    DiskFreeSpaceRegisters space{2, 100, 512, 354};
    std::vector<FakeEntry> entries;
    int notReadyOpens = 0;  // the next n probe opens answer 71, then the drive is ready
    int openError = 0;            // opens past the first opensBeforeError raise it (70: the
    int opensBeforeError = 0;     // user may not read the drive), with openErrorDetail
    std::string openErrorDetail;
    std::optional<std::uint32_t> serial;  // the boot sector's volume serial number
    std::string source;                   // the host path the drive stands for
};

struct FakePrinter {
    std::uint8_t status = 0x90;  // selected, not busy
    std::string output;
    int closes = 0;
    long failAfterBytes = -1;  // a write that would pass this many bytes raises failError
    int failError = 25;
    // A print command: the output of each job it ended, in order.
    bool takesJobs = false;
    std::vector<std::string> jobs;
    int jobError = 0;       // endJob raises it (the command failed its job) ...
    std::string jobMessages;  // ... with these words of the command's standard error
    int waitAsked = -1;     // endJob asks the wait this many times (-1: not at all) ...
    bool gaveUp = false;    // ... and so learnt that the user gave up
    std::size_t jobStart = 0;
};

class FakeDos : public Dos {
public:
    std::map<char, FakeDrive> drives{{'A', {}}, {'B', {}}};
    std::map<std::string, std::string> files;  // host files by path
    // Checked before the path is sorted into drive or host file, so it works for both.
    std::map<std::string, int> failingPaths;   // opening (or replacing) the path raises
    std::map<std::string, int> failingWrites;  // writing to the opened path raises
    FakePrinter printers[3];                   // ports 1 and 2
    int shellRuns = 0;

    // Counts from 0 for drive A, as DOS does here, while the drive numbers passed to the other
    // calls count from 1.
    int currentDrive() override { return 0; }

    DiskFreeSpaceRegisters diskFreeSpace(int driveNumber) override {
        auto it = drives.find(char('A' + driveNumber - 1));
        // An unknown or unready drive is reported by default registers, not by an exception.
        if (it == drives.end() || !it->second.ready) return {};
        return it->second.space;
    }

    bool getFileAttributes(const std::string& path, std::uint16_t& attributes) override {
        attributes = dos_attr::archive;
        if (files.count(path)) return true;
        if (FakeDrive* d = driveOf(path)) return d->ready && find(*d, path.substr(3)) != nullptr;
        return false;
    }

    int findFirst(const std::string& pattern, std::uint16_t mask, std::string& buffer) override {
        FindRecord record;
        encodeFindRecord(record, buffer);
        FakeDrive* d = driveOf(pattern);
        if (!d || !d->ready) return 1;
        record.state[0] = pattern[0];
        setIndex(record, 0);
        return fill(*d, record, mask, buffer);
    }

    int findNext(std::string& buffer, std::uint16_t mask) override {
        if (buffer.size() != kFindRecordLength) return 1;
        FindRecord record = decodeFindRecord(buffer);
        FakeDrive* d = driveOf(std::string(1, record.state[0]) + ":");
        if (!d) return 1;
        setIndex(record, index(record) + 1);
        return fill(*d, record, mask, buffer);
    }

    std::unique_ptr<DosFile> openFile(const std::string& path, FileMode mode) override {
        if (auto f = failingPaths.find(path); f != failingPaths.end()) throw DosError(f->second);
        if (FakeDrive* d = driveOf(path)) {
            if (d->notReadyOpens > 0) {
                --d->notReadyOpens;
                throw DosError(dos_error::diskNotReady);
            }
            if (!d->ready) throw DosError(dos_error::diskNotReady);
            if (d->openError != 0 && d->opensBeforeError-- <= 0)
                throw DosError(d->openError, 0, d->openErrorDetail);
            if (mode != FileMode::input) throw DosError(dos_error::permissionDenied);
            if (!find(*d, path.substr(3))) throw DosError(dos_error::fileNotFound);
            return std::make_unique<File>(std::string(), nullptr);
        }
        if (mode == FileMode::input) {
            auto it = files.find(path);
            if (it == files.end()) throw DosError(dos_error::fileNotFound);
            return std::make_unique<File>(it->second, nullptr);
        }
        if (mode == FileMode::output) files[path].clear();
        auto failing = failingWrites.find(path);
        return std::make_unique<File>(std::string(), &files[path],
                                      failing == failingWrites.end() ? 0 : failing->second);
    }

    void replaceFile(const std::string& path, std::string_view content) override {
        // Thrown before the assignment, so a failed replacement leaves the old content in place.
        if (auto f = failingPaths.find(path); f != failingPaths.end()) throw DosError(f->second);
        files[path] = std::string(content);
    }

    std::uint8_t printerStatus(int port) override { return printers[port].status; }

    std::unique_ptr<PrinterChannel> openPrinter(int port) override {
        // The channel refers to the printer and does not copy it, so a channel opened again on the
        // same port adds to the same output.
        return std::make_unique<PrinterFile>(printers[port]);
    }

    void runCommandInterpreter() override { ++shellRuns; }

    std::optional<std::uint32_t> mediaSerialNumber(int driveNumber) override {
        auto it = drives.find(char('A' + driveNumber - 1));
        // No value stands for a missing drive, an unready one and one without a serial number
        // alike.
        if (it == drives.end() || !it->second.ready) return std::nullopt;
        return it->second.serial;
    }
    std::string driveSourcePath(int driveNumber) override {
        auto it = drives.find(char('A' + driveNumber - 1));
        return it == drives.end() ? std::string() : it->second.source;
    }

private:
    class File : public DosFile {
    public:
        // A null sink makes the file read-only; with a sink the content is empty and writes go to
        // the string it points to.
        File(std::string content, std::string* sink, int writeError = 0)
            : content_(std::move(content)), sink_(sink), writeError_(writeError) {}
        std::size_t read(char* buffer, std::size_t size) override {
            // At the end of the content this is 0, which is how the reader learns of it.
            std::size_t n = std::min(size, content_.size() - pos_);
            std::memcpy(buffer, content_.data() + pos_, n);
            pos_ += n;
            return n;
        }
        void write(std::string_view bytes) override {
            if (!sink_) throw DosError(dos_error::badFileName + 2);  // bad file mode
            if (writeError_ != 0) throw DosError(writeError_);
            sink_->append(bytes);
        }
        void close() override {}

    private:
        std::string content_;
        std::size_t pos_ = 0;
        std::string* sink_;
        int writeError_;
    };

    class PrinterFile : public PrinterChannel {
    public:
        explicit PrinterFile(FakePrinter& p) : p_(p) {}
        void write(std::string_view bytes) override {
            if (p_.failAfterBytes >= 0 &&
                static_cast<long>(p_.output.size() + bytes.size()) > p_.failAfterBytes)
                throw DosError(p_.failError);
            p_.output.append(bytes);
        }
        void close() override { ++p_.closes; }
        bool takesJobs() const override { return p_.takesJobs; }
        bool jobOpen() const override { return p_.takesJobs && p_.output.size() > p_.jobStart; }
        bool endJob(const CommandWait& wait) override {
            if (!jobOpen()) return true;
            p_.jobs.push_back(p_.output.substr(p_.jobStart));
            p_.jobStart = p_.output.size();
            for (int i = 0; i < p_.waitAsked && wait; ++i) {
                if (!wait(p_.waitAsked - i)) {
                    p_.gaveUp = true;
                    return false;
                }
            }
            if (p_.jobError) {
                DosError error(p_.jobError);
                error.commandMessages = p_.jobMessages;
                throw error;
            }
            return true;
        }

    private:
        FakePrinter& p_;
    };

    FakeDrive* driveOf(const std::string& path) {
        if (path.size() < 2 || path[1] != ':') return nullptr;
        auto it = drives.find(char(std::toupper(static_cast<unsigned char>(path[0]))));
        return it == drives.end() ? nullptr : &it->second;
    }
    static const FakeEntry* find(const FakeDrive& d, const std::string& name) {
        for (const auto& e : d.entries) {
            if (e.name.size() != name.size()) continue;
            bool same = std::equal(e.name.begin(), e.name.end(), name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            });
            if (same) return &e;
        }
        return nullptr;
    }
    // The search state: the drive letter, then the index of the entry found, 16-bit.
    static int index(const FindRecord& r) {
        return static_cast<unsigned char>(r.state[1]) | static_cast<unsigned char>(r.state[2]) << 8;
    }
    static void setIndex(FindRecord& r, int i) {
        r.state[1] = char(i & 0xFF);
        r.state[2] = char(i >> 8);
    }
    // Puts entry index(record) (or the next one the mask admits) into the buffer.
    int fill(const FakeDrive& d, FindRecord& record, std::uint16_t mask, std::string& buffer) {
        int i = index(record);
        while (i < static_cast<int>(d.entries.size()) &&
               !attributeMaskAdmits(mask, d.entries[i].attributes))
            ++i;
        if (i >= static_cast<int>(d.entries.size())) return 1;
        setIndex(record, i);
        const FakeEntry& e = d.entries[i];
        record.attributes = e.attributes;
        record.time = e.timeWord;
        record.date = e.dateWord;
        record.size = e.size;
        record.name = e.name;
        encodeFindRecord(record, buffer);
        return 0;
    }
};

// A Dos that works on one a test keeps, for code that takes ownership of the Dos it is given.
class BorrowedDos : public Dos {
public:
    // Keeps a reference only: destroying this object leaves the other Dos alone, which must live
    // at least as long.
    explicit BorrowedDos(Dos& dos) : dos_(dos) {}
    int currentDrive() override { return dos_.currentDrive(); }
    DiskFreeSpaceRegisters diskFreeSpace(int drive) override { return dos_.diskFreeSpace(drive); }
    bool getFileAttributes(const std::string& path, std::uint16_t& attributes) override {
        return dos_.getFileAttributes(path, attributes);
    }
    int findFirst(const std::string& pattern, std::uint16_t mask, std::string& buffer) override {
        return dos_.findFirst(pattern, mask, buffer);
    }
    int findNext(std::string& buffer, std::uint16_t mask) override {
        return dos_.findNext(buffer, mask);
    }
    std::unique_ptr<DosFile> openFile(const std::string& path, FileMode mode) override {
        return dos_.openFile(path, mode);
    }
    void replaceFile(const std::string& path, std::string_view content) override {
        dos_.replaceFile(path, content);
    }
    std::uint8_t printerStatus(int port) override { return dos_.printerStatus(port); }
    std::unique_ptr<PrinterChannel> openPrinter(int port) override {
        return dos_.openPrinter(port);
    }
    void runCommandInterpreter() override { dos_.runCommandInterpreter(); }
    std::optional<std::uint32_t> mediaSerialNumber(int drive) override {
        return dos_.mediaSerialNumber(drive);
    }
    std::string driveSourcePath(int drive) override { return dos_.driveSourcePath(drive); }

private:
    Dos& dos_;
};

// An in-memory DOS that counts the find next calls, to show where a scan stops.
class CountingDos : public FakeDos {
public:
    int findNextCalls = 0;
    int findNext(std::string& buffer, std::uint16_t mask) override {
        // Counts the call that finds nothing as well: a full scan of 3 entries takes findFirst and
        // 3 calls here, two hits and the miss that ends it.
        ++findNextCalls;
        return FakeDos::findNext(buffer, mask);
    }
};

}  // namespace qm::test
