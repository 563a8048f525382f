/*
 * Loads a short text file and turns it into the comment lines of a label. The bytes are gathered
 * first, up to a fixed limit, through a descriptor that closes itself; the text is then walked
 * line by line, each line converted to code page 437, centred and put in its slot. Lines are
 * stored as they pass, so when a later line is refused the earlier ones are already in comments,
 * and the result must be looked at first. Slots for which the file has no line keep what they
 * held.
 */
#include "shell/comments_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "base/unique_fd.h"
#include "catalog/comments.h"

namespace qm {

namespace {

// 1,048,576 bytes; reading stops there without an error.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The refused character as a message names it: itself when it can be shown, and its number.
std::string characterName(char32_t c) {
    // Tested first, because this value marks a failed decoding and is no character to show.
    if (c == kNotUtf8) return "a byte that is not UTF-8 text";
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    // Control characters are named by number alone, since printing them would act on the terminal:
    // an escape gives U+001B, while a euro sign gives "€" (U+20AC).
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return number;
    std::string shown = "\"";
    appendUtf8(shown, c);
    return shown + "\" (" + number + ")";
}

// The first bytes of the file, at most kMaxFileBytes; false with the reason when it cannot be
// read or is not a regular file.
CommentsFileResult readText(const std::string& path, std::string& text, std::string& problem) {
    // Opened without waiting, so that a named pipe without a writer cannot hold the run up.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        problem = "cannot open the comments file " + escapedForTerminal(path) + ": " +
                  std::strerror(errno);
        return CommentsFileResult::cannotOpen;
    }
    struct stat info {};
    // The open descriptor is examined, not the path, so the file tested is the file read. A
    // directory can be opened for reading and is turned away here.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "the comments file " + escapedForTerminal(path) + " is not a regular file";
        return CommentsFileResult::refused;
    }
    char buffer[4096];
    // Each read asks for no more than the room left, so text ends at the limit exactly and never
    // beyond it.
    while (text.size() < kMaxFileBytes) {
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, kMaxFileBytes - text.size()));
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = "cannot read the comments file " + escapedForTerminal(path) + ": " +
                      std::strerror(errno);
            return CommentsFileResult::cannotOpen;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return CommentsFileResult::read;
}

}  // namespace

CommentsFileResult readCommentsFile(const std::string& path, int labelSize, DiskComments& comments,
                                    std::string& problem, std::vector<std::string>& notes) {
    std::string text;
    if (const CommentsFileResult result = readText(path, text, problem);
        result != CommentsFileResult::read)
        return result;
    std::string_view rest = text;
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        rest.remove_prefix(kByteOrderMark.size());
    const int width = diskCommentWidth(labelSize);
    // A newline ends a line and does not begin another: "A\nB\n" is two lines. Blank lines count,
    // so "A\n\nB" puts B in the third slot. An empty file stores nothing and still succeeds.
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before anything is stored, which keeps the index number - 1 within 0..4. A blank
        // sixth line is refused too.
        if (number > 5) {
            problem = "the comments file " + escapedForTerminal(path) + " has more than five lines";
            return CommentsFileResult::refused;
        }
        char32_t refused = 0;
        std::optional<std::string> codes =
            typedTextToCp437(line, static_cast<std::size_t>(width), refused);
        if (!codes) {
            problem = escapedForTerminal(path) + ", line " + std::to_string(number) + ": " +
                      characterName(refused) +
                      (refused == kNotUtf8 ? "" : " has no code page 437 character");
            return CommentsFileResult::refused;
        }
        // Counts the bytes that do not continue a UTF-8 sequence, so "é", two bytes, is one
        // character. The typed line is counted, because codes is already cut to the width.
        const auto characters = static_cast<std::size_t>(
            std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
        if (characters > static_cast<std::size_t>(width)) {
            notes.push_back(escapedForTerminal(path) + ", line " + std::to_string(number) + ": " +
                            std::to_string(characters) + " characters; a label of size " +
                            std::to_string(labelSize) + " holds " + std::to_string(width) +
                            ", the rest is left off");
        }
        centreComment(*codes, width);
        comments.lines[static_cast<std::size_t>(number - 1)] = *codes;
    }
    return CommentsFileResult::read;
}

}  // namespace qm
