#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure/Fingerprint.h"

namespace secure {

// What a tablet and its station say inside TLS besides the transfer itself.
// A pairing: the tablet writes the request, the station answers one line.
inline constexpr std::string_view PAIR_TAG = "QuorvantelisPair";
inline constexpr std::string_view PAIRED_TAG = "QuorvantelisPaired";
inline constexpr std::string_view NOT_PAIRED = "not-paired";
inline constexpr std::string_view PAIRING_WRONG = "pairing-wrong";
inline constexpr std::string_view PAIRING_CLOSED = "pairing-closed";
inline constexpr std::size_t MAX_PAIR_REQUEST = 1024;

// "QuorvantelisPair;<secret hex>;<label>;;"
std::string PairRequest(std::string_view secretHex, std::string_view label);
// "QuorvantelisPaired;<station name>;;\n"
std::string PairedLine(std::string_view stationName);

struct PairRequestRead {
    std::string secretHex;
    std::string label;
};
// A whole request, or nothing when `text` is not (yet) one.
std::optional<PairRequestRead> ReadPairRequest(std::string_view text);

// What a station that can pair adds to its discovery answer, after the name:
// "<prefix>;<name>;<key fingerprint hex>;<TLS port>". Readers of the plain
// answer take the second piece and ignore the rest.
std::string AnswerSuffix(const Fingerprint& key, std::uint16_t tlsPort);
struct SecureAnswer {
    Fingerprint key {};
    std::uint16_t tlsPort { 0 };
};
// From a whole answer text; nothing for a station that cannot pair.
std::optional<SecureAnswer> ReadAnswerSuffix(std::string_view answer);

}
