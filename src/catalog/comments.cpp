#include "catalog/comments.h"

#include <algorithm>

#include "console/line_editor.h"
#include "console/output.h"
#include "shell/menu_bar.h"

namespace qm {

namespace {

constexpr int kNameComment = 4;
constexpr int kFileCommentWidth = 38;

std::string withoutTrailingBlanks(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void editFileComments(Program& program) {
    Console& console = program.console;
    const int count = std::clamp<int>(program.catalog.entryCount, 0, kCatalogRows);
    for (int row = 1; row <= count; ++row) {
        CatalogEntry& entry = program.catalog.entries[static_cast<std::size_t>(row)];
        const std::string title = withoutTrailingBlanks(entry.name) + "  " +
                                  withoutTrailingBlanks(entry.sizeText) + "  *=Abort";
        drawBox(console, 11, 20, 13, 61, 8, 14, 1, title);
        if (entry.comment.size() > kFileCommentWidth) entry.comment.resize(kFileCommentWidth);
        editLine(console, 12, 22, -kFileCommentWidth, 14, 1, "", entry.comment);
        if (entry.comment == "*") {
            entry.comment.clear();
            return;
        }
    }
}

void editDiskComments(Program& program) {
    for (int p = 1; p <= 5; ++p) {
        const int width = program.settings.labelSize > 2 ? 42 : 54;
        std::string& line = program.diskComments.lines[static_cast<std::size_t>(p - 1)];
        if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(width));
        editLine(program.console, p + 17, 20, -width, 1, 7, "", line);
        centreComment(line, width);
    }
}

}  // namespace

void editComments(Program& program) {
    if (program.settings.labelFormat == kNameComment) {
        const int choice =
            runMenuBar(program.console, "   File   Disk   ", 12, 15, 14,
                       {"Add comment to files", "Add comments for disk"}, "Comments");
        if (choice == 1) editFileComments(program);
        if (choice == 2) editDiskComments(program);
        return;
    }
    editDiskComments(program);
}

void centreComment(std::string& line, int width) {
    if (line.empty() || line[0] != '^') return;
    const int length = static_cast<int>(line.size());
    const int blanks = std::max(0, roundHalfEven((width - length) / 2.0));
    line = std::string(static_cast<std::size_t>(blanks), ' ') +
           line.substr(1, static_cast<std::size_t>(std::max(0, width)));
}

}  // namespace qm
