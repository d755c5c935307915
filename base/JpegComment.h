#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace base {

// The comment the application's test camera puts in its photos, so that a
// pattern is never taken for a patient's photo at either end.
inline constexpr std::string_view TEST_CAMERA_COMMENT = "Quorvantelis test camera";

// A JPEG comment segment holding the text: FF FE, its length (itself
// included, big-endian), the text. std::invalid_argument past 65533 bytes.
std::vector<std::uint8_t> CommentSegment(std::string_view text);

// Whether a comment segment before the image data holds the test camera's
// text, wherever it stands among the segments there.
bool HasTestCameraComment(std::span<const std::uint8_t> jpeg);

}
