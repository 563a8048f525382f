#pragma once
// A 64-bit FNV-1a fingerprint of bytes: the same on every run and machine, for keys that are
// stored or named after what they stand for.

#include <cstdint>
#include <string_view>

namespace qm {

class Fingerprint {
public:
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) addByte(c);
    }
    void addByte(unsigned char byte) { hash_ = (hash_ ^ byte) * 0x100000001b3ull; }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace qm
