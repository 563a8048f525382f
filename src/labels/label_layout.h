#pragma once
// One copy of a disk's label set as the printer's bytes, handed to a sink, and the number of
// labels it takes.

#include <functional>
#include <string>
#include <string_view>

#include "catalog/disk_catalog.h"
#include "config/program_settings.h"
#include "program.h"

namespace qm {

// What a label set is laid out from: the disk read, its comments, the label format and size, and
// the printer codes.
struct LabelJob {
    const DiskCatalog& catalog;
    const DiskComments& comments;
    int labelFormat = 0;
    int labelSize = 0;
    const PrinterCodes& codes;
};

// The job of program's disk, comments and settings.
LabelJob labelJobOf(const Program& program);

// Takes a label set's bytes, a line at a time. What it throws (a printer's DosError) stops the set.
using ByteSink = std::function<void(std::string_view bytes)>;

// The labels of the job's set, from the entries (those not excluded), the disk comments, the
// format and the size; 0 when the format or the size has no layout (outside 1..4).
int labelCountOf(const LabelJob& job);

// Sets program.labelCount to that of its job.
void computeLabelCount(Program& program);

// Lays out one copy of the job's label set, starting with lineSet, and gives it to sink; returns
// the labels it took (labelCountOf). Gives nothing when the format or the size has no layout.
// Every label is one pitch long; a disk comment prints cut to the label's comment width; bytes
// 0-31 and 127 of names and the volume label print as "?". Excluded rows go on no label.
int printLabelSet(const LabelJob& job, const ByteSink& sink);

// One copy of the job's label set, as printLabelSet gives it.
std::string labelSetBytes(const LabelJob& job);

// For sizes 3 and 4, whose labels print 42 characters of a disk comment, the stored comments are
// cut to them (a step of the Print command); the other sizes keep them whole.
void cutDiskComments(DiskComments& comments, int labelSize);

// The short date of the heading and of the entries: first six and last two characters
// ("12/21/1990" gives "12/21/90").
std::string shortDate(const std::string& date);

}  // namespace qm
