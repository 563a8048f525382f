#include "shell/batch_run.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "catalog/comments.h"
#include "catalog/read_disk.h"
#include "config/config_file.h"
#include "console/console.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "platform/headless_devices.h"
#include "program.h"
#include "services/directory_scan.h"
#include "services/dos_services.h"
#include "shell/collection_catalog.h"

namespace qm {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (std::tolower(static_cast<unsigned char>(c)) != tail[i]) return false;
    }
    return true;
}

std::string describe(const DosError& error) {
    switch (error.number) {
    case dos_error::diskNotReady: return "no FAT file system, or no medium (disk not ready)";
    case dos_error::diskMediaError: return "the medium cannot be read (disk-media error)";
    case dos_error::permissionDenied: return "permission denied";
    default: return "error " + std::to_string(error.number);
    }
}

// The disk comment lines of the comments file: at most five, cut to the width, "^" centred.
bool readComments(const std::string& path, int labelSize, DiskComments& comments,
                  std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot open the comments file " + path + ": " + std::strerror(errno);
        return false;
    }
    int width = labelSize > 2 ? 42 : 54;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (count == 5) {
            problem = "the comments file " + path + " has more than five lines";
            return false;
        }
        if (static_cast<int>(line.size()) > width) line.resize(width);
        centreComment(line, width);
        comments.lines[count++] = line;
    }
    return true;
}

std::string trimmedText(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Exact sizes of the entries by name. The catalog's size column holds them up to 9,999,999
// bytes; only a disk with a larger file (a host directory), shown in K or M, is scanned again.
std::map<std::string, std::int64_t> entrySizes(Dos& dos, const std::string& pattern,
                                               const DiskCatalog& catalog) {
    std::map<std::string, std::int64_t> sizes;
    bool exact = true;
    for (int row = 1; row <= catalog.entryCount && exact; ++row) {
        const std::string size = trimmedText(catalog.entries[row].sizeText);
        if (!size.empty() && (size.back() == 'K' || size.back() == 'M')) exact = false;
        if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos)
            sizes.emplace(trimmedText(catalog.entries[row].name), std::stoll(size));
    }
    if (exact) return sizes;
    sizes.clear();
    std::string buffer;
    int status = findFirstEntry(dos, pattern, buffer, 63);
    for (int guard = 0; status == 0 && guard < 65536; ++guard) {
        FoundEntry found = parseFindRecord(buffer);
        std::string name = found.name.substr(0, found.name.find_last_not_of(' ') + 1);
        sizes.emplace(name, static_cast<std::uint32_t>(found.size));
        status = findNextEntry(dos, buffer, 63);
    }
    return sizes;
}

}  // namespace

int runBatch(const BatchOptions& options, BatchContext& context) {
    NullDisplay display;
    ScriptedKeys keys;
    RecordingSpeaker speaker;
    Console console(display, keys, context.clock, speaker);
    std::unique_ptr<Dos> homeDos = context.makeDos("");
    Program base(console, *homeDos);
    std::ostream& err = context.errors;

    readProgramDirectory(base.settings, context.environment);
    base.settings.configFileName = options.configName;
    normalizeConfigFileName(base.settings);
    std::string configPath = configurationFilePath(base.settings);
    if (!fileExists(*homeDos, configPath)) {
        err << "quillmark: " << configPath << " does not exist\n";
        return 1;
    }
    try {
        loadConfiguration(base);
    } catch (const DosError& e) {
        err << "quillmark: cannot read " << configPath << ": " << describe(e) << "\n";
        return 1;
    }
    ProgramSettings& settings = base.settings;
    if (options.labelFormat) settings.labelFormat = options.labelFormat;
    if (options.labelSize) settings.labelSize = options.labelSize;
    settings.copies = options.copies;
    settings.promptForVolume = "N";
    setDrive(settings, "A");
    if (settings.labelFormat < 1 || settings.labelFormat > 4 || settings.labelSize < 1 ||
        settings.labelSize > 4) {
        err << "quillmark: " << configPath << " gives label format " << settings.labelFormat
            << " and size " << settings.labelSize << "; both must be 1 to 4\n";
        return 1;
    }
    if (!options.commentsFile.empty()) {
        std::string problem;
        if (!readComments(options.commentsFile, settings.labelSize, base.diskComments, problem)) {
            err << "quillmark: " << problem << "\n";
            return 1;
        }
    }

    std::unique_ptr<DosFile> channel;
    if (options.print) {
        try {
            if (!options.outputFile.empty()) {
                channel = homeDos->openFile(options.outputFile, FileMode::output);
            } else if (getPrinterStatus(*homeDos, settings.printerPort) != 0) {
                err << "quillmark: the printer on port " << settings.printerPort
                    << " is not ready\n";
                return 1;
            } else {
                channel = homeDos->openPrinter(settings.printerPort);
            }
        } catch (const DosError& e) {
            err << "quillmark: cannot write " << options.outputFile << ": " << describe(e) << "\n";
            return 1;
        }
    }

    std::vector<CollectionDisk> collection;
    int failures = 0;
    int total = static_cast<int>(options.sources.size());
    for (int n = 0; n < total; ++n) {
        const std::string& source = options.sources[n];
        if (context.showProgress) err << "disk " << n + 1 << " of " << total << ": " << source << "\n";
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0) {
            err << "quillmark: " << source << ": " << std::strerror(errno) << "; skipped\n";
            ++failures;
            continue;
        }
        std::unique_ptr<Dos> dos = context.makeDos(source);
        Program program(console, *dos);
        program.settings = settings;
        program.diskComments = base.diskComments;
        program.trapArmed = true;  // the probe's "file not found" is the normal answer
        try {
            dos->openFile(settings.drive + ":\\zz.zz", FileMode::input)->close();
        } catch (const DosError& e) {
            if (e.number != dos_error::fileNotFound) {
                err << "quillmark: " << source << ": " << describe(e) << "; skipped\n";
                ++failures;
                continue;
            }
        }
        try {
            readDisk(program);
        } catch (const DosError& e) {
            err << "quillmark: " << source << ": " << describe(e) << "; skipped\n";
            ++failures;
            continue;
        } catch (...) {
            err << "quillmark: " << source << ": the disk could not be read; skipped\n";
            ++failures;
            continue;
        }
        if (options.print) {
            program.printerChannel = std::move(channel);
            try {
                computeLabelCount(program);
                for (int copy = 0; copy < settings.copies; ++copy) printLabelSet(program);
            } catch (const DosError& e) {
                err << "quillmark: printing the labels of " << source
                    << " failed: " << describe(e) << "\n";
                return 1;
            }
            channel = std::move(program.printerChannel);
        }
        if (!options.catalogFile.empty())
            collection.push_back(
                collectionDiskOf(source, program.catalog,
                                 entrySizes(*dos, settings.scanPath, program.catalog)));
    }

    int status = failures ? 1 : 0;
    if (channel) {
        base.printerChannel = std::move(channel);
        try {
            closePrinterChannel(base);
        } catch (const DosError& e) {
            err << "quillmark: resetting the printer failed: " << describe(e) << "\n";
            status = 1;
        }
    }
    if (!options.catalogFile.empty()) {
        try {
            homeDos->replaceFile(options.catalogFile, endsWith(options.catalogFile, ".json")
                                                          ? collectionAsJson(collection)
                                                          : collectionAsCsv(collection));
        } catch (const DosError& e) {
            err << "quillmark: cannot write " << options.catalogFile << ": " << describe(e)
                << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace qm
