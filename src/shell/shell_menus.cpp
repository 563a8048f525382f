/*
 * Hands menu definitions to the bar menu and builds the description texts that depend on the
 * current settings, one text per menu item in item order.
 */
#include "shell/shell_menus.h"

#include "console/menu_bar.h"
#include "labels/label_geometry.h"

namespace qm {

int offerMenu(Console& console, const MenuDefinition& menu,
              const std::vector<std::string>& descriptions) {
    return runMenuBar(console, menu.menuLine, menu.row, menu.foreground, menu.background,
                      descriptions, menu.title);
}

std::vector<std::string> mainMenuDescriptions(const std::string& drive, int labelFormat) {
    return {"Read disk in drive " + drive,
            "Print label",
            "View disk contents/Tag files for deletion",
            std::string("Add comments for disk") + (labelFormat == 4 ? " or file" : ""),
            "Set program defaults/parameters",
            "Set drive A: or B:",
            "Exit to DOS Shell",
            "Quit program"};
}

std::vector<std::string> formatMenuDescriptions(int labelSize) {
    // Four texts, one per format, so a size out of range still returns a list as long as the menu.
    std::vector<std::string> descriptions(4);
    if (labelSize < 1 || labelSize > 4) return descriptions;
    for (int format = 0; format < 4; ++format) {
        descriptions[format] =
            std::to_string(filesPerLabel(labelSize, format + 1)) + " filenames per label";
    }
    return descriptions;
}

}  // namespace qm
