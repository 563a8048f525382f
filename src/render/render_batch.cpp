/*
 * Reads label sets one after another from a batch input, and writes the heading line that goes
 * before each. readBatchLabelSet checks a heading, then takes exactly the number of bytes it
 * announces, which leaves the input at the next heading, so the calls must follow each other on
 * the same stream. Every fault is thrown with the set's number.
 */
#include "render/render_batch.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qm {

namespace {

// Only text is lowered, so ending must be given in lower case. A name that is nothing but the
// ending does not match.
bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() > ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

[[noreturn]] void refuse(int number, const std::string& why) {
    throw BatchInputError("label set " + std::to_string(number) + " of the input: " + why);
}

}  // namespace

bool isBatchOutputName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos)
        return false;
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    return endsWithIgnoringCase(name, ".svg") || endsWithIgnoringCase(name, ".png") ||
           endsWithIgnoringCase(name, ".pdf");
}

std::string batchHeading(int size, std::size_t length, std::string_view output) {
    return std::to_string(size) + " " + std::to_string(length) + " " + std::string(output) + "\n";
}

std::optional<BatchLabelSet> readBatchLabelSet(std::istream& in, int number) {
    std::string heading;
    // Failing here without a read error means that no character was left, the regular end. An
    // empty line is read as a heading and refused below.
    if (!std::getline(in, heading)) {
        if (in.bad()) refuse(number, "cannot be read");
        return std::nullopt;
    }
    // A line was read but the input ended before its newline.
    if (in.eof()) refuse(number, "the heading line has no end");
    const std::size_t first = heading.find(' ');
    const std::size_t second = first == std::string::npos ? first : heading.find(' ', first + 1);
    if (second == std::string::npos) refuse(number, "the heading is not SIZE LENGTH OUTPUT");
    BatchLabelSet set;
    std::size_t length = 0;
    const char* start = heading.data();
    // Each number must fill its field to the blank, so "2x" is refused. In "2 1500 a b.pdf" the
    // blanks are at 1 and 6, giving size 2, length 1500 and output "a b.pdf": later blanks belong
    // to the name.
    const auto sizeRead = std::from_chars(start, start + first, set.size);
    const auto lengthRead = std::from_chars(start + first + 1, start + second, length);
    if (sizeRead.ec != std::errc{} || sizeRead.ptr != start + first || set.size < 0 || set.size > 4)
        refuse(number, "the label size is 1 to 4, or 0 to find it from the stream");
    if (lengthRead.ec != std::errc{} || lengthRead.ptr != start + second ||
        length > kMaxBatchStreamBytes)
        refuse(number,
               "the length is a number of bytes up to " + std::to_string(kMaxBatchStreamBytes));
    set.output = heading.substr(second + 1);
    if (!isBatchOutputName(set.output))
        refuse(number, "the output is a file name in this folder ending in .svg, .png or .pdf");
    // The length was checked against the limit above, so a heading cannot ask for more memory than
    // that.
    set.stream.resize(length);
    in.read(set.stream.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(in.gcount()) != length)
        refuse(number, "the stream ends " + std::to_string(length - in.gcount()) + " bytes short");
    return set;
}

}  // namespace qm
