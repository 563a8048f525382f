// Builds the Linux platform and runs the program: interactive on the terminal, or batch labels.

#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/linux_clock.h"
#include "platform/linux_dos.h"
#include "platform/terminal.h"
#include "program.h"
#include "shell/batch_run.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"

extern char** environ;

namespace {

int runInteractive(const std::string& commandTail) {
    std::unique_ptr<qm::Terminal> terminal;
    try {
        terminal = std::make_unique<qm::Terminal>();
    } catch (const qm::TerminalError& error) {
        std::cerr << "quillmark: " << error.what() << "\n";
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
        terminal->setFinalText(end.report);
        terminal->restore();
        return end.exitCode;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    terminal->restore();
    std::cerr << "quillmark: internal error: " << failure << "\n";
    return 2;
}

int runBatchLabels(const std::vector<std::string>& arguments) {
    qm::BatchOptions options;
    if (std::string error = qm::parseBatchOptions(arguments, options); !error.empty()) {
        std::cerr << "quillmark: " << error << "\nTry 'quillmark --help'.\n";
        return 2;
    }
    qm::LinuxClock clock;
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
        clock, environ, std::cerr, ::isatty(STDERR_FILENO) == 1};
    try {
        return qm::runBatch(options, context);
    } catch (const std::exception& error) {
        std::cerr << "quillmark: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const qm::CommandLine line = qm::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.invocation) {
    case qm::Invocation::help: std::cout << qm::usageText(); return 0;
    case qm::Invocation::version: std::cout << qm::versionText(); return 0;
    case qm::Invocation::usageError:
        std::cerr << "quillmark: " << line.error << "\nTry 'quillmark --help'.\n";
        return 2;
    case qm::Invocation::batch: return runBatchLabels(line.batchArguments);
    case qm::Invocation::interactive: break;
    }
    return runInteractive(line.commandTail);
}
