#pragma once
// The jobs of quillmark-render on label sheets: the sheet asked for, its kept state (the next
// position and the calibration) for one job, and the labels placed on sheets.

#include <memory>
#include <string>
#include <vector>

#include "render/escp_interpreter.h"
#include "render/label_sheets.h"
#include "render/render_options.h"
#include "render/sheet_state.h"

namespace qm {

// The sheet the labels go on, or nullptr for continuous stock; the sheet options need one.
const LabelSheet* chosenSheet(const RenderOptions& options);

// The folder of the sheet state; a job that must keep state cannot go on without one.
std::string stateDirectory(bool needed);

// The state of a sheet kind for one job: held locked until the job ends when it keeps state,
// else as last saved (a fresh sheet when there is no folder for it).
struct JobState {
    std::unique_ptr<LockedSheetState> locked;
    SheetState saved;
};

// The sheet kind's state for a job: locked when the job keeps state (--continue,
// --save-calibration), with a warning for each line of its file that makes no sense.
JobState sheetStateFor(const LabelSheet& sheet, bool keepsState);

// The saved calibration with what the command line gives laid over it.
SheetCalibration calibrationInForce(const RenderOptions& options, SheetCalibration calibration);

// "offset ..., scale 100.00%": the calibration as the summaries and --next say it.
std::string calibrationText(const SheetCalibration& calibration);

// Labels on a sheet: from --first, from where the last job ended (--continue) or from position
// 1, with the saved calibration unless the command line gives its own. With --continue or
// --save-calibration the sheet's state stays locked until the output is delivered, and is
// written only then.
void writeOnSheets(const RenderOptions& options, const std::string& target, const LabelSheet& sheet,
                   const std::vector<CutLabel>& labels);

}  // namespace qm
