#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/station/dicom/DicomFixtures.h"
#include "tools/station/dicom/ExifTime.h"

using station::dicom::CaptureTime;

namespace {

// Every cut of a photo with EXIF, and every byte of its segment changed:
// nothing is read past the end, and a time comes back only when whole.
TEST(ExifTimeTest, CutOrDamagedSegmentsReadNothingWrong)
{
    for (bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian);
        auto jpeg = qvtest::WithExif(qvtest::MakeJpeg(8, 8, TJSAMP_444), "2026:12:24 15:30:05", "-03:30", bigEndian);
        auto whole = CaptureTime::Read(jpeg);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->year, 2026);
        EXPECT_EQ(whole->second, 5);
        ASSERT_TRUE(whole->offsetMinutes);
        EXPECT_EQ(*whole->offsetMinutes, -210);
        EXPECT_EQ(*whole->Epoch(), 1798138805LL) << "2026-12-24 19:00:05 UTC";
        std::size_t segmentEnd = 4 + ((jpeg[4] << 8) | jpeg[5]);
        for (std::size_t n = 0; n < segmentEnd; ++n) {
            std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(CaptureTime::Read(cut)) << n;
        }
        for (std::size_t i = 2; i < segmentEnd; ++i) {
            auto changed = jpeg;
            changed[i] ^= 0xFF;
            auto t = CaptureTime::Read(changed);
            if (t) {
                EXPECT_GE(t->month, 1);
                EXPECT_LE(t->month, 12);
            }
        }
    }
    // No EXIF, or an APP1 of another kind: no time.
    EXPECT_FALSE(CaptureTime::Read(qvtest::MakeJpeg(8, 8, TJSAMP_444)));
    EXPECT_FALSE(CaptureTime::Read(qvtest::WithComment(qvtest::MakeJpeg(8, 8, TJSAMP_444), "Exif")));
}

}
