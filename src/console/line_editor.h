#pragma once
// The one-line text field every typed value is entered in.

#include <string>
#include <string_view>

#include "console/console.h"

namespace qm {

struct EditLineResult {
    int column = 0;  // the column used (written back when 0 was passed)
    int width = 0;   // the absolute field width (written back)
};

// What a field takes beyond every field's keys.
struct FieldRules {
    std::string_view refused;  // characters the field does not take: a buzz instead
};

// width < 0: the field starts showing text (edit form); width > 0: it starts empty.
// column 0 centres label and field. Returns on Enter with text holding the result.
EditLineResult editLine(Console& console, int row, int column, int width, int foreground,
                        int background, std::string_view label, std::string& text,
                        const FieldRules& rules = {});

}  // namespace qm
