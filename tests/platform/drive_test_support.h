#pragma once
// The drive and printer tests' shared steps: DOS error numbers, reading files, find buffers.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/dos_words.h"

namespace qm::test {

// The DOS error number the step raises, 0 when it raises none.
inline int errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DosError& e) {
        return e.number;
    }
    return 0;
}

// The whole file, read in pieces that are not a whole number of sectors.
inline std::string readAll(DosFile& file) {
    std::string content;
    char buffer[700];
    while (std::size_t n = file.read(buffer, sizeof buffer)) content.append(buffer, n);
    return content;
}

struct Found {
    std::string name;
    int attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{" << f.name << " attr=" << f.attributes << " time=" << f.time
               << " date=" << f.date << " size=" << f.size << "}";
}

inline Found decodeFindBuffer(const std::string& buffer) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[i])); };
    Found f;
    f.attributes = static_cast<int>(byte(21));
    f.time = static_cast<std::uint16_t>(byte(22) | byte(23) << 8);
    f.date = static_cast<std::uint16_t>(byte(24) | byte(25) << 8);
    f.size = byte(26) | byte(27) << 8 | byte(28) << 16 | byte(29) << 24;
    f.name = std::string(buffer.c_str() + 30);
    return f;
}

// findFirst and findNext to the end, as the directory scan calls them.
inline std::vector<Found> scanAll(Dos& dos, const std::string& pattern, std::uint16_t mask = 63) {
    std::vector<Found> found;
    std::string buffer(43, ' ');
    int status = dos.findFirst(pattern, mask, buffer);
    while (status == 0 && found.size() < 1000) {
        found.push_back(decodeFindBuffer(buffer));
        status = dos.findNext(buffer, mask);
    }
    return found;
}

inline std::vector<std::string> namesOf(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    return names;
}

}  // namespace qm::test
