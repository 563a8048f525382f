#pragma once
// Batch labels: read many disks and print their label sets with no screen, through the same Read
// and the same label layouts as the interactive commands.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// What the command line asks of a batch run (read by parseCommandLine).
struct BatchOptions {
    std::string configName = "QUILLMRK.CFG";
    int labelFormat = 0;  // 0: as the configuration file says
    int labelSize = 0;
    int copies = 1;
    std::string commentsFile;
    std::string outputFile;   // empty: the printer target of the configured port
    std::string catalogFile;  // .csv or .json; empty: none
    bool print = true;
    std::vector<std::string> sources;
    std::string eachDrive;   // --each: one drive (a letter or a device), disk after disk
    bool checksums = false;  // --checksums: every file's SHA-256 into the collection catalog
    bool verify = false;     // --verify: each disk compared with its record instead
};

enum class NextDisk { ready, finish };

// Something to do once while the run waits for the next disk: at due, on the steady clock.
struct WhileWaiting {
    std::optional<std::chrono::steady_clock::time_point> due;
    std::function<void()> action;
};

struct BatchContext {
    // A DOS whose drive A is source (an image, a device or a directory); "" for no drive.
    std::function<std::unique_ptr<Dos>(const std::string& source)> makeDos;
    // A console on devices without a terminal: no key is ever typed, and a wait for one is
    // refused (KeyWaitRefused), which ends the disk in progress with an error.
    Console& console;
    const char* const* environment;
    std::ostream& errors;
    bool showProgress = false;
    // The source that --each reads: drive A or B ("A", "b:") as the environment or the drives
    // found say, or a device or image named as it is; "" when the drive has none.
    std::function<std::string(const std::string& drive)> resolveDrive = {};
    // Between the disks of --each: asks for the next diskette and waits for Enter, q (or the
    // end of the input) or a change of the medium in source; meanwhile does what is due.
    std::function<NextDisk(const std::string& source, const WhileWaiting& meanwhile)>
        waitForNextDisk = {};
    // Asks a yes/no question on the terminal; true for yes.
    std::function<bool(const std::string& question)> confirm = {};
    // The steady clock, which tells when the catalog's open group is due.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    // Where --verify lists what it found; standard error when none.
    std::ostream* report = nullptr;
};

// 0 when every disk was done, 1 when any failed or the run could not start, 2 for --no-print
// with neither --catalog nor QM4_CATALOG to keep what is read. With --verify the disks are read
// and compared with the catalog, which is not changed: 0 when all are the same, 1 when any
// differs, 2 when the run or a disk could not be verified, 3 when a disk is not in the catalog,
// 4 when a disk was recorded without fingerprints and is otherwise the same (VerifyOutcome).
int runBatch(const BatchOptions& options, BatchContext& context);

// One test label of the configured or chosen size to the output or the configured printer, for
// lining up continuous stock (configName, labelSize and outputFile of options). 0 when printed.
int runTestLabel(const BatchOptions& options, BatchContext& context);

}  // namespace qm
