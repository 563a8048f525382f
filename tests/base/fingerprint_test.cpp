/*
 * Checks the Fingerprint hash against fixed FNV-1a values, whole strings first and then one of
 * them byte by byte.
 */
#include "base/fingerprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qm {
namespace {

// Catalogs keep fingerprints: they must stay FNV-1a's published values.
TEST(Fingerprint, IsFnv1aOf64Bits) {
    const struct {
        std::string_view bytes;
        std::uint64_t value;
    } cases[] = {{"", 0xcbf29ce484222325ull},
                 {"a", 0xaf63dc4c8601ec8cull},
                 {"foobar", 0x85944171f73967e8ull}};
    for (const auto& c : cases) {
        // A fresh hash per case, since bytes added later continue from those before.
        Fingerprint hash;
        hash.add(c.bytes);
        EXPECT_EQ(hash.value(), c.value) << c.bytes;
    }
    // Feeding single bytes must give what one add of the string gives.
    Fingerprint byBytes;
    for (char c : std::string_view("foobar")) byBytes.addByte(static_cast<unsigned char>(c));
    EXPECT_EQ(byBytes.value(), 0x85944171f73967e8ull);
}

}  // namespace
}  // namespace qm
