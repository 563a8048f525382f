#pragma once
// What quillmark-render keeps between jobs for each kind of label sheet: the next free label
// position (--continue, --next) and the printer's calibration (--save-calibration), in a small
// text file per sheet under the XDG state directory. A job locks its sheet's file while it lays
// out and delivers its labels, so that two jobs never take the same positions.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "render/label_sheets.h"

namespace qm {

struct SheetState {
    int nextPosition = 1;
    SheetCalibration calibration;
};

using EnvironmentGetter = std::function<const char*(const char*)>;

// $XDG_STATE_HOME/quillmark when that is an absolute path, else $HOME/.local/state/quillmark.
// Empty when neither gives a home.
std::string sheetStateDirectory(const EnvironmentGetter& environment);

// The file that holds the state of one sheet kind.
std::string sheetStateFile(const std::string& directory, const LabelSheet& sheet);

// The state of one sheet kind as last saved (a fresh sheet when there is no file), without
// locking or making anything; lines that were not understood are added to problems.
SheetState readSheetState(const std::string& directory, const LabelSheet& sheet,
                          std::vector<std::string>& problems);

// The state of one sheet kind, locked from construction to destruction.
class LockedSheetState {
public:
    // Creates the directory when needed, waits up to waitLimit for another job's lock, then
    // reads the file (a missing file is a fresh sheet). Throws RenderError.
    LockedSheetState(const std::string& directory, const LabelSheet& sheet,
                     std::chrono::milliseconds waitLimit = std::chrono::seconds(60));
    LockedSheetState(const LockedSheetState&) = delete;
    LockedSheetState& operator=(const LockedSheetState&) = delete;

    SheetState state;
    // Lines of the file that were not understood and were left at their defaults.
    std::vector<std::string> problems;

    // Writes state; the file is replaced only once complete. Throws RenderError.
    void save() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    const LabelSheet& sheet_;
    UniqueFd lockFd_;  // its closing releases the lock
};

}  // namespace qm
