#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace base {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// A digest fed piece by piece, as the bytes arrive (libcrypto underneath).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed; the object is spent afterwards.
    std::string FinishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}
