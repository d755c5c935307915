#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace station::dicom {

// When a photo was taken, as its EXIF says: DateTimeOriginal (0x9003),
// the local time of the capture, and OffsetTimeOriginal (0x9011), that
// time's offset from UTC, when the camera wrote one.
struct CaptureTime {
    int year { 0 }, month { 0 }, day { 0 }, hour { 0 }, minute { 0 }, second { 0 };
    std::optional<int> offsetMinutes; // east of UTC positive

    // From the APP1 "Exif" segment of a JPEG (either TIFF byte order); none
    // when the photo has no such segment or no well-formed DateTimeOriginal.
    static std::optional<CaptureTime> Read(std::span<const std::uint8_t> jpeg);
    // Seconds since the epoch, when the offset is known.
    std::optional<long long> Epoch() const;
};

}
