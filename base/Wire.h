#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the application and the station say to each other, written once for
// both: the defaults an installation may change, the discovery texts' rule,
// the transfer header and the name rule that keeps it readable.
namespace base::Wire {

inline constexpr std::uint16_t DEFAULT_DISCOVERY_PORT = 7777;
inline constexpr std::uint16_t DEFAULT_TRANSFER_PORT = 7778;
inline constexpr std::string_view DEFAULT_DISCOVERY_REQUEST = "QuorvantelisSearch";
inline constexpr std::string_view DEFAULT_DISCOVERY_ANSWER_PREFIX = "QuorvantelisStation";

// The first field of every transfer message.
inline constexpr std::string_view TRANSFER_TAG = "QuorvantelisSendData";
// A header longer than this is refused before its end is found.
inline constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_DISCOVERY_TEXT_BYTES = 256;
// A station's name travels in its answer "<prefix>;<name>", which the
// application reads up to 1024 bytes.
inline constexpr std::size_t MAX_STATION_NAME_BYTES = 512;

// Why a discovery request, answer prefix or station name cannot be used, or
// empty when it can: 1 to maxBytes bytes of well-formed UTF-8 without ";"
// and without control characters (C0, DEL, C1), since both ends send,
// show and compare it as it is.
std::string DiscoveryTextProblem(std::string_view text, std::size_t maxBytes = MAX_DISCOVERY_TEXT_BYTES);

// A name the station would not read back as it is, so that it cannot be
// sent unchanged: one that ends like a photo group (";VISAGE;123") or holds
// one followed by what ends a header (";VISAGE;123;;;").
bool NameEndsLikeAPhoto(std::string_view name);

// One photo group of a header: its kind and its size in bytes.
struct PhotoGroup {
    std::string_view kind;
    std::size_t size { 0 };
};

// "<tag>;<name>;" + "<KIND>;<size>;" per photo + ";;".
std::string Header(std::string_view name, std::span<const PhotoGroup> photos);
// The header as it goes to a log: the name replaced by its length.
std::string MaskedHeader(std::string_view name, std::span<const PhotoGroup> photos);

}
