/*
 * Checks how a texture turns float colours into bytes, where each pixel lands, what it refuses,
 * and when a shared copy gets pixels of its own. Colours go in through SetPixel and SetPixels,
 * pass through Quantise, and are read back as raw bytes or as colours divided by 255. The sharing
 * test watches the PixelPool counter to see that Share itself takes no buffer, then writes to one
 * side and compares both.
 */
#include "engine/gfx/Texture.h"
#include "engine/gfx/PixelPool.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>


using engine::Color;
using engine::Texture;

namespace {

struct QuantiseCase {
    float value;
    std::uint8_t stored;
};

// Values are clamped to 0..1, scaled by 255 and rounded to the nearest byte. NaN has no order
// against the limits, so its result of 0 is pinned down here along with the infinities.
const QuantiseCase QUANTISE_CASES[] = {
    { 0.0f, 0 },
    { -0.0f, 0 },
    { -1.0f, 0 },
    { -std::numeric_limits<float>::infinity(), 0 },
    { std::numeric_limits<float>::quiet_NaN(), 0 },
    { 1.0f, 255 },
    { 2.5f, 255 },
    { std::numeric_limits<float>::infinity(), 255 },
    { 0.5f, 128 },                 // 127.5 rounds half away from zero
    { 0.3f, 77 },                  // 76.5 plus float error
    { 1.0f / 255.0f, 1 },
    { 0.5f / 255.0f, 1 },          // exactly half a step
    { 0.49f / 255.0f, 0 },
    { 254.49f / 255.0f, 254 },
    { 0.9999f, 255 },
    { std::numeric_limits<float>::denorm_min(), 0 },
};

}

TEST(TextureQuantise, Table)
{
    for (const QuantiseCase& c : QUANTISE_CASES)
        EXPECT_EQ(Texture::Quantise(c.value), c.stored) << "value " << c.value;
}

TEST(TextureQuantise, EveryByteSurvivesARoundTrip)
{
    // Exact equality is intended: loading and storing a pixel must not drift, whichever of the 256
    // bytes it holds.
    for (int b = 0; b < 256; ++b) {
        float v = Texture::Dequantise(std::uint8_t(b));
        EXPECT_EQ(v, float(b) / 255.0f);
        EXPECT_EQ(Texture::Quantise(v), b);
    }
}

TEST(Texture, RejectsNonPositiveSizes)
{
    EXPECT_THROW(Texture(0, 1), std::invalid_argument);
    EXPECT_THROW(Texture(1, 0), std::invalid_argument);
    EXPECT_THROW(Texture(-3, 2), std::invalid_argument);
    // 2^20 x 2^20 is 2^40 pixels, which no 32-bit count can hold, so the size must be refused
    // rather than wrap round to something small.
    EXPECT_THROW(Texture(1 << 20, 1 << 20), std::invalid_argument);
}

TEST(Texture, StartsTransparentBlack)
{
    Texture t(3, 2);
    for (std::uint8_t b : t.Data())
        EXPECT_EQ(b, 0);
    EXPECT_EQ(t.Data().size(), 3u * 2u * 4u);
    EXPECT_EQ(t.GetPixel(2, 1), Color::Clear());
}

TEST(Texture, PixelLayoutIsRowsBottomUp)
{
    // 3x2: (x, y) lands at byte ((y * 3) + x) * 4.
    Texture t(3, 2);
    t.SetPixel(0, 0, { 1, 0, 0, 1 });
    t.SetPixel(2, 0, { 0, 1, 0, 1 });
    t.SetPixel(1, 1, { 0, 0, 1, 0.5f });
    auto d = t.Data();
    // Pixel (2, 0) starts at byte 8, so its green is byte 9. Pixel (1, 1) starts at (3 + 1) * 4 =
    // 16, with blue at 18 and alpha at 19.
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(d[3], 255);
    EXPECT_EQ(d[2 * 4 + 1], 255);
    EXPECT_EQ(d[(3 + 1) * 4 + 2], 255);
    EXPECT_EQ(d[(3 + 1) * 4 + 3], 128);

    std::vector<Color> all = t.GetPixels();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], (Color { 1, 0, 0, 1 }));
    EXPECT_EQ(all[2], (Color { 0, 1, 0, 1 }));
    // Alpha went in as 0.5 and was stored as 128, so it reads back as 128/255, slightly more than
    // was set.
    EXPECT_EQ(all[4], (Color { 0, 0, 1, 128 / 255.0f }));
    EXPECT_EQ(all[5], Color::Clear());
}

TEST(Texture, SetPixelsQuantisesAndGetPixelsReadsBack)
{
    Texture t(2, 2);
    // Includes values above 1, below 0 and NaN, so the bulk path is held to the same clamping as
    // Quantise.
    std::vector<Color> in = {
        { 0.2f, 1.5f, -1, 0.3f }, { 0.5f, 0.5f, 0.5f, 1 },
        { std::nanf(""), 0, 1, 0 }, { 1.0f / 255.0f, 254.0f / 255.0f, 0.999f, 0.001f },
    };
    t.SetPixels(in);
    std::vector<Color> out = t.GetPixels();
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i].r, Texture::Quantise(in[i].r) / 255.0f) << i;
        EXPECT_EQ(out[i].g, Texture::Quantise(in[i].g) / 255.0f) << i;
        EXPECT_EQ(out[i].b, Texture::Quantise(in[i].b) / 255.0f) << i;
        EXPECT_EQ(out[i].a, Texture::Quantise(in[i].a) / 255.0f) << i;
        // Index 3 is pixel (1, 1): the list runs along a row before going up to the next.
        EXPECT_EQ(out[i], t.GetPixel(int(i % 2), int(i / 2))) << i;
    }
    // Setting what was read changes nothing.
    std::vector<std::uint8_t> before(t.Data().begin(), t.Data().end());
    t.SetPixels(out);
    EXPECT_EQ(std::vector<std::uint8_t>(t.Data().begin(), t.Data().end()), before);
}

TEST(Texture, RejectsOutOfRangeAccessAndWrongPixelCounts)
{
    Texture t(3, 2);
    EXPECT_THROW(t.GetPixel(3, 0), std::out_of_range);
    EXPECT_THROW(t.GetPixel(0, 2), std::out_of_range);
    EXPECT_THROW(t.GetPixel(-1, 0), std::out_of_range);
    EXPECT_THROW(t.SetPixel(0, -1, Color::White()), std::out_of_range);
    // A 3 x 2 texture needs exactly six colours.
    std::vector<Color> five(5);
    EXPECT_THROW(t.SetPixels(five), std::invalid_argument);
}

TEST(Texture, ApplyBumpsVersion)
{
    Texture t(1, 1);
    std::uint64_t v = t.Version();
    t.Apply();
    t.Apply();
    EXPECT_EQ(t.Version(), v + 2);
}

// A shared copy costs no buffer until one side is written, whichever side
// and however it is written; the other keeps its pixels.
TEST(Texture, ASharedCopyHoldsItsOwnPixelsOnceEitherSideIsWritten)
{
    using Write = void (*)(Texture&);
    // Byte 5 is the green of pixel (1, 0). The three writes leave 200, 128 and 0 there, none of
    // them the 7 that the source starts with, so a change is always visible.
    const std::pair<const char*, Write> writes[] = {
        { "Data", [](Texture& t) { t.Data()[5] = 200; } },
        { "SetPixel", [](Texture& t) { t.SetPixel(1, 0, { 0.5f, 0.5f, 0.5f, 1 }); } },
        { "SetPixels", [](Texture& t) { t.SetPixels(std::vector<Color>(6, Color { 1, 0, 0, 1 })); } },
    };
    for (const auto& [name, write] : writes) {
        for (bool writeCopy : { true, false }) {
            SCOPED_TRACE(std::string(name) + (writeCopy ? " on the copy" : " on the source"));
            Texture source(3, 2);
            source.SetName("photo");
            source.Data()[5] = 7;
            // Read after the source has its buffer and its 7, so any growth from here on belongs
            // to Share.
            const auto before = engine::PixelPool::GetStats().acquired;
            auto copy = Texture::Share(source);
            EXPECT_EQ(engine::PixelPool::GetStats().acquired, before) << "no buffer for the copy yet";
            EXPECT_TRUE(source.SharesPixels());
            EXPECT_EQ(copy->Width(), 3);
            EXPECT_EQ(copy->Height(), 2);
            // The const overload is needed: the non-const Data hands out writable bytes and so has
            // to separate the two sides when called.
            EXPECT_EQ(std::as_const(*copy).Data()[5], 7);
            EXPECT_TRUE(copy->Name().empty());

            // The write goes through one reference and the check through the other, so both
            // directions run the same code.
            Texture& written = writeCopy ? *copy : source;
            const Texture& other = writeCopy ? source : *copy;
            write(written);
            EXPECT_FALSE(source.SharesPixels());
            EXPECT_EQ(other.Data()[5], 7);
            EXPECT_NE(std::as_const(written).Data()[5], 7);
        }
    }
}
