/*
 * Writes JPEG comment segments, and looks for the test camera's text by stepping from segment to
 * segment on their own lengths, answering false where the structure breaks or the image data
 * begins.
 */
#include "base/JpegComment.h"

#include <algorithm>
#include <stdexcept>

namespace base {

std::vector<std::uint8_t> CommentSegment(std::string_view text)
{
    if (text.size() > 0xFFFF - 2)
        throw std::invalid_argument("A JPEG comment holds at most 65533 bytes");
    // The stored length counts its own two bytes but not the marker: 300 characters give 302,
    // written 01 2E, in a vector of 304.
    std::size_t length = text.size() + 2;
    std::vector<std::uint8_t> out(2 + length);
    out[0] = 0xFF;
    out[1] = 0xFE;
    out[2] = std::uint8_t(length >> 8);
    out[3] = std::uint8_t(length & 0xFF);
    std::copy(text.begin(), text.end(), out.begin() + 4);
    return out;
}

bool HasTestCameraComment(std::span<const std::uint8_t> b)
{
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::size_t i = 2;
    while (i + 1 < b.size() && b[i] == 0xFF) {
        std::uint8_t marker = b[i + 1];
        if (marker == 0xFF) { // a fill byte before the marker
            ++i;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the image data starts
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            i += 2;
            continue;
        }
        if (i + 4 > b.size())
            return false;
        std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        // A length under 2 would make length - 2 below wrap around, and one past the end would
        // read outside the buffer.
        if (length < 2 || i + 2 + length > b.size())
            return false;
        if (marker == 0xFE) {
            std::string_view text(reinterpret_cast<const char*>(b.data() + i + 4), length - 2);
            if (text.find(TEST_CAMERA_COMMENT) != std::string_view::npos)
                return true;
        }
        i += 2 + length;
    }
    return false;
}

}
