/*
 * Computes SHA-256 through OpenSSL's EVP calls, over a whole buffer at once or piece by piece, and
 * turns a failed call into std::runtime_error.
 */
#include "base/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace base {

namespace {

std::string Hex(const unsigned char* digest, unsigned int n)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    // The high half of a byte comes first: 0x3F gives "3f", and 32 bytes give 64 digits.
    for (unsigned int i = 0; i < n; ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0xF];
    }
    return out;
}

}

std::string Sha256Hex(std::span<const std::uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, n);
}

struct Sha256::Context {
    EVP_MD_CTX* md { EVP_MD_CTX_new() };
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256()
    : context_(std::make_unique<Context>())
{
    // When this throws, context_ is already built, so its destructor still frees md;
    // EVP_MD_CTX_free accepts null.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed to start");
}

// Defaulted here because unique_ptr can delete Context only where its definition is visible. A
// moved-from object has no context and must be assigned again before further use.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty() && EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 failed");
}

std::string Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(context_->md, digest, &n) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, n);
}

}
