/*
 * Copies the characters of part of a screen row into a string, without their attributes.
 */
#include "base/screen.h"

namespace qm {

std::string Screen::rowText(int row, int fromColumn, int toColumn) const {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) {
        text += static_cast<char>(at(row, column).ch);
    }
    return text;
}

}  // namespace qm
