#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/station/dicom/DicomFixtures.h"
#include "tools/station/dicom/JpegFrame.h"

using station::dicom::JpegFrame;

namespace {

TEST(JpegFrameTest, ReadsTheFrameHeader)
{
    struct Case {
        int width, height, sampling, flags;
        int components;
        bool baseline;
    } cases[] = {
        { 33, 17, TJSAMP_420, 0, 3, true },
        { 9, 31, TJSAMP_GRAY, 0, 1, true },
        { 16, 16, TJSAMP_444, TJFLAG_PROGRESSIVE, 3, false },
    };
    // A progressive JPEG still yields a frame, with baseline false, so a caller can tell it from a
    // stream without any frame.
    for (auto& c : cases) {
        auto jpeg = qvtest::MakeJpeg(c.width, c.height, c.sampling, c.flags);
        auto f = JpegFrame::Read(jpeg);
        ASSERT_TRUE(f) << c.width;
        EXPECT_EQ(f->columns, c.width);
        EXPECT_EQ(f->rows, c.height);
        EXPECT_EQ(f->components, c.components);
        EXPECT_EQ(f->precision, 8);
        EXPECT_EQ(f->baseline, c.baseline);
    }
}

// Every cut of a real JPEG, and the same bytes with a corrupted segment
// length: no read past the end, and a frame only where there is one whole.
TEST(JpegFrameTest, CutAndDamagedStreamsAreNoFrame)
{
    auto jpeg = qvtest::MakeJpeg(24, 8, TJSAMP_420);
    std::size_t sofEnd = 0;
    for (std::size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // The two length bytes count themselves but not the marker. For three components the
            // length is 17, so the header ends at i + 19.
            sofEnd = i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
            break;
        }
    ASSERT_GT(sofEnd, 0u);
    // The header alone is enough: from sofEnd on a frame is expected, though the image data is
    // still cut off.
    for (std::size_t n = 0; n < sofEnd + 8; ++n) {
        std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
        auto f = JpegFrame::Read(cut);
        EXPECT_EQ(bool(f), n >= sofEnd) << n;
    }
    // The length FF FF claims far more than is there, and 00 01 is less than the length field
    // itself takes up.
    std::vector<std::vector<std::uint8_t>> bad {
        {},
        { 0xFF, 0xD8 },
        { 0xFF, 0xD8, 0xFF, 0xD9 },
        { 0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF },
        { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01 },
        { 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 0, 0, 1, 1 }, // no rows
        { 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 1, 0, 1, 3 }, // three components, none described
        { 0x00, 0xD8, 0xFF, 0xC0 },
    };
    for (auto& b : bad)
        EXPECT_FALSE(JpegFrame::Read(b)) << b.size();
}

// What may stand between SOI and the frame header, by the marker syntax.
TEST(JpegFrameTest, FollowsTheMarkerSyntax)
{
    // A frame header of 5 columns by 3 rows, one component.
    const std::vector<std::uint8_t> sof { 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 3, 0, 5, 1, 1, 0x11, 0 };
    struct Case {
        const char* label;
        std::vector<std::uint8_t> between;
        bool frame;
    } cases[] = {
        { "nothing", {}, true },
        { "fill bytes before the marker", { 0xFF, 0xFF, 0xFF }, true },
        { "an APP0 segment", { 0xFF, 0xE0, 0x00, 0x04, 'J', 'F' }, true },
        { "TEM, which has no length", { 0xFF, 0x01 }, true },
        // FF 00 is no marker: its next two bytes are no length to skip by.
        { "FF 00 before the frame header", { 0xFF, 0x00, 0x00, 0x04, 0xAA, 0xBB }, false },
        { "a restart marker", { 0xFF, 0xD0 }, false },
        { "a byte that is not 0xFF", { 0x00 }, false },
    };
    for (auto& c : cases) {
        std::vector<std::uint8_t> jpeg { 0xFF, 0xD8 };
        jpeg.insert(jpeg.end(), c.between.begin(), c.between.end());
        jpeg.insert(jpeg.end(), sof.begin(), sof.end());
        auto f = JpegFrame::Read(jpeg);
        EXPECT_EQ(bool(f), c.frame) << c.label;
        if (f && c.frame) {
            EXPECT_EQ(f->columns, 5) << c.label;
            EXPECT_EQ(f->rows, 3) << c.label;
        }
    }
}

}
