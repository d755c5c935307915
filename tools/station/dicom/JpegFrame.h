#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace station::dicom {

// What a DICOM object needs from a JPEG's frame header.
struct JpegFrame {
    std::uint16_t rows { 0 };
    std::uint16_t columns { 0 };
    std::uint8_t components { 0 };
    std::uint8_t precision { 0 };
    // SOF0: the only process JPEG Baseline may label.
    bool baseline { false };

    // The first frame header of a JPEG stream; none when the bytes hold no
    // well-formed one before the scan.
    static std::optional<JpegFrame> Read(std::span<const std::uint8_t> jpeg);
};

}
