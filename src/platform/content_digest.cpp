/*
 * Streams bytes through one libcrypto context that is initialised on construction and again after
 * each result, so a single object can hash several inputs in turn.
 */
#include "platform/content_digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace qm {

namespace {

void begin(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 cannot be computed (libcrypto refuses it)");
}

}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::bad_alloc();
    // If this throws, the already built context_ member still frees the context.
    begin(context_.get());
}

void Sha256::add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 cannot be computed (libcrypto refuses it)");
}

std::string Sha256::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1)
        throw std::runtime_error("SHA-256 cannot be computed (libcrypto refuses it)");
    // A finalised context takes no more data until it is initialised again; the result is already
    // in the local array.
    begin(context_.get());
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA7 gives digit 10, "a", then digit 7, "7".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace qm
