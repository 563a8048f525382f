/*
 * Carries a run from start-up to its ending. runProgram settles the configuration, opens the
 * printer channel and the optional collection catalog, then hands over to mainLoop and, after
 * Quit, to quitProgram. Trouble travels as exceptions: an abandoned command leads back to the
 * menu, a DosError inside the loop goes to the trap, and a ProgramEnd unwinds to runProgram, which
 * returns it as the result. The collection session belongs to runProgram; the commands get a plain
 * pointer, null when no catalog is kept.
 */
#include "shell/main_loop.h"

#include <array>
#include <cstdint>
#include <memory>

#include "base/text.h"
#include "catalog/comments.h"
#include "catalog/read_disk.h"
#include "catalog/view_and_tag.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "console/output.h"
#include "labels/print_run.h"
#include "shell/collection_session.h"
#include "shell/disk_tree_record.h"
#include "shell/drive_and_shell.h"
#include "shell/setup_menu.h"
#include "shell/shell_menus.h"
#include "shell/status_screen.h"
#include "shell/trap_locations.h"
#include "shell/whole_path.h"

namespace qm {

namespace {

// One more than the number of entries in kCommands, so runCommand does nothing for it and the loop
// itself ends. A new command has to move this number along.
constexpr int kQuit = 8;
constexpr const char* kDefaultConfigFile = "QUILLMRK.CFG";

using Command = void (*)(Program&, CollectionSession*);

// A drive the user may not read abandons the Read with the reason and the group to join; the
// catalog of the last Read, the comments and the rest of the session stay.
void readCommand(Program& program, CollectionSession* collection) {
    // Copied before the Read, which may have changed the catalog and the disk's id by the time the
    // drive turns out to be unreadable.
    const DiskCatalog before = program.catalog;
    const std::int64_t diskId = collection != nullptr ? collection->diskId : 0;
    try {
        readAndRecall(program, collection);
    } catch (const DosError& error) {
        // Other errors go on to the main loop's trap, and the catalog is not put back for them.
        if (error.number != dos_error::permissionDenied) throw;
        // Restored before the message is given, so the session is whole again however that call
        // ends.
        program.catalog = before;
        if (collection != nullptr) collection->diskId = diskId;
        abandonUnreadableDrive(program.console, program.trap, error);
    }
}

// The main menu's commands by menu number 1..7; Quit (8) leaves the loop.
const std::array<Command, 7> kCommands{
    readCommand,
    printAndRecord,
    [](Program& program, CollectionSession*) {
        // Set afresh for each View, so no choice carries over from the last one.
        int choice = 3;
        viewAndTag(program.console, program.catalog, choice);
    },
    [](Program& program, CollectionSession*) {
        editComments(program.console, program.settings, program.catalog, program.diskComments);
    },
    [](Program& program, CollectionSession*) { setupMenu(program); },
    [](Program& program, CollectionSession*) { chooseDrive(program); },
    [](Program& program, CollectionSession*) { shellToDos(program); },
};

void runCommand(Program& program, CollectionSession* collection, int choice) {
    // Menu numbers start at 1 and the array at 0. A 0 from the menu and Quit's 8 both fall outside
    // and do nothing.
    if (choice < 1 || choice > static_cast<int>(kCommands.size())) return;
    kCommands[choice - 1](program, collection);
}

// An error without a location of its own is reported at the command it arose in.
DosError locatedError(const DosError& error, int fallbackLocation) {
    // The caught error is const, so a copy is changed. Location 0 means none was given; one
    // already set is kept as the more precise.
    DosError located = error;
    if (located.location == 0) located.location = fallbackLocation;
    return located;
}

// What the configuration editor run leaves on the terminal: what was saved and where.
std::string configurationRunReport(const ProgramSettings& settings, bool saved) {
    if (!saved) return "Quillmark: the configuration was not saved.\n";
    return "Quillmark: the configuration (drive " + settings.drive + ", label format " +
           settings.labelFormatText + ", label size " + settings.labelSizeText + ", printer port " +
           settings.printerPortText + ") is saved in " +
           wholePath(configurationFilePath(settings)) + ".\n";
}

}  // namespace

std::string commandLineArgument(const std::string& commandTail) {
    return toCapitals(withoutLeadingBlanks(commandTail));
}

void mainLoop(Program& program, CollectionSession* collection) {
    Console& console = program.console;
    for (;;) {
        // Declared outside the try so that the handlers and the Quit test can see it, and reset on
        // each pass. An error while the screen or menu is shown is therefore reported at 1000, and
        // one in Print (2) at 1002.
        int choice = 0;
        try {
            showStatusScreen(program);
            // Decides in runProgram between the short start-up report and the full one, so it must
            // be set before any command runs.
            program.trap.armed = true;
            choice = offerMenu(
                console, menus::main,
                mainMenuDescriptions(program.settings.drive, program.settings.labelFormat));
            // Cleared before the command runs, so that the command can leave a new notice for the
            // next status screen. When the menu returns 0 the old notice stays.
            if (choice != 0) program.statusNotice.clear();
            runCommand(program, collection, choice);
        } catch (const CommandAbandoned&) {
            program.trap.errorNumber = 0;
        } catch (const DosError& error) {
            errorTrap(program, locatedError(error, location::mainMenuCommand + choice));
        }
        // Stands after the handlers, so it is reached by whichever way the pass ended without
        // leaving the function.
        if (choice == kQuit) return;
    }
}

ProgramEnd quitProgram(Program& program) {
    Console& console = program.console;
    try {
        cleanUpPrinterAtQuit(program);
    } catch (const DosError& error) {
        // If the trap returns, the farewell still follows; if it throws ProgramEnd, that becomes
        // the ending instead.
        errorTrap(program, locatedError(error, location::quitCleanUp));
    }
    // Prints nothing, but sets the position and the colours for the blank rows that follow.
    printAt(console, 1, 0, 7, 0, "");
    const std::string blankRow(kScreenColumns, ' ');
    for (int row = 1; row <= kScreenRows; ++row) writeText(console, blankRow);
    printAt(console, 12, 0, 7, 0, kFarewell);
    showCursor(console, 22, 1, console.screen.cursorStart, console.screen.cursorEnd);
    console.display.present(console.screen);
    return ProgramEnd{0, std::string(kFarewell) + "\n", true};
}

ProgramEnd runProgram(Program& program, const std::string& commandTail,
                      const char* const* environment) {
    Console& console = program.console;
    ProgramSettings& settings = program.settings;
    try {
        readProgramDirectory(settings, environment);
        hideCursor(console);
        clearScreen(console);

        const std::string argument = commandLineArgument(commandTail);
        // The argument is in capitals by now, so "config" matches too. This run returns before the
        // printer channel or the collection catalog is opened.
        if (argument == "CONFIG") {
            settings.configFileName = kDefaultConfigFile;
            const bool saved = editConfiguration(console, program.dos, settings);
            return ProgramEnd{0, configurationRunReport(settings, saved)};
        }
        settings.configFileName = argument.empty() ? kDefaultConfigFile : argument;
        normalizeConfigFileName(settings);
        settings.copies = 1;

        loadOrReportConfiguration(console, program.dos, settings);
        if (!settings.configLoaded) {
            // The screen's message goes with the screen; this line stays, and the run failed.
            return ProgramEnd{1, "Quillmark: " + wholePath(configurationFilePath(settings)) +
                                     " does not exist. Run 'quillmark config' to make one.\n"};
        }
        openPrinterChannel(program);
        // Lives until the block is left, so the pointer given to mainLoop holds throughout, and
        // the session is released on an exception as well. It stays null when the environment
        // names no catalog.
        std::unique_ptr<CollectionSession> collection;
        if (const std::string catalog = catalogDatabasePath(environment); !catalog.empty()) {
            collection = std::make_unique<CollectionSession>(catalog);
            collection->checksums = checksumsAsked(environment);
        }
        drawBox(console, 1, 1, kScreenRows, kScreenColumns, 0, 2, 2);

        mainLoop(program, collection.get());
        return quitProgram(program);
    } catch (const ProgramEnd& end) {
        return end;
    } catch (const DosError& error) {
        // Start-up and the CONFIG run have no trap; the main loop traps everything else.
        if (!program.trap.armed) return ProgramEnd{1, startupErrorReport(error)};
        // The report arrives as a thrown ProgramEnd. The handler above belongs to the same try and
        // cannot catch what is thrown from here, so a try of its own is needed.
        try {
            endWithErrorReport(console, program.trap, error.number, error.location);
        } catch (const ProgramEnd& end) {
            return end;
        }
    }
}

}  // namespace qm
