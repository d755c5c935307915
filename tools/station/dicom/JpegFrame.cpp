/*
 * Finds the first frame header among a JPEG's header segments and takes the picture's size,
 * component count and precision from it, inside a visitor that WalkJpegSegments calls for each
 * segment.
 */
#include "tools/station/dicom/JpegFrame.h"

#include "tools/station/dicom/JpegSegments.h"

namespace station::dicom {

std::optional<JpegFrame> JpegFrame::Read(std::span<const std::uint8_t> jpeg)
{
    std::optional<JpegFrame> found;
    WalkJpegSegments(jpeg, [&](std::uint8_t marker, std::span<const std::uint8_t> body) {
        // C4 (DHT), C8 (JPG) and CC (DAC) lie in the SOF range without being frame headers.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!sof)
            return false;
        // The first frame header decides, well-formed or not.
        if (body.size() < 6)
            return true;
        JpegFrame f;
        f.precision = body[0];
        f.rows = static_cast<std::uint16_t>((body[1] << 8) | body[2]);
        f.columns = static_cast<std::uint16_t>((body[3] << 8) | body[4]);
        f.components = body[5];
        f.baseline = marker == 0xC0;
        // Each component adds three bytes to the six fixed ones, so three components need a body
        // of 15.
        if (body.size() >= 6u + 3u * f.components && f.rows != 0 && f.columns != 0 && f.components != 0)
            found = f;
        return true;
    });
    return found;
}

}
