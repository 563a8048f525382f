#include "shell/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "base/text.h"
#include "catalog/read_disk.h"
#include "collection/collection_disk.h"
#include "collection/commit_groups.h"
#include "config/config_file.h"
#include "labels/alignment_label.h"
#include "labels/label_geometry.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "platform/devices.h"
#include "program.h"
#include "services/directory_scan.h"
#include "services/dos_services.h"
#include "shell/collection_catalog.h"
#include "shell/collection_session.h"
#include "shell/comments_file.h"
#include "shell/disk_tree_record.h"
#include "shell/verify_report.h"
#include "shell/whole_path.h"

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

// The reason of a failure in words, with its number.
std::string describe(const DosError& error) {
    if (error.detail == dos_reason::outputClosed) return dos_reason::outputClosed;
    const std::string number = " (error " + std::to_string(error.number) + ")";
    switch (error.number) {
    case dos_error::diskNotReady:
        return (error.detail.empty() ? "no FAT file system, or no medium" : error.detail) + number;
    case dos_error::diskMediaError: return "the medium cannot be read" + number;
    case dos_error::permissionDenied:
        if (!error.detail.empty()) return error.detail + number;
        break;
    default: break;
    }
    const std::string condition(errorCondition(error.number));
    return (condition.empty() ? "an unknown failure" : condition) + number;
}

// What a print command wrote to its standard error before it failed, a line each, indented;
// "" when it wrote nothing.
std::string commandSaid(const DosError& error) {
    std::string said;
    for (std::size_t start = 0; start < error.commandMessages.size();) {
        std::size_t end = error.commandMessages.find('\n', start);
        if (end == std::string::npos) end = error.commandMessages.size();
        const std::string line = trimmed(error.commandMessages.substr(start, end - start), " \t\r");
        if (!line.empty()) said += "\n  " + escapedForTerminal(line);
        start = end + 1;
    }
    return said.empty() ? said : "; the print command said:" + said;
}

// The state of one batch run: the settings and comments every disk gets, the output, the
// catalog gathered so far.
struct BatchRun {
    const BatchOptions& options;
    BatchContext& context;
    Console& console;
    Program& base;  // its settings, comments and printer channel serve every disk
    std::vector<CollectionDisk> collection;
    std::unique_ptr<CollectionDatabase> catalog = nullptr;  // when QM4_CATALOG names one
    std::unique_ptr<GroupedReads> reads = nullptr;          // into catalog, in groups
    bool printing = false;
    int status = 0;
    // What the closing line of the run counts.
    int disksRead = 0;
    int disksSkipped = 0;
    long long labelsPrinted = 0;
    std::size_t entriesRecorded = 0;  // in the collection catalog, before it was left
    std::size_t entriesInFile = 0;    // in the catalog file, as last written
    int disksDamaged = 0;             // with unreadable files or damage in their tree
    // --verify: the worst outcome so far, and the disks of each outcome.
    VerifyOutcome verified = VerifyOutcome::same;
    std::map<VerifyOutcome, int> verifiedDisks{};
};

// Where the findings of --verify go.
std::ostream& reportTo(BatchRun& run) {
    return run.context.report ? *run.context.report : run.context.errors;
}

std::string shown(const std::string& text) { return escapedForTerminal(text); }

// Loads the configuration and lays the options over it; false when the run cannot start.
bool prepareSettings(BatchRun& run) {
    const BatchOptions& options = run.options;
    std::ostream& err = run.context.errors;
    ProgramSettings& settings = run.base.settings;
    readProgramDirectory(settings, run.context.environment);
    settings.configFileName = options.configName;
    normalizeConfigFileName(settings);
    const std::string configPath = configurationFilePath(settings);
    // Named by its whole path, as the interactive program names it, wherever QM4 points.
    const std::string configName = shown(wholePath(configPath));
    // Verifying reads and compares: the configuration's printer and labels play no part.
    if (options.verify && !fileExists(run.base.dos, configPath)) {
        setDrive(settings, "A");
        settings.promptForVolume = "N";
        return true;
    }
    if (!fileExists(run.base.dos, configPath)) {
        err << "quillmark: " << configName << " does not exist\n";
        return false;
    }
    try {
        loadConfiguration(run.base.dos, settings);
    } catch (const DosError& e) {
        err << "quillmark: cannot read " << configName << ": " << describe(e) << "\n";
        return false;
    }
    // The interactive program has no place to say it; here a code that sends nothing is told.
    for (int i = 0; i < PrinterCodes::count; ++i) {
        const std::string group = groupOutsideByteRange(settings.printerCodes[i].digits);
        if (!group.empty())
            err << "quillmark: " << configName << ": printer code " << printerCodeName(i)
                << " has the group " << shown(group)
                << ", which is no byte (000 to 255); the code sends nothing\n";
    }
    if (options.labelFormat) settings.labelFormat = options.labelFormat;
    if (options.labelSize) settings.labelSize = options.labelSize;
    settings.copies = options.copies;
    settings.promptForVolume = "N";
    setDrive(settings, "A");
    if (!fileLayout(settings.labelSize, settings.labelFormat)) {
        err << "quillmark: " << configName << " gives label format " << settings.labelFormat
            << " and size " << settings.labelSize << "; both must be 1 to 4\n";
        return false;
    }
    std::string problem;
    if (!options.commentsFile.empty()) {
        std::vector<std::string> notes;
        const CommentsFileResult comments = readCommentsFile(
            options.commentsFile, settings.labelSize, run.base.diskComments, problem, notes);
        for (const std::string& note : notes) err << "quillmark: " << note << "\n";
        if (comments != CommentsFileResult::read) {
            err << "quillmark: " << problem << "\n";
            // A file the program refuses is a mistake in the command, as a bad option is.
            if (comments == CommentsFileResult::refused) run.status = 2;
            return false;
        }
    }
    return true;
}

std::string outputName(const BatchRun& run) {
    if (!run.options.outputFile.empty()) return shown(run.options.outputFile);
    return "the printer on port " + std::to_string(run.base.settings.printerPort);
}

// A failure of the output ends the printing, not the run: the disks are still read and the
// catalog written, and the run ends with status 1.
void stopPrinting(BatchRun& run, const std::string& message) {
    run.context.errors << "quillmark: " << message << "\n";
    run.base.printerChannel.reset();
    run.printing = false;
    run.status = 1;
}

void openOutput(BatchRun& run) {
    run.printing = run.options.print;
    if (!run.printing) return;
    Program& base = run.base;
    try {
        if (!run.options.outputFile.empty()) {
            base.printerChannel = base.dos.openOutput(run.options.outputFile);
        } else if (getPrinterStatus(base.dos, base.settings.printerPort) != 0) {
            stopPrinting(run, outputName(run) + " is not ready; nothing is printed");
        } else {
            base.printerChannel = base.dos.openPrinter(base.settings.printerPort);
        }
    } catch (const DosError& e) {
        stopPrinting(run, "cannot write to " + outputName(run) + ": " + describe(e) +
                              "; nothing is printed");
    }
}

enum class ReadOutcome { read, noDiskette, failed };

ReadOutcome unreadable(BatchRun& run, const std::string& source) {
    run.context.errors << "quillmark: " << shown(source)
                       << ": the disk could not be read; skipped\n";
    return ReadOutcome::failed;
}

// Reads one disk into program; failed, with the reason on standard error, when it cannot be.
// An empty drive is left to the caller: --each waits for a diskette there.
ReadOutcome readBatchDisk(BatchRun& run, Program& program, const std::string& source) {
    std::ostream& err = run.context.errors;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        err << "quillmark: " << shown(source) << ": " << std::strerror(errno) << "; skipped\n";
        return ReadOutcome::failed;
    }
    program.trap.armed = true;  // the probe's "file not found" is the normal answer
    try {
        try {
            program.dos.openFile(program.settings.drive + ":\\zz.zz", FileMode::input)->close();
        } catch (const DosError& e) {
            if (e.number == dos_error::diskNotReady && e.detail == dos_reason::noDiskette)
                return ReadOutcome::noDiskette;
            if (e.number != dos_error::fileNotFound) throw;
        }
        readDisk(program.console, program.dos, program.settings, program.catalog, program.trap);
    } catch (const DosError& e) {
        err << "quillmark: " << shown(source) << ": " << describe(e) << "; skipped\n";
        return ReadOutcome::failed;
    } catch (const KeyWaitRefused&) {
        // The error trap asked what to do (the drive answered otherwise at the Read than at the
        // probe), and no one is there to answer.
        return unreadable(run, source);
    } catch (const CommandAbandoned&) {
        return unreadable(run, source);
    } catch (const ProgramEnd&) {
        // The trap's fatal report ends the disk, not the run.
        return unreadable(run, source);
    }
    return ReadOutcome::read;
}

// The disk's label sets to the run's one output, as the Print command sends them.
void printBatchDisk(BatchRun& run, Program& program, const std::string& source) {
    try {
        computeLabelCount(program);
        cutDiskComments(program.diskComments, program.settings.labelSize);
        const ByteSink output = printerSink(run.base);
        for (int copy = 0; copy < program.settings.copies; ++copy)
            printLabelSet(labelJobOf(program), output);
        run.labelsPrinted += static_cast<long long>(program.labelCount) * program.settings.copies;
    } catch (const DosError& e) {
        stopPrinting(run, "printing the labels of " + shown(source) + " to " + outputName(run) +
                              " failed: " + describe(e) + "; nothing more is printed" +
                              commandSaid(e));
    }
}

// The labels come first: a collection catalog that fails (damaged, full, busy beyond its wait)
// is said once and left for the rest of the run, which prints and reads on without it and ends
// with status 1.
void leaveCatalog(BatchRun& run, const std::string& from, const CatalogError& error) {
    run.context.errors << "quillmark: catalog not kept"
                       << (from.empty() ? "" : " from " + from + " on") << ": "
                       << shown(error.what()) << "\n";
    if (run.reads) run.entriesRecorded += run.reads->entriesCommitted();
    run.reads.reset();
    run.catalog.reset();
    run.status = 1;
}

// A group that could not be committed is lost whole: the catalog is left from its first disk on.
void leaveCatalog(BatchRun& run, const GroupNotKept& error) {
    leaveCatalog(run, error.firstSource, error);
}

// The collection catalog named by QM4_CATALOG, if any, made when it does not exist yet; false when
// it cannot be opened and the run would keep nothing else (--no-print without --catalog).
bool openOrMakeCatalog(BatchRun& run) {
    const std::string path = catalogDatabasePath(run.context.environment);
    if (path.empty()) return true;
    try {
        run.catalog = std::make_unique<CollectionDatabase>(path);
        run.reads = std::make_unique<GroupedReads>(*run.catalog, GroupLimits{}, run.context.now);
    } catch (const CatalogError& e) {
        leaveCatalog(run, {}, e);
        return run.options.print || !run.options.catalogFile.empty();
    }
    return true;
}

// The disk and, when its labels went out, the print: in the open group, one transaction with it.
void recordInCatalog(BatchRun& run, Program& program, const CollectionDisk& disk, bool printed,
                     const std::string& source) {
    DiskRead read{disk, catalogTimestamp(run.context.console.clock), std::nullopt};
    if (printed) read.print = printRecordOf(program, read.readAt);
    try {
        run.reads->add(std::move(read), shown(source));
    } catch (const GroupNotKept& e) {
        leaveCatalog(run, e);
    }
}

// The open group, committed now whatever its age.
void commitCatalog(BatchRun& run) {
    if (!run.reads) return;
    try {
        run.reads->commit();
    } catch (const GroupNotKept& e) {
        leaveCatalog(run, e);
    }
}

// A disk printed before gets back what its last Print put on its labels, as at the interactive
// Read: its file comments and exclusions, and its disk comments unless --comments gives the
// run's own.
void recallFromCatalog(BatchRun& run, Program& program, const CollectionDisk& disk,
                       const std::string& source) {
    try {
        const std::optional<StoredDisk> known = run.reads->lookUp(disk);
        if (!known) return;
        recallLastPrint(program, disk, *known);
        if (!run.options.commentsFile.empty()) program.diskComments = run.base.diskComments;
    } catch (const GroupNotKept& e) {
        leaveCatalog(run, e);
    } catch (const CatalogError& e) {
        leaveCatalog(run, shown(source), e);
    }
}

// The whole tree for the collection catalog (the root-only --catalog file leaves it out), and
// what went wrong in it said on the disk's line.
void recordTree(BatchRun& run, Dos& dos, CollectionDisk& disk, const std::string& source) {
    std::string problem;
    if (!recordDiskTree(dos, 1, run.options.checksums, disk, problem)) {
        if (!problem.empty())
            run.context.errors << "quillmark: " << shown(source) << ": " << problem << "\n";
        return;
    }
    const std::string trouble = treeTroubleText(disk);
    if (trouble.empty()) return;
    ++run.disksDamaged;
    std::string line = "quillmark: " + shown(source) + ": " + trouble;
    std::string detail;
    for (const CollectionEntry& e : disk.entries) {
        if (!e.unreadableFrom) continue;
        detail +=
            "\n  " + shown(e.path) + ": unreadable from byte " + std::to_string(*e.unreadableFrom);
    }
    for (const TreeDamageRecord& d : disk.damage)
        detail += "\n  " + shown(d.path) + ": " + shown(d.what);
    run.context.errors << line << detail << "\n";
}

// What tells one diskette from another: the volume serial number and the label.
struct DiskIdentity {
    std::optional<std::uint32_t> serial;
    std::string volumeName;
    bool operator==(const DiskIdentity&) const = default;
};

enum class DiskOutcome { labelled, refused, noDiskette, failed };

void countVerified(BatchRun& run, VerifyOutcome outcome) {
    run.verified = worseOutcome(run.verified, outcome);
    ++run.verifiedDisks[outcome];
}

// The disk read again with every file's fingerprint, set beside its record; the catalog stays as
// it was.
void verifyDisk(BatchRun& run, Program& program, Dos& dos, const std::string& source) {
    CollectionDisk disk = collectionDiskOfRead(program.catalog, source);
    std::string problem;
    if (!recordDiskTree(dos, 1, true, disk, problem) && !problem.empty())
        run.context.errors << "quillmark: " << shown(source) << ": " << problem << "\n";
    try {
        countVerified(run,
                      reportVerification(reportTo(run), source, run.catalog->lookUp(disk), disk));
        reportTo(run).flush();  // before the next disk's questions on standard error
    } catch (const CatalogError& e) {
        run.context.errors << "quillmark: " << shown(e.what()) << "\n";
        countVerified(run, VerifyOutcome::notCarriedOut);
    }
}

// One disk of the run, as the menus would do it: the probe and the Read, then, unless accept
// refuses the disk, its label set to the run's one output and its record to the catalog. Every
// disk of every kind of run comes here.
DiskOutcome labelDisk(BatchRun& run, const std::string& source,
                      const std::function<bool(const DiskIdentity&)>& accept) {
    std::unique_ptr<Dos> dos = run.context.makeDos(source);
    // One opening of the medium for the probe and the Read.
    MediaHold hold(*dos);
    Program program(run.console, *dos);
    program.settings = run.base.settings;
    program.diskComments = run.base.diskComments;
    switch (readBatchDisk(run, program, source)) {
    case ReadOutcome::read: ++run.disksRead; break;
    case ReadOutcome::noDiskette: return DiskOutcome::noDiskette;
    case ReadOutcome::failed:
        run.status = 1;
        ++run.disksSkipped;
        if (run.options.verify) countVerified(run, VerifyOutcome::notCarriedOut);
        return DiskOutcome::failed;
    }
    if (!accept({program.catalog.volumeSerial, program.catalog.volumeName})) {
        ++run.disksSkipped;
        return DiskOutcome::refused;
    }
    if (program.catalog.entriesFound > kCatalogRows) {
        run.context.errors << "quillmark: " << shown(source) << ": the root directory holds "
                           << program.catalog.entriesFound << " entries; the labels list the first "
                           << kCatalogRows << "\n";
    }
    if (run.options.verify) {
        verifyDisk(run, program, *dos, source);
        return DiskOutcome::labelled;
    }
    const bool printing = run.printing;
    if (!run.catalog && run.options.catalogFile.empty()) {
        if (printing) printBatchDisk(run, program, source);
        return DiskOutcome::labelled;
    }
    CollectionDisk disk = collectionDiskOfRead(program.catalog, source);
    if (run.catalog) recordTree(run, *dos, disk, source);
    if (printing && run.catalog) recallFromCatalog(run, program, disk, source);
    if (printing) printBatchDisk(run, program, source);
    if (run.catalog) recordInCatalog(run, program, disk, printing && run.printing, source);
    if (!run.options.catalogFile.empty()) run.collection.push_back(std::move(disk));
    return DiskOutcome::labelled;
}

void writeCatalog(BatchRun& run) {
    const std::string& catalogFile = run.options.catalogFile;
    if (catalogFile.empty()) return;
    try {
        run.base.dos.replaceFile(catalogFile, endsWith(catalogFile, ".json")
                                                  ? collectionAsJson(run.collection)
                                                  : collectionAsCsv(run.collection));
        run.entriesInFile = 0;
        for (const CollectionDisk& disk : run.collection) run.entriesInFile += disk.entries.size();
    } catch (const DosError& e) {
        run.context.errors << "quillmark: cannot write " << shown(catalogFile) << ": "
                           << describe(e) << "\n";
        run.status = 1;
    }
}

// The disks named on the command line, one after another.
void labelSources(BatchRun& run) {
    const int total = static_cast<int>(run.options.sources.size());
    for (int n = 0; n < total; ++n) {
        const std::string& source = run.options.sources[n];
        if (run.context.showProgress) {
            run.context.errors << "disk " << n + 1 << " of " << total << ": " << shown(source)
                               << "\n";
        }
        if (labelDisk(run, source, [](const DiskIdentity&) { return true; }) ==
            DiskOutcome::noDiskette) {
            run.context.errors << "quillmark: " << shown(source) << ": " << dos_reason::noDiskette
                               << "; skipped\n";
            run.status = 1;
            ++run.disksSkipped;
        }
    }
}

std::string identityText(const DiskIdentity& id) {
    return (id.volumeName.empty() ? std::string("no label") : "label " + shown(id.volumeName)) +
           ", serial number " + (id.serial ? volumeSerialText(*id.serial) : "none");
}

// Between two diskettes: the open group is committed when its time is up, whether the next one
// has come or not.
NextDisk waitForNextDisk(BatchRun& run, const std::string& source) {
    const std::optional<SteadyTime> due = run.reads ? run.reads->dueAt() : std::nullopt;
    const auto commitWhileWaiting = [&run] {
        if (!run.reads) return;
        try {
            run.reads->commit();
        } catch (const GroupNotKept& e) {
            run.context.errors << "\n";  // the question stays on its line
            leaveCatalog(run, e);
        }
    };
    return run.context.waitForNextDisk(source, {due, commitWhileWaiting});
}

// The diskettes put in one drive one after another, until the user says q: each is labelled
// like a disk named on the command line. The catalog is written after every disk, so that a
// stack broken off keeps what was read.
void labelStack(BatchRun& run) {
    std::ostream& err = run.context.errors;
    const std::string source = run.context.resolveDrive(run.options.eachDrive);
    if (source.empty()) {
        err << "quillmark: " << shown(run.options.eachDrive)
            << ": no floppy drive found for it (see quillmark --list-drives)\n";
        run.status = 1;
        return;
    }
    std::optional<DiskIdentity> previous;
    for (int n = 1;; ++n) {
        err << "disk " << n << ": " << shown(source) << "\n";
        const DiskOutcome outcome = labelDisk(run, source, [&](const DiskIdentity& id) {
            // The question waits for the user: the open group does not.
            if (previous && *previous == id) commitCatalog(run);
            if (previous && *previous == id &&
                !run.context.confirm("This diskette looks like the last one (" + identityText(id) +
                                     "). Label it again? (y/N) "))
                return false;
            previous = id;
            return true;
        });
        if (outcome == DiskOutcome::noDiskette) err << "No diskette in " << shown(source) << ".\n";
        if (outcome == DiskOutcome::labelled && !run.options.verify) writeCatalog(run);
        if (waitForNextDisk(run, source) == NextDisk::finish) return;
    }
}

// The printer's clean-up after the last disk, and the catalog of every disk read.
void finishRun(BatchRun& run) {
    std::ostream& err = run.context.errors;
    if (run.base.printerChannel) {
        // On a print command the whole run is one job, which this ends.
        const bool job = run.base.printerChannel->takesJobs();
        try {
            closePrinterChannel(run.base);
        } catch (const DosError& e) {
            err << "quillmark: " << (job ? "the print job on " : "resetting ") << outputName(run)
                << " failed: " << describe(e)
                << (job && !e.detail.empty() ? " (" + shown(e.detail) + ")" : "") << commandSaid(e)
                << "\n";
            run.status = 1;
            if (job) run.labelsPrinted = 0;  // the job as a whole did not go through
        }
    }
    writeCatalog(run);
}

std::string counted(long long n, const std::string& one, const std::string& more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

// The run's closing line: what it did, in numbers. A disk's entries count once, whether they went
// to the collection catalog, the catalog file or both.
void reportRun(const BatchRun& run) {
    const std::size_t recorded =
        run.entriesRecorded + (run.reads ? run.reads->entriesCommitted() : 0);
    const auto entries = static_cast<long long>(std::max(recorded, run.entriesInFile));
    run.context.errors << "quillmark: " << counted(run.disksRead, "disk", "disks") << " read, "
                       << counted(run.labelsPrinted, "label", "labels") << " printed, "
                       << counted(run.disksSkipped, "disk", "disks") << " skipped, "
                       << counted(entries, "catalog entry", "catalog entries") << " written"
                       << (run.disksDamaged == 0
                               ? std::string()
                               : ", " + counted(run.disksDamaged, "disk", "disks") + " damaged")
                       << "\n";
}

}  // namespace

int runTestLabel(const BatchOptions& options, BatchContext& context) {
    std::unique_ptr<Dos> homeDos = context.makeDos("");
    Program base(context.console, *homeDos);
    BatchRun run{options, context, context.console, base, {}};
    if (!prepareSettings(run)) return run.status == 0 ? 1 : run.status;
    openOutput(run);
    if (run.printing) {
        try {
            printTestLabel(base);
        } catch (const DosError& e) {
            stopPrinting(run, "printing the test label to " + outputName(run) +
                                  " failed: " + describe(e) + commandSaid(e));
        }
    }
    finishRun(run);
    return run.status;
}

// The summary that ends a run of --verify over more than one disk.
void reportVerified(BatchRun& run) {
    int disks = 0;
    for (const auto& [outcome, count] : run.verifiedDisks) disks += count;
    if (disks < 2) return;
    static constexpr std::pair<VerifyOutcome, const char*> kWords[] = {
        {VerifyOutcome::same, "the same"},
        {VerifyOutcome::differs, "changed"},
        {VerifyOutcome::partly, "the same as far as compared (no fingerprints)"},
        {VerifyOutcome::unknown, "not in the catalog"},
        {VerifyOutcome::notCarriedOut, "not verified"},
    };
    std::string line = counted(disks, "disk", "disks") + " verified";
    const char* separator = ": ";
    for (const auto& [outcome, words] : kWords) {
        const auto n = run.verifiedDisks.find(outcome);
        if (n == run.verifiedDisks.end()) continue;
        line += separator + std::to_string(n->second) + " " + words;
        separator = ", ";
    }
    reportTo(run) << line << "\n";
}

// --verify: each disk compared with its record in the catalog, which must exist.
int runVerify(BatchRun& run) {
    const BatchOptions& options = run.options;
    BatchContext& context = run.context;
    const std::string path = catalogDatabasePath(context.environment);
    if (path.empty()) {
        context.errors << "quillmark: --verify compares disks with the collection catalog, and "
                          "QM4_CATALOG names none\n";
        return static_cast<int>(VerifyOutcome::notCarriedOut);
    }
    try {
        run.catalog = std::make_unique<CollectionDatabase>(path, false);
    } catch (const CatalogError& e) {
        context.errors << "quillmark: " << shown(e.what()) << "\n";
        return static_cast<int>(VerifyOutcome::notCarriedOut);
    }
    if (!prepareSettings(run)) return static_cast<int>(VerifyOutcome::notCarriedOut);
    if (options.eachDrive.empty()) {
        for (const std::string& given : options.sources) {
            // A drive letter reads the drive it stands for.
            const std::string source = context.resolveDrive ? context.resolveDrive(given) : given;
            if (source.empty()) {
                context.errors << "quillmark: " << shown(given)
                               << ": no floppy drive found for it (see quillmark --list-drives)\n";
                countVerified(run, VerifyOutcome::notCarriedOut);
                continue;
            }
            if (labelDisk(run, source, [](const DiskIdentity&) { return true; }) ==
                DiskOutcome::noDiskette) {
                context.errors << "quillmark: " << shown(source) << ": " << dos_reason::noDiskette
                               << "\n";
                countVerified(run, VerifyOutcome::notCarriedOut);
            }
        }
    } else {
        labelStack(run);
    }
    reportVerified(run);
    return static_cast<int>(run.verified);
}

int runBatch(const BatchOptions& options, BatchContext& context) {
    std::unique_ptr<Dos> homeDos = context.makeDos("");
    Program base(context.console, *homeDos);
    BatchRun run{options, context, context.console, base, {}};
    if (options.verify) return runVerify(run);
    if (!options.print && options.catalogFile.empty() &&
        catalogDatabasePath(context.environment).empty()) {
        context.errors << "quillmark: --no-print without --catalog or QM4_CATALOG does nothing; "
                          "try 'quillmark --batch --help'\n";
        return 2;
    }
    if (!prepareSettings(run) || !openOrMakeCatalog(run)) return run.status == 0 ? 1 : run.status;
    openOutput(run);
    if (options.eachDrive.empty()) {
        labelSources(run);
    } else {
        labelStack(run);
    }
    commitCatalog(run);
    finishRun(run);
    reportRun(run);
    return run.status;
}

}  // namespace qm
