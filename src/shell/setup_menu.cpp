/*
 * Runs the Setup command as a loop: each pass redraws the status screen, offers the menu and
 * stores the choice in program.settings, so a change shows on the next pass. Editing the
 * configuration ends the loop, as does backing out. The load dialog works on the same settings and
 * repeats until configLoaded is set.
 */
#include "shell/setup_menu.h"

#include <string>

#include "base/text.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "console/line_editor.h"
#include "console/output.h"
#include "labels/print_run.h"
#include "shell/shell_menus.h"
#include "shell/status_screen.h"
#include "shell/trap_locations.h"

namespace qm {

namespace {

// Follows the order of the items in menus::setup, counted from 1; moving an item there means
// moving it here.
enum SetupChoice { back = 0, chooseFormat, chooseSize, chooseCopies, choosePort, edit, load };

void paintGreen(Console& console, int top, int bottom) {
    drawBox(console, top, 1, bottom, kScreenColumns, 0, 6, 2);
}

void editAndReload(Program& program) {
    editConfiguration(program.console, program.dos, program.settings);
    // The file the editor wrote (or left alone) is read back; should it be gone, nothing loads.
    runGuarded(
        program, [&] { loadConfiguration(program.dos, program.settings); },
        location::setupEditReload);
    paintGreen(program.console, 1, kScreenRows);
}

}  // namespace

void setupMenu(Program& program) {
    Console& console = program.console;
    ProgramSettings& settings = program.settings;
    for (bool leave = false; !leave;) {
        showStatusScreen(program);
        paintGreen(console, 16, 16);
        switch (offerMenu(console, menus::setup, menus::setup.descriptions)) {
        case chooseFormat:
            // The counts shown come from the label size in force, so a size picked earlier changes
            // them. As in the other cases, 0 means backing out and the old value stays.
            if (int k =
                    offerMenu(console, menus::format, formatMenuDescriptions(settings.labelSize));
                k > 0) {
                settings.labelFormat = k;
            }
            break;
        case chooseSize:
            if (int k = offerMenu(console, menus::size, menus::size.descriptions); k > 0) {
                settings.labelSize = k;
            }
            break;
        case chooseCopies:
            if (int k = offerMenu(console, menus::copies, menus::copies.descriptions); k > 0) {
                settings.copies = k;
            }
            break;
        case choosePort:
            if (int k = offerMenu(console, menus::port, menus::port.descriptions); k > 0) {
                changePrinterPort(program, k);
            }
            break;
        case edit:
            editAndReload(program);
            leave = true;
            break;
        case load: loadConfigurationDialog(program); break;
        default: leave = true; break;
        }
    }
    // Covers the bars on rows 8 and 13 and the status window on rows 10 to 15.
    paintGreen(console, 7, 16);
}

void loadConfigurationDialog(Program& program) {
    Console& console = program.console;
    ProgramSettings& settings = program.settings;
    for (;;) {
        drawBox(console, 12, 15, 14, 65, 6, 15, 6);
        const std::string previousName = settings.configFileName;
        // Drops the last four characters, a dot and three letters: DRIVEA.CFG has 10, so the first
        // 6, DRIVEA, are offered. A name under four characters gives an empty field.
        std::string text =
            previousName.substr(0, previousName.size() >= 4 ? previousName.size() - 4 : 0);
        editLine(console, 13, 0, -8, 15, 6, "Load Configuration Filename:", text);
        // A blank answer keeps the previous name, so that file is tried again.
        if (!trimmed(text).empty()) settings.configFileName = text;
        normalizeConfigFileName(settings);
        loadOrReportConfiguration(console, program.dos, settings);
        showCommentsPanel(program);
        if (settings.configLoaded) return;
        // Puts the earlier name back, so the next round offers it rather than the one that failed.
        settings.configFileName = previousName;
    }
}

}  // namespace qm
