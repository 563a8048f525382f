#pragma once
// The label layouts as data: the geometry of each label size, the file-line templates of each
// format on each size, and the banners. What the preview also reads of a size (its stock, its
// pitch, the length of its heading's rule) is in label_sizes.h.

#include <array>
#include <string_view>

#include "base/banners.h"

namespace qm {

// Blank lines, optionally with the top banner between them.
struct LabelGap {
    int blanksBefore = 0;
    bool topBanner = false;
    int blanksAfter = 0;
};

struct LabelGeometry {
    int bodyLines;                 // the break limit L
    bool narrowHeading;            // short date and the narrow totals templates
    std::string_view totalsLine1;  // date, freeBytes
    std::string_view totalsLine2;  // filesRead, totalBytes
    int blanksBeforeVolume;        // between the totals (or "Label:") text and the volume part
    int volumeFieldFirst;
    int volumeFieldContinuation;
    std::string_view continuationHeading;  // filled with " 2 of 3"
    std::string_view commentPrefix;
    int commentWidth;
    std::string_view commentSuffix;
    bool cutStoredComments;  // the stored disk comment itself is cut to commentWidth
    LabelGap firstLabelTop;
    LabelGap labelBreak;
    std::string_view footerBanner;
    int footerCentringWidth;
    int blanksAfterFooter;
};

// What a file line shows, field by field.
enum class FileField { name, size, date, comment };

struct FileLineTemplate {
    std::string_view pattern;
    std::array<FileField, 3> fields{};
    int fieldCount = 0;
};

struct FileLayout {
    int filesPerLine;             // files side by side on one line
    int linesPerFile;             // 2 for the two-line entries of format 4 on sizes 3 and 4
    std::string_view linePrefix;  // before the first file of every line
    FileLineTemplate first;
    FileLineTemplate second;  // the comment line of a two-line entry
};

// Null for a size outside 1..4 (a hand-edited configuration file).
const LabelGeometry* labelGeometry(int size);
// Null for a size or format outside 1..4.
const FileLayout* fileLayout(int size, int format);

// Files per label as the setup menu describes them (body lines times files per line);
// 0 for a size or format outside 1..4.
int filesPerLabel(int size, int format);

}  // namespace qm
