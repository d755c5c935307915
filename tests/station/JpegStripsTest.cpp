/*
 * Checks the division of a JPEG at its restart markers into strips that can be decoded separately.
 * Generated photos are split and the strips' bounds, heights and decoding are verified; damaged
 * copies are then judged both by JpegDecodes and by a plain TurboJPEG decode, and the two must
 * agree. Photos without restart markers must get no verdict from the strips and still pass the
 * full check. A last test has several threads share one small pool.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "engine/gfx/Jpeg.h"
#include "tools/station/JpegCheck.h"
#include "tools/station/JpegStrips.h"

using station::JpegStrips;

namespace {

// Noise from a fixed seed gives varied but repeatable data, so the offsets and damage in the tests
// below are the same on each run.
std::vector<std::uint8_t> AppPhoto(int w, int h, unsigned seed = 1)
{
    engine::Texture t(w, h);
    std::mt19937 rng(seed);
    auto d = t.Data();
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = i % 4 == 3 ? 255 : std::uint8_t((i / 4 % std::size_t(w)) + (rng() & 15));
    return engine::EncodeJpeg(t, 100);
}

// The check as it was before strips: the whole photo at 1/8 scale.
bool WholeDecodes(const std::vector<std::uint8_t>& b)
{
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, cs = 0;
    bool ok = tjDecompressHeader3(h, b.data(), b.size(), &w, &hh, &sub, &cs) == 0 && w > 0 && hh > 0;
    if (ok) {
        // Scaled sizes round up: 200x260 becomes 25x33. Grey output takes one byte a pixel, so
        // width times height is the whole buffer, and the pitch of 0 below means rows without
        // padding.
        tjscalingfactor eighth { 1, 8 };
        std::vector<unsigned char> px(std::size_t(TJSCALED(w, eighth)) * std::size_t(TJSCALED(hh, eighth)));
        ok = tjDecompress2(h, b.data(), b.size(), px.data(), TJSCALED(w, eighth), 0, TJSCALED(hh, eighth), TJPF_GRAY,
                 TJFLAG_STOPONWARNING)
            == 0;
    }
    tjDestroy(h);
    return ok;
}

// A flat picture from the library's default settings, which write no restart markers.
std::vector<std::uint8_t> PlainJpeg(int w, int h)
{
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3, 90);
    tjhandle c = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(c, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(c);
    return jpeg;
}

}

// The application's photos fall into strips that cover every row and all
// of the entropy-coded data, and each strip decodes.
TEST(JpegStrips, TheApplicationsPhotosFallIntoStripsThatEachDecode)
{
    // `strips` is the expected count, rounded up: 130 rows make 16 groups of 8 and one of 2.
    struct Case {
        int w, h;
        std::size_t strips;
    };
    // 2 MCU rows: one strip; 130 rows in groups of 8: 17; 378 rows of a
    // 12-megapixel photo in groups of 16: 24.
    const Case cases[] = { { 40, 16, 1 }, { 333, 1040, 17 }, { 4032, 3024, 24 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto jpeg = AppPhoto(c.w, c.h);
        auto found = JpegStrips::Find(jpeg);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->strips.size(), c.strips);
        int rows = 0;
        // `at` is where the next strip must begin. Moving it past each end and the two-byte marker
        // there proves that the strips leave no gap and do not overlap.
        std::size_t at = found->scanStart;
        for (std::size_t i = 0; i < found->strips.size(); ++i) {
            auto& s = found->strips[i];
            EXPECT_EQ(s.begin, at) << "strip " << i << " starts after its predecessor's restart marker";
            at = s.end + 2;
            // Heights are in pixels: for 1040 rows of pixels, 16 strips of 64 and a last one of
            // 16.
            rows += s.height;
            std::string why;
            EXPECT_TRUE(found->Decodes(jpeg, i, why)) << why;
        }
        // After the last strip the two bytes skipped are the end-of-image mark, not a restart
        // marker.
        EXPECT_EQ(at, jpeg.size()) << "the last strip ends at the end of image";
        EXPECT_EQ(rows, c.h);
    }
}

TEST(JpegStrips, PhotosWithoutRestartMarkersAreCheckedWhole)
{
    auto plain = PlainJpeg(120, 90);
    EXPECT_FALSE(JpegStrips::Find(plain));
    std::string why;
    // The result is an optional, and here it must be empty: "cannot tell in strips", which differs
    // from a verdict of false. JpegDecodes then has to reach its answer without strips.
    EXPECT_FALSE(station::StripsDecode(plain, why));
    EXPECT_TRUE(station::JpegDecodes(plain, why)) << why;
}

// Damage anywhere, in the headers, the entropy-coded data or the markers:
// the check in strips gives the verdict the whole decode gives.
TEST(JpegStrips, DamageGivesTheVerdictOfTheWholeDecode)
{
    const auto photo = AppPhoto(200, 260, 5);
    ASSERT_TRUE(JpegStrips::Find(photo));
    std::vector<std::size_t> markers;
    for (std::size_t i = JpegStrips::Find(photo)->scanStart; i + 1 < photo.size(); ++i)
        if (photo[i] == 0xFF && photo[i + 1] >= 0xD0 && photo[i + 1] <= 0xD7)
            markers.push_back(i);
    // 260 pixels make 33 rows of 8, with a marker between each two. The cases below index into
    // this list up to 21, so the test stops here if the count is off.
    ASSERT_EQ(markers.size(), 32u);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Starts from a fresh copy each time, so the marker offsets remain right for each change.
    auto with = [&](std::string name, auto change) {
        auto b = photo;
        change(b);
        cases.push_back({ std::move(name), std::move(b) });
    };
    with("a restart marker gone", [&](auto& b) { b.erase(b.begin() + std::ptrdiff_t(markers[12]), b.begin() + std::ptrdiff_t(markers[12] + 2)); });
    with("two markers swapped", [&](auto& b) { std::swap(b[markers[3] + 1], b[markers[4] + 1]); });
    // Leaves markers 20 and 21 side by side, with an empty row between them and the numbering
    // intact.
    with("a row's data gone", [&](auto& b) { b.erase(b.begin() + std::ptrdiff_t(markers[20] + 2), b.begin() + std::ptrdiff_t(markers[21])); });
    // The copy goes in before marker 9, so one interval holds two rows of data while the markers'
    // number and order stay right.
    with("a row's data twice", [&](auto& b) {
        std::vector<std::uint8_t> row(b.begin() + std::ptrdiff_t(markers[8] + 2), b.begin() + std::ptrdiff_t(markers[9]));
        b.insert(b.begin() + std::ptrdiff_t(markers[9]), row.begin(), row.end());
    });
    // The end mark is put back, so only the missing data can give the cut away.
    with("cut in the last strip", [&](auto& b) { b.resize(b.size() - 300); b.insert(b.end(), { 0xFF, 0xD9 }); });
    with("no end of image", [&](auto& b) { b.resize(b.size() - 2); });
    with("a marker inside the data", [&](auto& b) { b[markers[15] + 40] = 0xFF, b[markers[15] + 41] = 0xC4; });
    std::mt19937 rng(9);
    for (int i = 0; i < 150; ++i) {
        // Keeps clear of the first and last two bytes, so the start and end marks stay whole.
        std::size_t at = 2 + rng() % (photo.size() - 4);
        std::uint8_t value = std::uint8_t(rng());
        with("byte " + std::to_string(at) + " = " + std::to_string(value), [&](auto& b) { b[at] = value; });
    }
    int failing = 0;
    for (auto& c : cases) {
        std::string why;
        // The expected verdict comes from decoding the damaged bytes themselves, as a random
        // change may turn out harmless.
        bool whole = WholeDecodes(c.bytes);
        failing += !whole;
        EXPECT_EQ(station::JpegDecodes(c.bytes, why), whole) << c.name << ": " << why;
    }
    // Keeps the comparison meaningful: with few failing photos, a check that accepted everything
    // would nearly pass.
    EXPECT_GT(failing, 40) << "the damage is mostly caught";
}

// Photos checked at once from several threads share the pool's threads
// and each gets its own verdict.
TEST(JpegStrips, SeveralPhotosAreCheckedAtOnce)
{
    // Fewer threads than the six callers below, so that their photos compete for them.
    station::StripPool pool(3);
    auto good = AppPhoto(300, 400, 2);
    auto bad = good;
    bad[bad.size() / 2] ^= 0x55;
    bad[bad.size() / 2 + 1] ^= 0x33;
    // Makes sure the two flipped bytes really break the photo before the threads rely on it.
    ASSERT_FALSE(WholeDecodes(bad));
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                std::string why;
                auto verdict = station::StripsDecode(t % 2 ? bad : good, why, pool);
                // Odd threads check the bad photo, even ones the good. A missing verdict counts as
                // wrong too, since both photos have restart markers.
                wrong += !verdict || *verdict != (t % 2 == 0);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
