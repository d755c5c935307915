#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace station::dicom {

// Walks the marker segments of a JPEG stream's header, in order. visit(marker,
// body) sees every segment that carries a length, and TEM with an empty body;
// it returns true to stop the walk. Fill bytes are skipped. The walk ends
// without a stop at the end of the bytes, at a malformed marker or length, and
// at SOI again, EOI, a restart or a scan: past these lies no header segment.
// Returns whether visit stopped it.
template<class Visit>
bool WalkJpegSegments(std::span<const std::uint8_t> jpeg, Visit&& visit)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF)
            return false;
        std::uint8_t marker = jpeg[at + 1];
        // Any marker may be preceded by fill bytes 0xFF.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // FF 00 is a stuffed byte inside entropy-coded data, never a marker;
        // before the frame header there is no such data.
        if (marker == 0x00)
            return false;
        // TEM stands alone, without a length.
        if (marker == 0x01) {
            if (visit(marker, std::span<const std::uint8_t> {}))
                return true;
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7))
            return false;
        std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        if (visit(marker, jpeg.subspan(at + 4, length - 2)))
            return true;
        at += 2 + length;
    }
    return false;
}

}
