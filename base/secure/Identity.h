#pragma once

#include <filesystem>
#include <string>

#include "base/secure/Fingerprint.h"

namespace secure {

// A key pair (Ed25519) and its self-signed certificate, kept as key.pem and
// certificate.pem (0600) in a 0700 folder; made there at first use. Nothing
// else trusts the certificate: peers pin its key's fingerprint.
class Identity {
public:
    // `commonName` only goes into a certificate made now.
    // std::runtime_error when the folder or its files cannot be had.
    static Identity LoadOrCreate(const std::filesystem::path& folder, const std::string& commonName);

    const std::string& KeyPem() const { return keyPem_; }
    const std::string& CertificatePem() const { return certificatePem_; }
    const Fingerprint& KeyFingerprint() const { return fingerprint_; }

    static constexpr const char* KEY_FILE = "key.pem";
    static constexpr const char* CERTIFICATE_FILE = "certificate.pem";

private:
    std::string keyPem_;
    std::string certificatePem_;
    Fingerprint fingerprint_ {};
};

}
