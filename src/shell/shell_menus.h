#pragma once
// The bar menus of the shell, as data: item line, row, colours, title and fixed descriptions.

#include <string>
#include <vector>

#include "console/console.h"
#include "labels/label_sizes.h"

namespace qm {

struct MenuDefinition {
    std::string menuLine;
    int row;
    int foreground;
    int background;
    std::string title;
    std::vector<std::string> descriptions;  // fixed ones; some menus build theirs per call
};

namespace menus {

// Laid out by hand: a menu's line, row, colours and title first, then its descriptions.
// clang-format off
inline const MenuDefinition main{
    "   Read   Print   View   Comments   Setup   Drive   Exit-DOS   Quit   ", 2, 15, 4,
    " Quillmark v4.0 ", {}};

inline const MenuDefinition setup{
    "   Format   Size   Copies   Port   Edit   Load   ", 8, 15, 1, "Setup",
    {"Set label format style", "Set size of label ", "Set # of copies (1-9) ", "Set Printer Port",
     "Edit configuration file", "Load configuration file"}};

inline const MenuDefinition format{
    "   1)Name/Size/Date   2)Name/Size   3)Name_Only   4)Name/Comment   ", 13, 15, 6, "Format",
    {}};
// clang-format on

// Items and descriptions from the label size table.
inline const MenuDefinition size = [] {
    MenuDefinition menu{"   ", 13, 15, 6, "Size", {}};
    for (const LabelSizeInfo& info : kLabelSizes) {
        menu.menuLine += std::string(info.menuName) + "   ";
        menu.descriptions.emplace_back(info.menuDescription);
    }
    return menu;
}();

// Laid out by hand, as the menus above.
// clang-format off
inline const MenuDefinition copies{"   1   2   3   4   5   6   7   8   9   ", 13, 15, 6,
                                   "Number Copies", {}};

inline const MenuDefinition port{"   PORT_1   PORT_2   ", 13, 15, 6, "Printer Port",
                                 {"Printer Port 1", "Printer Port 2"}};

inline const MenuDefinition drive{"   A   B   ", 11, 15, 1, "Drive", {"Drive A", "Drive B"}};
// clang-format on

}  // namespace menus

// runMenuBar with a menu's line, row, colours and title, and the descriptions given.
int offerMenu(Console& console, const MenuDefinition& menu,
              const std::vector<std::string>& descriptions);

// The main menu's descriptions, built from the settings in force.
std::vector<std::string> mainMenuDescriptions(const std::string& drive, int labelFormat);

// The format menu's descriptions: files per label of each format for a label size; empty texts
// for a size outside 1..4.
std::vector<std::string> formatMenuDescriptions(int labelSize);

}  // namespace qm
