/*
 * Draws label pictures by splitting the jobs into consecutive runs of the renderer, each fed one
 * input text of headings and printer bytes. After the runs end, the outcome of a job comes from
 * two sources: first a line in its run's error output that names its picture, then whether a file
 * of that name stands in the folder. The bounds in firsts tie each result back to its jobs, so
 * both steps look at the jobs of one run at a time.
 */
#include "platform/label_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/helper_program.h"

namespace qm {

namespace {

constexpr std::string_view kPrefix = "quillmark-render: ";

// The length tells where the printer bytes after the heading end, as they may hold newlines
// themselves: size 0, 1200 bytes and a.png give "0 1200 a.png".
std::string heading(const LabelRenderJob& job) {
    return std::to_string(job.labelSize) + " " + std::to_string(job.labelSet.size()) + " " +
           job.output + "\n";
}

// The sets the run names as not drawn ("quillmark-render: NAME: reason"), by name, each with
// its reason ("quillmark-render: reason").
std::map<std::string, std::string> namedFailures(const std::string& errorOutput,
                                                 const std::vector<LabelRenderJob>& jobs,
                                                 std::size_t first, std::size_t end) {
    std::map<std::string, std::string> failures;
    std::size_t start = 0;
    while (start < errorOutput.size()) {
        std::size_t stop = errorOutput.find('\n', start);
        if (stop == std::string::npos) stop = errorOutput.size();
        const std::string_view line = std::string_view(errorOutput).substr(start, stop - start);
        start = stop + 1;
        if (!line.starts_with(kPrefix)) continue;
        const std::string_view rest = line.substr(kPrefix.size());
        // The name is matched against the run's own jobs, not cut at the first ": ", so a name may
        // contain that text. A line with no reason after it is ignored, and emplace keeps the
        // first reason for a name.
        for (std::size_t k = first; k < end; ++k) {
            const std::string& name = jobs[k].output;
            if (rest.size() > name.size() + 2 && rest.starts_with(name) &&
                rest.substr(name.size(), 2) == ": ")
                failures.emplace(name,
                                 std::string(kPrefix) + std::string(rest.substr(name.size() + 2)));
        }
    }
    return failures;
}

// Newlines at the end go first, so "a\nb\n\n" gives "b"; text that is empty or all newlines gives
// "".
std::string lastLine(const std::string& text) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.remove_suffix(1);
    const std::size_t cut = trimmed.rfind('\n');
    return std::string(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
}

// A symbolic link of that name does not count as a picture, whatever it points to.
bool isFileIn(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// With 1200 jobs, parallel 4 and a limit of 500, wanted is 8 and atLeast 3, so 8 runs; 5000 jobs
// at parallel 2 need 10. The limit must not be 0.
int rendererRunCount(std::size_t jobs, int parallel, std::size_t maxSetsPerRun) {
    if (jobs == 0) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::max(parallel, 1)) * 2;
    const std::size_t atLeast = (jobs + maxSetsPerRun - 1) / maxSetsPerRun;
    return static_cast<int>(std::min(jobs, std::max(wanted, atLeast)));
}

std::vector<std::string> drawLabelPictures(const std::string& renderer, int folder,
                                           const std::vector<LabelRenderJob>& jobs, int parallel) {
    const int runCount = rendererRunCount(jobs.size(), parallel);
    std::vector<HelperRun> runs;
    std::vector<std::size_t> firsts;  // the first job of each run, and the end of the last
    for (int r = 0; r < runCount; ++r) {
        // Ten jobs in four runs start at 0, 2, 5 and 7. There are never more runs than jobs, so no
        // run is empty.
        const std::size_t first = jobs.size() * static_cast<std::size_t>(r) / runCount;
        const std::size_t end = jobs.size() * static_cast<std::size_t>(r + 1) / runCount;
        std::string input;
        for (std::size_t k = first; k < end; ++k) input += heading(jobs[k]) + jobs[k].labelSet;
        runs.push_back({{renderer, "--batch"}, std::move(input), folder});
        firsts.push_back(first);
    }
    firsts.push_back(jobs.size());
    const std::vector<HelperResult> results = runHelperPrograms(runs, std::max(parallel, 1));
    std::vector<std::string> outcomes(jobs.size());
    for (std::size_t r = 0; r < results.size(); ++r) {
        const HelperResult& result = results[r];
        const std::map<std::string, std::string> failures =
            namedFailures(result.errorOutput, jobs, firsts[r], firsts[r + 1]);
        // What a run that stopped (or never started) last said, for the sets it did not draw.
        std::string stopped = lastLine(result.errorOutput);
        if (stopped.starts_with("ended by signal")) stopped.insert(0, renderer + " ");
        if (stopped.empty())
            stopped = result.exitStatus > 0
                          ? renderer + " ended with status " + std::to_string(result.exitStatus)
                          : renderer + " did not draw it";
        // A named failure counts even if a file exists; otherwise the file decides, so sets drawn
        // before a run stopped keep their empty outcome.
        for (std::size_t k = firsts[r]; k < firsts[r + 1]; ++k) {
            const auto failed = failures.find(jobs[k].output);
            if (failed != failures.end()) {
                outcomes[k] = failed->second;
            } else if (!isFileIn(folder, jobs[k].output)) {
                outcomes[k] = stopped;
            }
        }
    }
    return outcomes;
}

}  // namespace qm
