#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace station {

// Whether the bytes are a JPEG with its start and end marks that decodes
// (at 1/8 scale: the whole entropy-coded data is read, the pixels are few).
// `why` says what failed.
bool JpegDecodes(std::span<const std::uint8_t> bytes, std::string& why);

}
