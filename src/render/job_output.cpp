/*
 * Decides where a render job's output goes and words the messages about it. chosenOutput settles
 * the target string first, and outputKindOf, summaryStream and targetName then each classify that
 * string with targetKind, so format, stream and wording agree on whether it is a file. A target
 * that -o names passes through chosenOutput unexamined; a file with an unsupported ending is
 * refused only when outputKindOf is called. Both refusals are thrown as UsageError. The summary
 * moves to standard error unless the target is a file, which keeps it out of a PDF sent down
 * standard output.
 */
#include "render/job_output.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <utility>

#include "base/text.h"
#include "cli/command_options.h"
#include "render/output_target.h"
#include "render/render_messages.h"

namespace qm {

namespace {

// The ending is compared in lower case, so "LABELS.PDF" is accepted, while the error message
// quotes the path as it was given.
OutputKind outputKind(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.ends_with(".pdf")) {
        return OutputKind::pdf;
    }
    if (lower.ends_with(".png")) {
        return OutputKind::png;
    }
    if (lower.ends_with(".svg")) {
        return OutputKind::svg;
    }
    throw UsageError("the output must end in .pdf, .png or .svg: " + path);
}

}  // namespace

std::string plural(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void noteResolution(double drawnAt, double asked) {
    // A drawnAt of 0 or less gives no note, and neither does a picture drawn at the full
    // resolution.
    if (drawnAt > 0 && drawnAt < asked) {
        std::cerr << kRenderProgram << ": note: the strip is too long for one PNG at " << asked
                  << " dpi; drawn at " << drawnAt << " dpi\n";
    }
}

// The output named by -o, or standard output when it is no terminal.
std::string chosenOutput(const RenderOptions& options) {
    if (!options.output.empty()) {
        return options.output;
    }
    // Without this check a bare run at a terminal would pour PDF bytes onto the screen.
    if (::isatty(STDOUT_FILENO)) {
        throw UsageError(
            "give -o OUTPUT.pdf or OUTPUT.png (or - for standard output, or pipe "
            "the PDF into a print command)");
    }
    return "-";
}

OutputKind outputKindOf(const std::string& target) {
    return targetKind(target) == TargetKind::file ? outputKind(target) : OutputKind::pdf;
}

// Where the summary of what was written goes: standard output unless the file itself does.
std::ostream& summaryStream(const std::string& target) {
    return targetKind(target) == TargetKind::file ? std::cout : std::cerr;
}

std::string targetName(const std::string& target) {
    switch (targetKind(target)) {
    case TargetKind::standardOutput: return "standard output";
    // The first character of a command target is left out of the quoted name.
    case TargetKind::command: return "\"" + escapedForTerminal(target.substr(1)) + "\"";
    case TargetKind::file: break;
    }
    return escapedForTerminal(target);
}

// "3 labels of size 1 (3 1/2 x 15/16)"; of two sizes or more, "5 labels: 3 of size 1 (3 1/2 x
// 15/16), 2 of size 3 (2 3/4 x 2 3/4)".
std::string labelsText(const std::vector<CutLabel>& labels) {
    std::vector<std::pair<int, std::size_t>> sizes;  // in the order they come
    for (const CutLabel& label : labels) {
        // The linear search keeps sizes in order of first appearance, which a sorted map would
        // lose. Each label needs a non-null stock here.
        auto known = std::find_if(sizes.begin(), sizes.end(),
                                  [&](const auto& s) { return s.first == label.stock->size; });
        if (known == sizes.end()) {
            sizes.emplace_back(label.stock->size, 1);
        } else {
            ++known->second;
        }
    }
    if (sizes.size() == 1)
        return plural(labels.size(), "label") + " of " + sizeText(sizes[0].first);
    std::string text = plural(labels.size(), "label") + ":";
    for (std::size_t k = 0; k < sizes.size(); ++k)
        text +=
            (k ? ", " : " ") + std::to_string(sizes[k].second) + " of " + sizeText(sizes[k].first);
    return text;
}

}  // namespace qm
