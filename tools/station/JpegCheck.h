#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace station {

// The comment the application's test camera puts in its photos.
inline constexpr std::string_view TEST_CAMERA_COMMENT = "Quorvantelis test camera";

// Whether the bytes are a JPEG with its start and end marks that decodes
// (at 1/8 scale: the whole entropy-coded data is read, the pixels are few).
// `why` says what failed.
bool JpegDecodes(std::span<const std::uint8_t> bytes, std::string& why);

// Whether a comment segment before the image data holds the test camera's text.
bool HasTestCameraComment(std::span<const std::uint8_t> bytes);

}
