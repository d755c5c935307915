/*
 * Walks a JPEG's marker segments by their stored lengths up to the first frame header and reads
 * the picture's size and sample format there, giving no result as soon as the chain breaks.
 */
#include "tools/station/dicom/JpegFrame.h"

namespace station::dicom {

std::optional<JpegFrame> JpegFrame::Read(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF)
            return std::nullopt;
        std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Markers without a length before the frame header make no sense here.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            return std::nullopt;
        std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return std::nullopt;
        // C4, C8 and CC lie within the SOF range but are Huffman tables, a reserved code and
        // arithmetic conditioning, so they are stepped over like other segments.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Length 8 covers the six bytes read below; with three components the later check asks
            // for 8 + 9 = 17.
            if (length < 8)
                return std::nullopt;
            auto* p = jpeg.data() + at + 4;
            JpegFrame f;
            f.precision = p[0];
            f.rows = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
            f.columns = static_cast<std::uint16_t>((p[3] << 8) | p[4]);
            f.components = p[5];
            f.baseline = marker == 0xC0;
            if (length < 8u + 3u * f.components || f.rows == 0 || f.columns == 0 || f.components == 0)
                return std::nullopt;
            return f;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

}
