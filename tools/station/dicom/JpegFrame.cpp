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
        // Any marker may be preceded by fill bytes 0xFF.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // FF 00 is a stuffed byte inside entropy-coded data, never a marker;
        // before the frame header there is no such data.
        if (marker == 0x00)
            return std::nullopt;
        // TEM stands alone, without a length.
        if (marker == 0x01) {
            at += 2;
            continue;
        }
        // SOI again, EOI, a restart or a scan before any frame header: no frame.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7))
            return std::nullopt;
        std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return std::nullopt;
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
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
        at += 2 + length;
    }
    return std::nullopt;
}

}
