// Generating label sets: a full catalog of 255 entries with five disk comments, nine copies, in
// each of the sixteen layouts, written to a channel that only counts. The figure to compare is
// bytes per second against a fast dot-matrix printer's 1 to 2 KB/s.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/program_settings.h"
#include "labels/label_layout.h"
#include "labels/print_run.h"
#include "platform/headless_devices.h"
#include "program.h"

namespace {

using namespace qm;

// Keeps a reference to a counter it does not own, so that counter must outlive the channel; the
// data itself is dropped and only its length is added.
class CountingChannel : public PrinterChannel {
public:
    explicit CountingChannel(std::size_t& bytes) : bytes_(bytes) {}
    void write(std::string_view bytes) override { bytes_ += bytes.size(); }
    void close() override {}

private:
    std::size_t& bytes_;
};

// Only the printer is used; every other service answers as an empty machine would.
class PrinterOnlyDos : public Dos {
public:
    int currentDrive() override { return 0; }
    DiskFreeSpaceRegisters diskFreeSpace(int) override { return {}; }
    bool getFileAttributes(const std::string&, std::uint16_t&) override { return false; }
    int findFirst(const std::string&, std::uint16_t, std::string&) override { return 1; }
    int findNext(std::string&, std::uint16_t) override { return 1; }
    std::unique_ptr<DosFile> openFile(const std::string&, FileMode) override {
        throw DosError(53);
    }
    void replaceFile(const std::string&, std::string_view) override {}
    std::uint8_t printerStatus(int) override { return 0x90; }
    // The printer number is ignored. Each channel opened adds to the same counter, so this object
    // must outlive every channel it hands out.
    std::unique_ptr<PrinterChannel> openPrinter(int) override {
        return std::make_unique<CountingChannel>(sent);
    }
    void runCommandInterpreter() override {}
    // Never set back to zero: it grows over all iterations, and BM_LabelSets divides it by their
    // number.
    std::size_t sent = 0;
};

void fillCatalog(Program& program) {
    // One string for each index below PrinterCodes::count, in that order. A shorter list would
    // still compile, but would leave null pointers for the loop below to use.
    const char* digits[PrinterCodes::count] = {"014",    "020",       "015027108001", "018",
                                               "027069", "027070",    "027083001",    "027084",
                                               "027051018", "027064"};
    for (int i = 0; i < PrinterCodes::count; ++i) {
        program.settings.printerCodes[i].digits = digits[i];
        program.settings.printerCodes[i].bytes = codesToBytes(digits[i]);
    }
    DiskCatalog& c = program.catalog;
    c.volumeName = "WORK DISK 1";
    c.readDate = "12/21/1990";
    c.totalBytes = 1457664;
    c.freeBytes = 104448;
    // Rows count from 1, so entry 0 is left as it was.
    for (int row = 1; row <= kCatalogRows; ++row) {
        char name[16], size[16], date[16];
        std::snprintf(name, sizeof name, "FILE%04d.DAT", row);
        // The remainder keeps sizes below 99999 and varies their width: row 191 gives 99893, row
        // 192 gives 100416 - 99999 = 417, both right-aligned in seven columns.
        std::snprintf(size, sizeof size, "%7d", row * 523 % 99999);
        // Month, day and year cycle at different lengths, always within 1-12, 1-28 and 1980-1999:
        // row 12 gives " 1-13-1992".
        std::snprintf(date, sizeof date, "%2d-%02d-19%02d", row % 12 + 1, row % 28 + 1,
                      80 + row % 20);
        CatalogEntry& e = c.entries[static_cast<std::size_t>(row)];
        e.name = name;
        e.sizeText = size;
        e.date = date;
        e.comment = "Comment of file " + std::to_string(row);
    }
    c.entryCount = c.filesRead = kCatalogRows;
    program.diskComments.lines = {"Accounts 1989 to 1991", " ", "^Keep dry", "Backup copy", "x"};
}

void BM_LabelSets(benchmark::State& state) {
    NullDisplay display;
    FakeClock clock;
    ScriptedKeys keys(&clock);
    RecordingSpeaker speaker;
    Console console(display, keys, clock, speaker);
    // Declared before the program, so that it is destroyed after it: the program's printer channel
    // refers to the counter in here.
    PrinterOnlyDos dos;
    Program program(console, dos);
    program.settings.labelSize = static_cast<int>(state.range(0));
    program.settings.labelFormat = static_cast<int>(state.range(1));
    program.settings.copies = 9;
    fillCatalog(program);
    program.printerChannel = dos.openPrinter(1);

    const ByteSink printer = printerSink(program);
    for (auto _ : state) {
        // Inside the timed loop, so each iteration pays for the count as well as for the nine
        // copies.
        computeLabelCount(program);
        for (int copy = 0; copy < program.settings.copies; ++copy)
            printLabelSet(labelJobOf(program), printer);
    }
    const double bytesPerRun =
        static_cast<double>(dos.sent) / static_cast<double>(state.iterations());
    // The total of all iterations, not of one, because the library divides it by the whole
    // measured time.
    state.SetBytesProcessed(static_cast<std::int64_t>(dos.sent));
    state.counters["labels"] = program.labelCount * program.settings.copies;
    state.counters["bytes_per_run"] = bytesPerRun;
    // How long a fast dot-matrix printer (2 KB/s) takes to take the same nine copies.
    state.counters["printer_s_at_2KBps"] = bytesPerRun / 2048.0;
}

// The first list goes to range(0), the size, and the second to range(1), the format: 4 x 4 = 16
// runs.
BENCHMARK(BM_LabelSets)
    ->ArgNames({"size", "format"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
