#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/gfx/Texture.h"

namespace engine {

struct JpegError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// When a photo was taken, as EXIF records it: the local date and time and
// how far local time is ahead of UTC.
struct JpegCaptureTime {
    int year { 1970 }, month { 1 }, day { 1 };
    int hour { 0 }, minute { 0 }, second { 0 };
    int offsetMinutes { 0 };
    // The moment in the machine's time zone.
    static JpegCaptureTime Local(std::chrono::system_clock::time_point when);
    // "YYYY:MM:DD HH:MM:SS" and "+HH:MM", EXIF's DateTimeOriginal and OffsetTimeOriginal.
    std::string DateTimeText() const;
    std::string OffsetText() const;
    bool operator==(const JpegCaptureTime&) const = default;
};

// What a JPEG says besides its pixels.
struct JpegMetadata {
    // An EXIF segment with DateTimeOriginal and OffsetTimeOriginal.
    std::optional<JpegCaptureTime> captured;
    // A comment segment right after the start of image, when not empty
    // (at most 65533 bytes).
    std::string comment;
};

// Baseline JPEG of the texture's colour (alpha dropped), 4:4:4 chroma, at
// quality 1..100; std::invalid_argument for another quality or comment,
// JpegError if the codec fails. Rows are handed to the codec bottom-up as
// stored.
//
// Every MCU row (8 pixel rows) ends in a restart marker, so that rows can be
// coded, and decoded, apart: a large photo is coded in strips on
// WorkerPool::Shared() and joined into one frame. The pixels a decoder gets
// are those of a single-pass encode; only the entropy coding differs.
std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality, const JpegMetadata& metadata = {});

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
