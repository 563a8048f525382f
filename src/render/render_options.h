#pragma once
// The command line of quillmark-render: what its options ask for, read from the arguments.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::string_view kRenderProgram = "quillmark-render";

struct RenderOptions {
    std::string input;
    std::string output;
    int size = 0;
    bool twentyFourPin = false;
    bool ninePin = false;
    bool force = false;
    std::string sheetName;
    std::optional<std::string> offset;
    std::optional<std::string> scale;
    std::optional<int> first;
    bool continueSheet = false;
    bool next = false;
    std::string nextValue;  // --next=N; empty: show where the sheet stands
    bool calibrate = false;
    bool saveCalibration = false;
    std::optional<bool> outline;
    double dotsPerInch = 200;
    bool verbose = false;
    bool batch = false;
    bool listSheets = false;
    bool help = false;
    bool version = false;
};

// A whole number and nothing else.
bool parseInt(std::string_view text, int& value);

// The text of --help.
std::string helpText();

// The options of the command line; throws UsageError for what it cannot take.
RenderOptions parseArguments(int argc, char** argv);

}  // namespace qm
