// Builds the Linux platform and runs the program: interactive on the terminal, or batch labels.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "platform/child_groups.h"
#include "platform/headless_keyboard.h"
#include "platform/helper_program.h"
#include "platform/label_renderer.h"
#include "platform/linux_clock.h"
#include "platform/linux_dos.h"
#include "platform/medium_watch.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "program.h"
#include "shell/batch_run.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"

extern char** environ;

namespace {

// Plain writes instead of <iostream>: setting up the standard streams is a measurable part of
// the start-up, and the interactive program never needs them.
// False, with errno set, when the descriptor stopped taking bytes.
bool writeText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Standard error as an unbuffered stream, as std::cerr is, for the batch run's messages.
class StandardErrorBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        writeText(STDERR_FILENO, std::string_view(&ch, 1));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        writeText(STDERR_FILENO, std::string_view(text, static_cast<std::size_t>(size)));
        return size;
    }
};

// Standard output in blocks, for the catalog commands' listings. The first write that fails is
// kept, so that a listing that did not go out whole is not reported as done.
class StandardOutputBuffer : public std::streambuf {
public:
    StandardOutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
    ~StandardOutputBuffer() override { sync(); }

    // The errno of the write that failed; 0 while every byte went out.
    int failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        if (failure_ == 0 && !writeText(STDOUT_FILENO, pending)) failure_ = errno;
        setp(buffer_, buffer_ + sizeof buffer_);
        return failure_ == 0 ? 0 : -1;
    }

private:
    char buffer_[65536];
    int failure_ = 0;
};

// A closing message for the terminal: its lines with the control characters of names and
// values from outside escaped.
std::string shownLines(const std::string& text) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        shown += qm::escapedForTerminal(std::string_view(text).substr(start, end - start)) + "\n";
    }
    return shown + qm::escapedForTerminal(std::string_view(text).substr(start));
}

int runInteractive(const std::string& commandTail) {
    std::unique_ptr<qm::Terminal> terminal;
    try {
        terminal = std::make_unique<qm::Terminal>();
    } catch (const qm::TerminalError& error) {
        writeText(STDERR_FILENO, "quillmark: " + shownLines(error.what()) + "\n");
        return 1;
    }
    std::string failure;
    try {
        qm::LinuxClock clock;
        qm::LinuxDos dos;
        qm::Console console(terminal->display(), terminal->keyboard(), clock, terminal->speaker());
        qm::Program program(console, dos);
        const qm::ProgramEnd end = qm::runProgram(program, commandTail, environ);
        // The farewell or the report stays readable once the program's screen is gone.
        terminal->setFinalText(shownLines(end.report), end.reportOnScreen);
        terminal->restore();
        return end.exitCode;
    } catch (const qm::QuitAtTooSmallNotice&) {
        terminal->setFinalText("Quillmark: the terminal is smaller than 80x25; ended.\n");
        terminal->restore();
        return 1;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    terminal->restore();
    writeText(STDERR_FILENO, "quillmark: internal error: " + shownLines(failure) + "\n");
    return 2;
}

// The console of the modes without a screen: nothing is shown or sounded, and no key comes (a
// wait for one is refused with KeyWaitRefused).
struct HeadlessConsole {
    qm::Display display;
    qm::HeadlessKeyboard keys;
    qm::Speaker speaker;
    qm::LinuxClock clock;
    qm::Console console{display, keys, clock, speaker};
};

// Batch labels or the test label: no screen, messages on standard error.
int runHeadless(const qm::BatchOptions& options,
                int (*run)(const qm::BatchOptions&, qm::BatchContext&)) {
    qm::endChildGroupsAtEndingSignals();
    StandardErrorBuffer errorBuffer;
    std::ostream errors(&errorBuffer);
    // No terminal: a wait for a key fails the disk at hand.
    HeadlessConsole headless;
    qm::Console& console = headless.console;
    qm::EnvironmentLookup environment = qm::processEnvironment();
    qm::BatchContext context{
        [&](const std::string& source) -> std::unique_ptr<qm::Dos> {
            // Drive A is the disk of this turn; everything else is as the environment says.
            return std::make_unique<qm::LinuxDos>(
                [&, source](const std::string& name) -> std::optional<std::string> {
                    if (name == "QM4_A" && !source.empty()) return source;
                    return environment(name);
                });
        },
        console,
        environ,
        errors,
        ::isatty(STDERR_FILENO) == 1,
        [&](const std::string& drive) -> std::string {
            std::string letter = drive;
            if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
            if (letter == "a" || letter == "A" || letter == "b" || letter == "B")
                return qm::LinuxDos(environment)
                    .driveSource(letter == "a" || letter == "A" ? 'A' : 'B');
            return drive;
        },
        [&](const std::string& source, const qm::WhileWaiting& meanwhile) {
            return qm::waitForNextDiskette(source, STDIN_FILENO, errors, meanwhile.due,
                                           meanwhile.action)
                       ? qm::NextDisk::ready
                       : qm::NextDisk::finish;
        },
        [&](const std::string& question) { return qm::askYesNo(question, STDIN_FILENO, errors); }};
    StandardOutputBuffer outputBuffer;
    std::ostream output(&outputBuffer);
    context.report = &output;
    try {
        return run(options, context);
    } catch (const std::exception& error) {
        writeText(STDERR_FILENO, "quillmark: " + shownLines(error.what()) + "\n");
        return 1;
    }
}

// The processors this program may run on, for the helpers it runs side by side.
int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
}

// The catalog commands: listings on standard output, the label pictures by quillmark-render.
int runCatalog(const qm::CatalogOptions& options) {
    qm::endChildGroupsAtEndingSignals();
    StandardOutputBuffer outputBuffer;
    std::ostream output(&outputBuffer);
    StandardErrorBuffer errorBuffer;
    std::ostream errors(&errorBuffer);
    HeadlessConsole headless;
    qm::Console& console = headless.console;
    qm::CatalogContext context{environ,
                               console,
                               output,
                               errors,
                               [] { return std::make_unique<qm::LinuxDos>(); },
                               [](int folder, const std::vector<qm::LabelPicture>& pictures) {
                                   // Many label sets to a run of the renderer, each picture written
                                   // in the folder by name: nothing of the page is reached through
                                   // a path.
                                   std::vector<qm::LabelRenderJob> jobs;
                                   jobs.reserve(pictures.size());
                                   for (const qm::LabelPicture& p : pictures)
                                       jobs.push_back({p.labelSet, p.pictureName, p.labelSize});
                                   return qm::drawLabelPictures(
                                       qm::helperProgramPath("quillmark-render"), folder, jobs,
                                       processorCount());
                               }};
    int status = 0;
    try {
        status = qm::runCatalogCommand(options, context);
    } catch (const std::exception& error) {
        writeText(STDERR_FILENO, "quillmark: " + shownLines(error.what()) + "\n");
        return 2;
    }
    output.flush();
    if (outputBuffer.failure() != 0) {
        writeText(STDERR_FILENO, std::string("quillmark: cannot write to standard output: ") +
                                     std::strerror(outputBuffer.failure()) + "\n");
        return 2;
    }
    return status;
}

// Which device, image or directory each drive letter reads, and any further floppy drive found.
std::string driveList() {
    qm::LinuxDos dos;
    return qm::driveListing(dos);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail with its error, handled as a full disk,
    // instead of killing the program in the middle of a save or a print.
    ::signal(SIGXFSZ, SIG_IGN);
    const qm::CommandLine line =
        qm::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.invocation) {
    case qm::Invocation::help: {
        // Which device each drive letter is, before the closing lines of the help.
        std::string text = line.text;
        text.insert(std::min(text.size(), text.find("Report bugs to:")),
                    "Drives now:\n" + driveList() + "\n");
        writeText(STDOUT_FILENO, text);
        return 0;
    }
    case qm::Invocation::version: writeText(STDOUT_FILENO, line.text); return 0;
    case qm::Invocation::listDrives: writeText(STDOUT_FILENO, driveList()); return 0;
    case qm::Invocation::usageError:
        writeText(STDERR_FILENO, "quillmark: " + shownLines(line.text) + "\n");
        return 2;
    case qm::Invocation::batch: return runHeadless(line.batch, qm::runBatch);
    case qm::Invocation::testLabel: return runHeadless(line.batch, qm::runTestLabel);
    case qm::Invocation::catalog: return runCatalog(line.catalog);
    case qm::Invocation::interactive: break;
    }
    return runInteractive(line.commandTail);
}
