#include "labels/print_run.h"

#include <cctype>
#include <string>

#include "base/keys.h"
#include "base/text.h"
#include "console/output.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "labels/label_geometry.h"
#include "labels/label_layout.h"
#include "services/dos_services.h"

namespace qm {

namespace {

// A notice in the print run's yellow-on-red window, waiting for any key.
void showNotice(Program& program, int frameStyle, const std::string& message) {
    Console& console = program.console;
    errorBuzz(console);
    drawBox(console, 11, 5, 13, 75, frameStyle, colour::yellow, colour::red);
    marqueeWait(console, 12, 0, colour::yellow, colour::red, message);
}

// The setting that has no layout, as the refusal names it; empty when both are in range.
std::string undefinedSetting(const ProgramSettings& settings) {
    if (!fileLayout(1, settings.labelFormat))
        return "Label format " + std::to_string(settings.labelFormat);
    if (!labelGeometry(settings.labelSize))
        return "Label size " + std::to_string(settings.labelSize);
    return {};
}

// A device or a file that failed is opened afresh, so the next print and the clean-up at quit
// reach the printer again. (A print command's job has already ended with its failure.)
void reopenPrinterChannel(Program& program) {
    if (program.printerChannel) {
        try {
            program.printerChannel->close();
        } catch (const DosError&) {
            // The target is already broken; closing it can only fail the same way.
        }
        program.printerChannel.reset();
    }
    openPrinterChannel(program);
}

// The last line a print command wrote to its standard error, in screen codes, cut to width;
// "" when it wrote none.
std::string lastCommandLine(const std::string& messages, std::size_t width) {
    std::string line;
    for (std::size_t start = 0; start < messages.size();) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        if (std::string candidate = trimmed(messages.substr(start, end - start), " \t\r");
            !candidate.empty())
            line = std::move(candidate);
        start = end + 1;
    }
    for (char& c : line) {
        if (isControlByte(c)) c = ' ';
    }
    line = utf8StringToCp437(line);
    if (line.size() > width) line = line.substr(0, width - 3) + "...";
    return line;
}

// The window says what failed and, of a print command, its own last words on the row below.
void showPrinterError(Program& program, const DosError& error, const std::string& outcome) {
    const std::string message = " Printer error " + std::to_string(error.number) + " (" +
                                std::string(printerFailure(error.number)) + "): " + outcome +
                                ".  Any key...  ";
    const std::string said = lastCommandLine(error.commandMessages, 67);
    if (said.empty()) {
        showNotice(program, 6, message);
        return;
    }
    Console& console = program.console;
    errorBuzz(console);
    drawBox(console, 11, 5, 14, 75, 6, colour::yellow, colour::red);
    printAt(console, 13, 0, colour::white, colour::red, said);
    marqueeWait(console, 12, 0, colour::yellow, colour::red, message);
}

std::string cleanUpSequence(const PrinterCodes& codes) {
    return codes.condensedOff.bytes + codes.subscriptOff.bytes + codes.reset.bytes;
}

// While a print command finishes its job: the seconds left before it is stopped, and Esc to
// stop it at once.
CommandWait commandWait(Program& program) {
    return [&program](int secondsLeft) {
        Console& console = program.console;
        const std::string seconds = std::to_string(secondsLeft);
        drawBox(console, 11, 5, 13, 75, 6, colour::yellow, colour::red);
        printAt(console, 12, 0, colour::white, colour::red,
                " Waiting for the print command: " + std::string(seconds.size() < 2, ' ') +
                    seconds + " s left  --  [Esc] stops it ");
        console.display.present(console.screen);
        if (!console.keyboard.waitForKey(100)) return true;
        const std::string key = readKey(console);
        if (key == ordinaryKey(key::escape)) return false;
        if (!key.empty()) errorBuzz(console);
        return true;
    };
}

// The end of a print command's job: the clean-up, the end of its input, and its verdict.
bool endPrintJob(Program& program) {
    program.printerChannel->write(cleanUpSequence(program.settings.printerCodes));
    if (program.printerChannel->endJob(commandWait(program))) return true;
    showNotice(program, 6, " The print command was stopped before it ended.  Any key...  ");
    return false;
}

// Asked while the printer is not ready: true when the user wants it tested again.
bool retryNotReadyPrinter(Program& program) {
    Console& console = program.console;
    errorBuzz(console);
    drawBox(console, 11, 5, 13, 75, 6, colour::yellow, colour::red);
    const std::string key =
        promptKey(console, 12, 0, colour::white, colour::red,
                  " Printer not ready! Place printer online  --  [C]ontinue [A]bort");
    return !key.empty() && std::toupper(static_cast<unsigned char>(key[0])) == 'C';
}

}  // namespace

bool runPrint(Program& program) {
    ProgramSettings& settings = program.settings;
    while (true) {
        if (program.catalog.totalBytes == 0) {
            showNotice(program, 8,
                       " You must READ a disk before printing!   Any key to continue...  ");
            return false;
        }
        if (const std::string setting = undefinedSetting(settings); !setting.empty()) {
            showNotice(program, 8,
                       " " + setting + " is not 1 to 4: choose one in Setup!   Any key...  ");
            return false;
        }
        if (getPrinterStatus(program.dos, settings.printerPort) == 0) break;
        if (!retryNotReadyPrinter(program)) return false;
    }

    computeLabelCount(program);
    if (!program.printerChannel) openPrinterChannel(program);
    PrinterChannel& channel = *program.printerChannel;
    try {
        channel.beginJob();
        cutDiskComments(program.diskComments, settings.labelSize);
        const ByteSink printer = printerSink(program);
        for (int copy = 0; copy < settings.copies; ++copy) {
            printAt(program.console, 10, 0, colour::red, 7,
                    " - Printing " + std::to_string(copy + 1) + " of " +
                        std::to_string(settings.copies) + " - ");
            printLabelSet(labelJobOf(program), printer);
        }
        return !channel.takesJobs() || endPrintJob(program);
    } catch (const DosError& error) {
        if (!channel.takesJobs()) reopenPrinterChannel(program);
        showPrinterError(program, error, "printing stopped");
        return false;
    }
}

ByteSink printerSink(Program& program) {
    return [&program](std::string_view bytes) {
        if (!program.printerChannel)
            throw DosError(dos_error::deviceFault, 0, "printer channel is closed");
        program.console.display.present(program.console.screen);
        program.printerChannel->write(bytes);
    };
}

void openPrinterChannel(Program& program) {
    program.printerChannel = program.dos.openPrinter(program.settings.printerPort);
}

void closePrinterChannel(Program& program) {
    std::unique_ptr<PrinterChannel> channel = std::move(program.printerChannel);
    if (!channel) return;
    // A print command has had its clean-up with its last job, unless bytes went to it since.
    if (!channel->takesJobs() || channel->jobOpen()) {
        channel->write(cleanUpSequence(program.settings.printerCodes));
        channel->endJob(commandWait(program));
    }
    channel->close();
}

void changePrinterPort(Program& program, int port) {
    try {
        closePrinterChannel(program);
    } catch (const DosError& error) {
        showPrinterError(program, error,
                         "port " + std::to_string(program.settings.printerPort) + " was not reset");
    }
    program.settings.printerPort = port;
    openPrinterChannel(program);
}

void cleanUpPrinterAtQuit(Program& program) {
    if (getPrinterStatus(program.dos, program.settings.printerPort) != 0) return;
    try {
        closePrinterChannel(program);
    } catch (const DosError&) {
        // The program is ending: a printer that failed just now has nothing left to lose.
    }
}

}  // namespace qm
