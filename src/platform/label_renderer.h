#pragma once
// The label pictures of the catalog page drawn by quillmark-render: many label sets to a run of
// it (its --batch input), several runs side by side, each a helper of helper_program.h that ends
// with the program.

#include <string>
#include <vector>

namespace qm {

struct LabelRenderJob {
    std::string labelSet;  // the printer bytes
    std::string output;    // the picture's file name in the folder
    int labelSize = 0;     // 0: found from the bytes
};

// The runs that draw jobs, at most parallel at a time: about two a processor, so that one
// slower run leaves the others work, and at most maxSetsPerRun sets each.
int rendererRunCount(std::size_t jobs, int parallel, std::size_t maxSetsPerRun = 500);

// Draws every job's picture in the folder of the descriptor with the renderer (a path, or a
// name looked up in PATH); for each job, "" when it was drawn, else why not.
std::vector<std::string> drawLabelPictures(const std::string& renderer, int folder,
                                           const std::vector<LabelRenderJob>& jobs, int parallel);

}  // namespace qm
