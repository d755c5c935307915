#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/gfx/Texture.h"

namespace engine {

struct JpegError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Baseline JPEG of the texture's colour (alpha dropped), 4:4:4 chroma, at
// quality 1..100; std::invalid_argument for another quality, JpegError if
// the codec fails. Rows are handed to the codec bottom-up as stored.
std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality);

// The most pixels one decode may produce: 256 megapixels (1 GiB as RGBA),
// well above any camera's photo. A header claiming more is refused before
// anything is allocated.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = std::uint64_t(1) << 28;

// An opaque texture of the image's size; JpegError for anything that is not
// a decodable JPEG, including a header claiming more than MAX_DECODE_PIXELS
// or far more pixels than the data could hold, a progressive file with an
// unreasonable number of scans, and data the codec warns about.
TexturePtr DecodeJpeg(std::span<const std::uint8_t> bytes);

}
