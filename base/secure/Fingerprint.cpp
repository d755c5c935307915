/*
 * Turns a public key into a fixed 32-byte hash and converts that hash to and from text. A
 * certificate is first reduced to its public key, so a new certificate around the same key keeps
 * its fingerprint. Readable builds on Hex, and ParseFingerprint reads back what either of them
 * writes.
 */
#include "base/secure/Fingerprint.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace secure {

Fingerprint KeyFingerprint(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself. It is released right after hashing
    // and before the result is checked, so the later throw does not leak it.
    int n = i2d_PUBKEY(key, &der);
    if (n <= 0)
        throw std::runtime_error("cannot encode a public key");
    Fingerprint f {};
    unsigned int size = 0;
    int ok = EVP_Digest(der, static_cast<std::size_t>(n), f.data(), &size, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    if (!ok || size != f.size())
        throw std::runtime_error("cannot hash a public key");
    return f;
}

Fingerprint CertificateFingerprint(X509* certificate)
{
    // The key is borrowed from the certificate and must not be freed here.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key)
        throw std::runtime_error("a certificate without a public key");
    return KeyFingerprint(key);
}

std::string Hex(const Fingerprint& f)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string s;
    for (auto b : f) {
        s += DIGITS[b >> 4];
        s += DIGITS[b & 15];
    }
    return s;
}

std::string Readable(const Fingerprint& f)
{
    std::string hex = Hex(f), s;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (i && i % 4 == 0)
            s += ' ';
        s += static_cast<char>(hex[i] >= 'a' ? hex[i] - 'a' + 'A' : hex[i]);
    }
    return s;
}

std::optional<Fingerprint> ParseFingerprint(std::string_view text)
{
    Fingerprint f {};
    std::size_t digits = 0;
    for (char c : text) {
        if (c == ' ' || c == ':')
            continue;
        int v = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'   ? c - 'a' + 10
            : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                     : -1;
        if (v < 0 || digits >= 64)
            return std::nullopt;
        // Even digits fill the high half of a byte, odd ones the low half: "3F" gives 0x30, then
        // 0x30 | 15 = 0x3F.
        f[digits / 2] = static_cast<std::uint8_t>(f[digits / 2] | (digits % 2 ? v : v << 4));
        ++digits;
    }
    if (digits != 64)
        return std::nullopt;
    return f;
}

}
