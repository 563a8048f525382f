/*
 * Carries out two commands of the main menu that change the program's surroundings: one picks the
 * drive and may switch to that drive's own configuration, the other lends the terminal to a
 * command interpreter. Both work on the shared Program and let a DosError pass to their caller.
 */
#include "shell/drive_and_shell.h"

#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/output.h"
#include "services/dos_services.h"
#include "shell/shell_menus.h"

namespace qm {

namespace {

// Room for a description within the 80 columns of the menu's window.
constexpr std::size_t kMaxDriveDescription = 70;

// "Drive A: /dev/sdb (USB floppy drive TEAC FD-05PUB)": which device each letter reads.
std::vector<std::string> driveDescriptions(Dos& dos) {
    // A copy, so the device names do not pile up in the menu's own table. Index 0 is drive number
    // 1.
    std::vector<std::string> descriptions = menus::drive.descriptions;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const std::string device = dos.driveDescription(static_cast<int>(i) + 1);
        if (!device.empty()) descriptions[i] += ": " + device;
        if (descriptions[i].size() > kMaxDriveDescription)
            descriptions[i].resize(kMaxDriveDescription);
    }
    return descriptions;
}

}  // namespace

void chooseDrive(Program& program) {
    ProgramSettings& settings = program.settings;
    switch (offerMenu(program.console, menus::drive, driveDescriptions(program.dos))) {
    case 1: settings.drive = "A"; break;
    case 2: settings.drive = "B"; break;
    // Any other answer keeps the present drive, but its settings and configuration file are still
    // applied below.
    default: break;
    }
    setDrive(settings, settings.drive);

    const std::string driveFile = "DRIVE" + settings.drive + ".CFG";
    // The configuration name changes only when the file exists; for drive B that is DRIVEB.CFG in
    // the program directory.
    if (fileExists(program.dos, settings.programDirectory + driveFile)) {
        settings.configFileName = driveFile;
        loadConfiguration(program.dos, settings);
    }
}

void shellToDos(Program& program) {
    Console& console = program.console;
    printAt(console, 1, 0, 7, 0, "");
    clearScreen(console);
    // The cleared screen has to be shown before suspend gives up the terminal.
    console.display.present(console.screen);
    console.display.suspend();
    try {
        program.dos.runCommandInterpreter();
    } catch (...) {
        // The display must be back before the error travels on, since its report is drawn on the
        // screen.
        console.display.resume();
        throw;
    }
    console.display.resume();
    drawBox(console, 1, 1, kScreenRows, kScreenColumns, 0, 6, 2);
}

}  // namespace qm
