/*
 * Runs a print job on label sheets, from the sheet's name to the line that sums up the job.
 * writeOnSheets leads: it reads the sheet's state, locked if the job will change it, lays the
 * command line's calibration over the saved one, warns of bad fits, writes the pages and only then
 * saves the state. That order keeps a failed job from moving the next start position. Bad option
 * values end the job with a UsageError, while doubtful state lines and poor fits only give
 * messages on standard error.
 */
#include "render/sheet_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/text.h"
#include "cli/command_options.h"
#include "render/cairo_output.h"
#include "render/job_output.h"
#include "render/render_messages.h"

namespace qm {

namespace {

void parseOffset(const std::string& text, double& x, double& y) {
    auto comma = text.find(',');
    // The text is split at the first comma. x and y may already be overwritten when an error is
    // thrown, so callers must not use them after one.
    if (comma == std::string::npos || !parseLength(std::string_view(text).substr(0, comma), x) ||
        !parseLength(std::string_view(text).substr(comma + 1), y)) {
        throw UsageError("--offset takes X,Y (inches, or with mm), not \"" + text + "\"");
    }
    // Exactly 2 inches either way is still allowed, which is 50.8 mm.
    if (std::abs(x) > 2 || std::abs(y) > 2) {
        throw UsageError("--offset moves at most 2 inches each way: " + text);
    }
}

std::string percent(double scale) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", scale * 100);
    return text;
}

// Warns of labels the calibration moves off the page, and notes a sheet's labels too small for
// the stock (each stock of the labels once).
void warnOfSheetFit(const SheetOutput& output, const std::vector<CutLabel>& labels) {
    const LabelSheet& sheet = *output.sheet;
    std::vector<int> positions;
    for (const SheetPlacement& placement :
         placeOnSheets(static_cast<int>(labels.size()), sheet, output.firstPosition)) {
        positions.push_back(placement.position);
    }
    const std::string offPage = offPageWarning(
        sheet, output.calibration, labelsOffThePage(sheet, output.calibration, positions));
    if (!offPage.empty()) {
        std::cerr << kRenderProgram << ": warning: " << offPage << "\n";
    }
    // Stocks are told apart by address, not by content, so labels of one stock must point to the
    // same object to get a single note. The notes keep the order in which the stocks first appear.
    std::vector<const LabelStock*> stocks;
    for (const CutLabel& label : labels) {
        if (std::find(stocks.begin(), stocks.end(), label.stock) == stocks.end())
            stocks.push_back(label.stock);
    }
    for (const LabelStock* stock : stocks) {
        const double scale = fitScale(sheet, *stock);
        // From 1.0 on the layout fits at full size and there is nothing to note.
        if (scale >= 1.0) continue;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.4g x %.4g inch", sheet.labelWidthInches,
                      sheet.labelHeightInches);
        std::cerr << kRenderProgram << ": note: the labels of " << sheet.name << " are " << figures
                  << ", smaller than the " << stock->inchText
                  << " inch labels the layout is made for; drawn at " << percent(scale) << "\n";
    }
}

// "positions 4-9, then 1-9 and 1-2 of new sheets"
std::string positionsText(const LabelSheet& sheet, int first, int count) {
    const int perSheet = sheet.labelsPerSheet();
    std::string text;
    // index counts positions from 0 at the start of the first sheet. With 9 labels to a sheet,
    // first 4 and count 17, the rounds give 4-9, 1-9 and 1-2, taking 6, 9 and 2 labels. A count of
    // 0 gives an empty text.
    for (int index = first - 1, left = count; left > 0;) {
        const int from = index % perSheet + 1;
        const int to = std::min(perSheet, from + left - 1);
        const std::string range =
            from == to ? std::to_string(from) : std::to_string(from) + "-" + std::to_string(to);
        text += text.empty() ? (from == to ? "position " : "positions ") + range
                             : ", then " + range + " of a new sheet";
        left -= to - from + 1;
        index += to - from + 1;
    }
    return text;
}

}  // namespace

// The sheet the labels go on, or nullptr for continuous stock; the sheet options need one.
const LabelSheet* chosenSheet(const RenderOptions& options) {
    // Without a sheet name the result is nullptr, but only if no sheet option was given; otherwise
    // a forgotten --sheet would silently send the labels to continuous stock. The optional fields
    // are tested for being given, not for their values.
    if (options.sheetName.empty()) {
        if (options.offset || options.first || options.scale || options.continueSheet ||
            options.next || options.calibrate || options.saveCalibration) {
            throw UsageError(
                "--offset, --scale, --first, --continue, --next, --calibrate and "
                "--save-calibration are for label sheets: add --sheet NAME");
        }
        return nullptr;
    }
    // An unknown name throws, so nullptr from this function means continuous stock and nothing
    // else.
    const LabelSheet* sheet = findLabelSheet(options.sheetName);
    if (!sheet) {
        throw UsageError("no label sheet \"" + options.sheetName + "\" (--sheet list shows them)");
    }
    return sheet;
}

// The folder of the sheet state; a job that must keep state cannot go on without one.
std::string stateDirectory(bool needed) {
    std::string directory = sheetStateDirectory([](const char* name) { return std::getenv(name); });
    // An empty name means that no folder could be found. A job that only reads goes on without
    // saved state.
    if (directory.empty() && needed) {
        throw RenderError("no folder to keep the label positions in: set HOME or XDG_STATE_HOME");
    }
    return directory;
}

// Reads the sheet's state in one of two ways. A job that will change it takes the lock and holds
// it in the result, so the caller must keep the JobState until it has saved. Other jobs read
// without holding a lock, or keep the default state when there is no folder.
JobState sheetStateFor(const LabelSheet& sheet, bool keepsState) {
    JobState job;
    const std::string directory = stateDirectory(keepsState);
    std::vector<std::string> problems;
    if (keepsState) {
        job.locked = std::make_unique<LockedSheetState>(directory, sheet);
        // A copy, so that saved still shows the state as it was read after the locked one is
        // changed.
        job.saved = job.locked->state;
        problems = job.locked->problems;
    } else if (!directory.empty()) {
        job.saved = readSheetState(directory, sheet, problems);
    }
    // The rejected lines come from a file and could hold control characters, so they are escaped
    // before they reach the terminal. Without a folder nothing was read and the list is empty.
    for (const std::string& line : problems) {
        std::cerr << kRenderProgram
                  << ": warning: " << escapedForTerminal(sheetStateFile(directory, sheet)) << ": \""
                  << escapedForTerminal(line) << "\" makes no sense here; left out\n";
    }
    return job;
}

// The saved calibration with what the command line gives laid over it.
SheetCalibration calibrationInForce(const RenderOptions& options, SheetCalibration calibration) {
    // Each option replaces only its own part: --offset alone keeps the saved scale, and --scale
    // alone keeps the saved offset. calibration is a copy, so the saved one stays as it was.
    if (options.offset) {
        parseOffset(*options.offset, calibration.offsetXInches, calibration.offsetYInches);
    }
    if (options.scale) {
        const std::string& text = *options.scale;
        const std::size_t comma = text.find(',');
        double across = 1;
        double down = 1;
        // Without a comma, npos makes substr take the whole text, and the value then serves both
        // directions: "1.01" gives 1.01 across and down, "1,1.02" gives 1 across and 1.02 down.
        bool ok = parseScale(std::string_view(text).substr(0, comma), across);
        down = across;
        if (ok && comma != std::string::npos) {
            ok = parseScale(std::string_view(text).substr(comma + 1), down);
        }
        // Both limits are allowed. The scales are stored only after this check.
        if (!ok || across < 0.5 || across > 2 || down < 0.5 || down > 2) {
            throw UsageError(
                "--scale takes a factor or a percentage from 50% to 200% (across,down "
                "for two), not \"" +
                text + "\"");
        }
        calibration.scaleX = across;
        calibration.scaleY = down;
    }
    return calibration;
}

std::string calibrationText(const SheetCalibration& calibration) {
    return "offset " + offsetText(calibration) + ", scale " + scaleText(calibration);
}

// Labels on a sheet: from --first, from where the last job ended (--continue) or from position
// 1, with the saved calibration unless the command line gives its own. With --continue or
// --save-calibration the sheet's state stays locked until the output is delivered, and is
// written only then.
void writeOnSheets(const RenderOptions& options, const std::string& target, const LabelSheet& sheet,
                   const std::vector<CutLabel>& labels) {
    // Any lock lives in job, which therefore has to last to the end of the function. If something
    // below throws, save is not reached and the stored state keeps its old position and
    // calibration.
    JobState job = sheetStateFor(sheet, options.continueSheet || options.saveCalibration);
    const SheetState& saved = job.saved;

    SheetOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    output.outline = options.outline.value_or(false);
    output.dotsPerInch = options.dotsPerInch;
    output.sheet = &sheet;
    // --first wins over the saved position, even with --continue; the job's end is then still kept
    // for the next one.
    output.firstPosition = options.first.value_or(options.continueSheet ? saved.nextPosition : 1);
    if (output.firstPosition > sheet.labelsPerSheet()) {
        throw UsageError(std::string(sheet.name) + " has " +
                         std::to_string(sheet.labelsPerSheet()) + " labels; --first " +
                         std::to_string(output.firstPosition) + " is past its last");
    }
    output.calibration = calibrationInForce(options, saved.calibration);
    // The user is told when saved values move or scale the print without being asked for on this
    // command line. A saved calibration that changes nothing is not worth a note.
    if (output.calibration == saved.calibration && !(saved.calibration == SheetCalibration{})) {
        std::cerr << kRenderProgram << ": note: " << sheet.name << " printed with the saved "
                  << calibrationText(saved.calibration) << "\n";
    }
    const int labelCount = static_cast<int>(labels.size());
    // Comes before the output is written, so the warnings are seen even if writing fails.
    warnOfSheetFit(output, labels);
    noteResolution(writeSheets(labels, output), options.dotsPerInch);
    const int next = nextPosition(sheet, output.firstPosition, labelCount);
    // Only what was asked for is changed: --continue alone leaves the calibration as it was read,
    // and --save-calibration alone leaves the next position.
    if (job.locked) {
        if (options.continueSheet) {
            job.locked->state.nextPosition = next;
        }
        if (options.saveCalibration) {
            job.locked->state.calibration = output.calibration;
        }
        job.locked->save();
    }
    // The index of the last label, counted from 0 on the first sheet, tells the number of sheets.
    // First position 4 with 17 labels at 9 to a sheet gives (3 + 16) / 9 + 1 = 3; 6 labels give (3
    // + 5) / 9 + 1 = 1.
    const int sheets = (output.firstPosition - 1 + labelCount - 1) / sheet.labelsPerSheet() + 1;
    // The next start is named only with --continue, because only then has it been stored.
    summaryStream(target) << targetName(target) << ": " << labelsText(labels) << " on "
                          << plural(sheets, "sheet") << " of " << sheet.name << ", "
                          << positionsText(sheet, output.firstPosition, labelCount)
                          << (options.continueSheet
                                  ? "; the next job starts at position " + std::to_string(next)
                                  : "")
                          << "\n";
}

}  // namespace qm
