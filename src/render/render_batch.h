#pragma once
// The input of quillmark-render --batch: many label sets in one stream, each after a line that
// says how it is drawn and where to, so that one run draws the pictures of a whole collection.
//
//   SIZE LENGTH OUTPUT\n    the label size (1 to 4, 0: found from the stream), the length of the
//   LENGTH bytes            stream in bytes and the file to write, a name in the working folder
//                           ending in .svg, .png or .pdf; then the stream itself

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

struct BatchLabelSet {
    int size = 0;
    std::string output;
    std::string stream;
};

// The input cannot be read on: what() says why, with the number of the set.
struct BatchInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A stream longer than this is no label set.
inline constexpr std::size_t kMaxBatchStreamBytes = 16 << 20;

// The next set of the input; none at its end. Throws BatchInputError for a line that is not a
// heading, a name that is not a plain file name with its ending, or a stream cut short.
std::optional<BatchLabelSet> readBatchLabelSet(std::istream& in, int number);

// The heading of a set, as readBatchLabelSet reads it.
std::string batchHeading(int size, std::size_t length, std::string_view output);

// A name of a file in the working folder: no folder in it, no control character, with an ending
// the renderer writes.
bool isBatchOutputName(std::string_view name);

}  // namespace qm
