/*
 * Shows or changes the saved state of one sheet kind, its next label position and its calibration,
 * and draws its calibration page. Each job checks its options before it calls sheetStateFor, so a
 * usage error found there leaves the state untouched. To keep a change, a job sets a field of
 * job.locked->state and then calls save(). Calibration options pass through calibrationInForce
 * together with the saved values.
 */
#include "render/calibration_jobs.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "render/cairo_output.h"
#include "render/job_output.h"
#include "render/render_messages.h"
#include "render/sheet_jobs.h"

namespace qm {

namespace {

// Positions count from 1 along each row, so 1 is taken off before dividing: with 3 labels across,
// position 3 is row 1, column 3, and position 4 is row 2, column 1.
std::string positionText(const LabelSheet& sheet, int position) {
    return "position " + std::to_string(position) + " of " +
           std::to_string(sheet.labelsPerSheet()) + " (row " +
           std::to_string((position - 1) / sheet.across + 1) + ", column " +
           std::to_string((position - 1) % sheet.across + 1) + ")";
}

}  // namespace

// --next: where the next label of the sheet kind goes, or setting it.
int showOrSetNext(const RenderOptions& options, const LabelSheet& sheet) {
    std::string value = options.nextValue;
    // The number may come as the option's value or as the operand, but not both; with neither, the
    // job only shows the state.
    if (value.empty() && !options.input.empty()) {
        value = options.input;  // --next N, with N as the operand
    } else if (!options.input.empty()) {
        throw UsageError("--next takes no input stream");
    }
    if (value.empty()) {
        stateDirectory(true);  // refuses when there is no folder for the state
        const SheetState state = sheetStateFor(sheet, false).saved;
        std::cout << sheet.name << ": the next label goes at "
                  << positionText(sheet, state.nextPosition) << "\n"
                  << sheet.name << ": calibration: " << calibrationText(state.calibration) << "\n";
        return 0;
    }
    int position = 0;
    // Both ends are allowed: a sheet of 30 labels takes 1 and 30 and refuses 0 and 31.
    if (!parseInt(value, position) || position < 1 || position > sheet.labelsPerSheet()) {
        throw UsageError(std::string(sheet.name) + " has " +
                         std::to_string(sheet.labelsPerSheet()) + " labels: --next takes 1 to " +
                         std::to_string(sheet.labelsPerSheet()) + ", not \"" + value + "\"");
    }
    JobState job = sheetStateFor(sheet, true);
    job.locked->state.nextPosition = position;
    job.locked->save();
    std::cout << sheet.name << ": the next label goes at " << positionText(sheet, position) << "\n";
    return 0;
}

// --save-calibration with no input: keeps the offset and scale given.
int saveCalibrationOnly(const RenderOptions& options, const LabelSheet& sheet) {
    if (!options.offset && !options.scale) {
        throw UsageError("--save-calibration keeps --offset and --scale: give one of them");
    }
    JobState job = sheetStateFor(sheet, true);
    job.locked->state.calibration = calibrationInForce(options, job.saved.calibration);
    job.locked->save();
    std::cout << sheet.name
              << ": calibration saved: " << calibrationText(job.locked->state.calibration) << "\n";
    return 0;
}

// --calibrate: the calibration page, printed with the calibration in force.
int writeCalibrationPage(const RenderOptions& options, const LabelSheet& sheet) {
    if (!options.input.empty()) {
        throw UsageError("--calibrate takes no input stream");
    }
    const std::string target = chosenOutput(options);
    SheetOutput output;
    output.path = target;
    output.kind = outputKindOf(target);
    if (output.kind == OutputKind::svg) {
        throw UsageError("label sheets are written as PDF or PNG; SVG is for continuous stock");
    }
    output.dotsPerInch = options.dotsPerInch;
    output.sheet = &sheet;
    JobState job = sheetStateFor(sheet, options.saveCalibration);
    output.calibration = calibrationInForce(options, job.saved.calibration);
    std::vector<int> positions;
    // The page outlines every label, so all positions are checked, not just those from a first
    // position on.
    for (int p = 1; p <= sheet.labelsPerSheet(); ++p) {
        positions.push_back(p);
    }
    const std::string offPage = offPageWarning(
        sheet, output.calibration, labelsOffThePage(sheet, output.calibration, positions));
    // This only warns, and the page is still drawn. It goes to standard error because standard
    // output may be carrying the page itself.
    if (!offPage.empty()) {
        std::cerr << kRenderProgram << ": warning: " << offPage << "\n";
    }
    noteResolution(writeCalibration(output), options.dotsPerInch);
    // Saving comes after drawing, so a RenderError from writeCalibration leaves the saved
    // calibration as it was.
    if (job.locked) {
        job.locked->state.calibration = output.calibration;
        job.locked->save();
    }
    summaryStream(target) << targetName(target) << ": calibration page of " << sheet.name
                          << " with " << calibrationText(output.calibration) << "\n";
    return 0;
}

}  // namespace qm
