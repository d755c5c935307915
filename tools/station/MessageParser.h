#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace station {

struct ParsedPhoto {
    std::string kind;
    std::size_t offset { 0 }; // from the start of the message
    std::size_t size { 0 };
};

struct ParsedMessage {
    bool ok { false };
    std::string error; // why it was refused, when not ok
    std::string name;
    std::size_t headerSize { 0 };
    std::vector<ParsedPhoto> photos;
};

// Reads one whole transfer message: "<tag>;<name>;" then "<KIND>;<size>;"
// per photo, then ";;", then the photos' bytes. The name may hold ";": the
// header ends where its sizes add up to the bytes that follow it. Each photo
// must be a whole JPEG of a known kind, no kind twice, the name not empty.
ParsedMessage ParseMessage(std::span<const std::uint8_t> message, std::string_view tag = "QuorvantelisSendData");

inline constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

}
