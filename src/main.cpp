// Builds the Linux platform and runs the program.

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "console/console.h"
#include "platform/linux_clock.h"
#include "platform/linux_dos.h"
#include "platform/terminal.h"
#include "program.h"
#include "shell/main_loop.h"

extern char** environ;

namespace {

// The arguments joined by blanks, as DOS hands a program its command tail.
std::string commandTailOf(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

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

}  // namespace

int main(int argc, char** argv) { return runInteractive(commandTailOf(argc, argv)); }
