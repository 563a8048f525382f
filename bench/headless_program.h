#pragma once
// The program on headless devices with drive A on an image file, set up for the Read command:
// the root directory, no volume prompt. What the Read benchmarks run.

#include <map>
#include <string>

#include "catalog/read_disk.h"
#include "platform/headless_devices.h"
#include "platform/linux_dos.h"
#include "program.h"

namespace qm::bench {

struct HeadlessProgram {
    NullDisplay display;
    FakeClock clock;
    ScriptedKeys keys{&clock};
    RecordingSpeaker speaker;
    Console console{display, keys, clock, speaker};
    LinuxDos dos;
    Program program{console, dos};

    explicit HeadlessProgram(const std::string& image)
        : dos(std::map<std::string, std::string>{{"QM4_A", image}, {"QM4", "/tmp"}}) {
        program.trap.armed = true;
        program.settings.drive = "A";
        program.settings.scanPath = "A:\\*.*";
        program.settings.promptForVolume = "N";
    }

    // The Read command, as the menu runs it.
    void read() {
        readDisk(program.console, program.dos, program.settings, program.catalog, program.trap);
    }
};

}  // namespace qm::bench
