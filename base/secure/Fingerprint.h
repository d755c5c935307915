#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace secure {

// SHA-256 of a public key's DER SubjectPublicKeyInfo: what both ends pin.
using Fingerprint = std::array<std::uint8_t, 32>;

Fingerprint KeyFingerprint(EVP_PKEY* key);
Fingerprint CertificateFingerprint(X509* certificate);

// 64 lower-case hex digits.
std::string Hex(const Fingerprint& f);
// Upper-case hex in groups of four, "3F2A 91BC ...", for reading aloud.
std::string Readable(const Fingerprint& f);
// 64 hex digits, either case; spaces and ":" between them are allowed.
std::optional<Fingerprint> ParseFingerprint(std::string_view text);

}
