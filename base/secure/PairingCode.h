#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/secure/Fingerprint.h"

namespace secure {

// What Parse found wrong in a typed code, so a screen can say it in its
// own words: a character outside the code's alphabet (`detail` is it), the
// wrong count of characters (`detail` is the count typed), or a check
// character that does not add up (a mistyped character).
struct PairingCodeError : std::invalid_argument {
    enum class Kind { Character, Length, Check };
    PairingCodeError(Kind kind, const std::string& what, std::string detail)
        : std::invalid_argument(what)
        , kind(kind)
        , detail(std::move(detail))
    {
    }
    Kind kind;
    std::string detail;
};

// What a station prints for one pairing: the first 80 bits of its key's
// fingerprint (so the tablet knows whom it talks to before it says anything)
// and a one-time secret of 55 bits the tablet proves inside that session.
// Written as 27 Crockford base32 characters and a check character, in seven
// groups of four: "7K3M-QX2P-...".
struct PairingCode {
    static constexpr std::size_t PREFIX_BYTES = 10;
    static constexpr int SECRET_BITS = 55;
    static constexpr std::size_t LENGTH = 28; // characters without separators

    std::array<std::uint8_t, PREFIX_BYTES> keyPrefix {};
    std::uint64_t secret { 0 }; // below 2^55

    // A fresh secret from the system's random source for this station's key.
    static PairingCode Make(const Fingerprint& stationKey);
    // Any case; spaces and "-" are ignored; I and L read as 1, O as 0.
    // PairingCodeError saying what is wrong for the person typing it.
    static PairingCode Parse(std::string_view text);

    std::string Text() const;
    // The secret as the tablet sends it (14 hex digits).
    std::string SecretHex() const;
    // True when the key's fingerprint begins with this code's prefix.
    bool Pins(const Fingerprint& key) const;
};

}
