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

// An opaque texture of the image's size; JpegError for anything that is not
// a decodable JPEG, including a header claiming far more pixels than the
// data could hold.
TexturePtr DecodeJpeg(std::span<const std::uint8_t> bytes);

}
