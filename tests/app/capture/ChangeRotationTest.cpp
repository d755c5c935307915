/*
 * Checks the quarter and half turns of ChangeRotation against slow per-pixel references, with the
 * baseline and the fastest pixel forms. Numbered makes inputs whose pixels show where they came
 * from, and Bytes lets whole textures be compared. Further tests turn images back to their start,
 * follow single colours through a turn, and check the error for a missing texture.
 */
#include "app/capture/ChangeRotation.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/BaselineForms.h"
#include "tests/support/VectorForms.h"

using engine::Color;
using engine::Texture;
using engine::TexturePtr;

namespace {

// Spreads the pixel's index over red, green and blue, low byte first, so that each pixel is unique
// and a misplaced one shows. Pixel 300 gets red 44, green 1, blue 0 and alpha 84, which is 9300
// modulo 256.
TexturePtr Numbered(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    for (std::size_t k = 0; k < d.size() / 4; ++k) {
        d[k * 4 + 0] = std::uint8_t(k);
        d[k * 4 + 1] = std::uint8_t(k >> 8);
        d[k * 4 + 2] = std::uint8_t(k >> 16);
        d[k * 4 + 3] = std::uint8_t(k * 31);
    }
    return t;
}

// The turns as defined, one pixel at a time.
TexturePtr Reference90(const Texture& in)
{
    // For a 3 x 2 input the result is 2 x 3, and its pixel (0, 2) takes input (0, 0): the bottom
    // left corner moves to the top left.
    const int w = in.Width(), h = in.Height();
    auto out = std::make_shared<Texture>(h, w);
    for (int x = 0; x < h; ++x)
        for (int y = 0; y < w; ++y)
            out->SetPixel(x, y, in.GetPixel(w - 1 - y, x));
    return out;
}

// Mirrors both axes and keeps the size: in a 3 x 2 image, output (0, 0) takes input (2, 1).
TexturePtr Reference180(const Texture& in)
{
    const int w = in.Width(), h = in.Height();
    auto out = std::make_shared<Texture>(w, h);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            out->SetPixel(x, y, in.GetPixel(w - 1 - x, h - 1 - y));
    return out;
}

std::vector<std::uint8_t> Bytes(const Texture& t) { return { t.Data().begin(), t.Data().end() }; }

struct Size {
    int w, h;
};

// Sizes around the 4-pixel vectors and 64-pixel tiles.
const Size SIZES[] = { { 1, 1 }, { 3, 2 }, { 2, 3 }, { 4, 4 }, { 5, 7 }, { 1, 9 }, { 9, 1 }, { 64, 64 }, { 67, 129 }, { 130, 65 }, { 257, 3 } };

}

TEST(ChangeRotation, TurnsEqualTheDefinition)
{
    for (bool baseline : { false, true }) {
        qvtest::BaselineForms forms(baseline);
        SCOPED_TRACE(baseline ? "baseline forms" : "fastest forms");
        for (Size s : SIZES) {
            auto input = Numbered(s.w, s.h);
            // Copied before the turns, to show afterwards that they left the input untouched.
            auto before = Bytes(*input);
            TexturePtr q = ChangeRotation::RotateTexture2D90(input);
            ASSERT_EQ(q->Width(), s.h);
            ASSERT_EQ(q->Height(), s.w);
            EXPECT_EQ(Bytes(*q), Bytes(*Reference90(*input))) << s.w << "x" << s.h;
            TexturePtr half = ChangeRotation::RotateTexture2D180(input);
            ASSERT_EQ(half->Width(), s.w);
            ASSERT_EQ(half->Height(), s.h);
            EXPECT_EQ(Bytes(*half), Bytes(*Reference180(*input))) << s.w << "x" << s.h;
            EXPECT_EQ(Bytes(*input), before);
            // Compares pointers: the result must be a new texture even for 1 x 1, where the pixels
            // are equal.
            EXPECT_NE(q, input);
            EXPECT_NE(half, input);
            EXPECT_GT(q->Version(), 0u) << "the quarter turn is applied";
            EXPECT_GT(half->Version(), 0u) << "the half turn is applied";
            // Right pixels from the wrong form would only be slower. The
            // quarter turn's vectors are 4 x 4 blocks, SSE2 alone.
            EXPECT_EQ(engine::LastPixelForm("RotateTexture2D180"), qvtest::ExpectedForm("Reverse AVX2", "Reverse SSE2", "Reverse scalar"));
            // A 4 x 4 block does not fit into sizes such as 3 x 2 or 257 x 3, so the form is not
            // checked for them.
            if (s.w >= 4 && s.h >= 4) {
                EXPECT_EQ(engine::LastPixelForm("RotateTexture2D90"), qvtest::ExpectedForm("Transpose SSE2", "Transpose SSE2", "Transpose scalar"))
                    << s.w << "x" << s.h;
            }
        }
    }
}

TEST(ChangeRotation, FourQuarterTurnsOrTwoHalfTurnsGiveTheInputBack)
{
    for (Size s : SIZES) {
        auto input = Numbered(s.w, s.h);
        TexturePtr t = input;
        // Width and height swap at each turn, so 5 x 7 passes through 7 x 5 twice before it is
        // back.
        for (int i = 0; i < 4; ++i)
            t = ChangeRotation::RotateTexture2D90(t);
        EXPECT_EQ(Bytes(*t), Bytes(*input)) << s.w << "x" << s.h;
        EXPECT_EQ(Bytes(*ChangeRotation::RotateTexture2D180(ChangeRotation::RotateTexture2D180(input))), Bytes(*input));
        // Two quarter turns are a half turn.
        EXPECT_EQ(Bytes(*ChangeRotation::RotateTexture2D90(ChangeRotation::RotateTexture2D90(input))),
            Bytes(*ChangeRotation::RotateTexture2D180(input)));
    }
}

TEST(ChangeRotation, OnePixelComesBackAsANewTextureOfTheSameColour)
{
    auto one = std::make_shared<Texture>(1, 1);
    one->SetPixel(0, 0, { 0.2f, 0.4f, 0.6f, 0.8f });
    for (TexturePtr r : { ChangeRotation::RotateTexture2D90(one), ChangeRotation::RotateTexture2D180(one) }) {
        EXPECT_NE(r, one);
        EXPECT_EQ(r->Width(), 1);
        EXPECT_EQ(r->Height(), 1);
        // Both sides are read back from a texture, so rounding 0.2 to a stored byte affects them
        // alike.
        EXPECT_EQ(r->GetPixel(0, 0), one->GetPixel(0, 0));
    }
}

TEST(ChangeRotation, QuarterTurnIsClockwiseAsDisplayed)
{
    // Top row a b c, bottom row d e f; rows bottom-up in storage.
    const Color a { 1, 0, 0, 1 }, b { 0, 1, 0, 1 }, c { 0, 0, 1, 1 }, d { 1, 1, 0, 1 }, e { 0, 1, 1, 1 }, f { 1, 0, 1, 1 };
    auto t = std::make_shared<Texture>(3, 2);
    const Color pixels[] = { d, e, f, a, b, c };
    t->SetPixels(pixels);
    TexturePtr r = ChangeRotation::RotateTexture2D90(t);
    ASSERT_EQ(r->Width(), 2);
    ASSERT_EQ(r->Height(), 3);
    // Rows from the top: d a; e b; f c.
    EXPECT_EQ(r->GetPixel(0, 2), d);
    // The top row is y = 2 here. Input a is stored at (0, 1) and so belongs at (1, 2).
    EXPECT_EQ(r->GetPixel(1, 2), a);
    EXPECT_EQ(r->GetPixel(0, 1), e);
    EXPECT_EQ(r->GetPixel(1, 1), b);
    EXPECT_EQ(r->GetPixel(0, 0), f);
    EXPECT_EQ(r->GetPixel(1, 0), c);
}

TEST(ChangeRotation, RedLeftColumnLandsOnTheTopRow)
{
    // The second size crosses the 64-pixel tile border, and neither of its sides is a multiple of
    // 4.
    for (Size s : { Size { 5, 3 }, Size { 70, 9 } }) {
        auto t = std::make_shared<Texture>(s.w, s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                t->SetPixel(x, y, x == 0 ? Color { 1, 0, 0, 1 } : Color::White());
        TexturePtr r = ChangeRotation::RotateTexture2D90(t);
        // Input column 0 maps to output y = w - 1, the highest and so the top row: for 5 x 3 that
        // is y = 4 of a 3 x 5 result.
        for (int y = 0; y < r->Height(); ++y)
            for (int x = 0; x < r->Width(); ++x)
                ASSERT_EQ(r->GetPixel(x, y), (y == r->Height() - 1 ? Color { 1, 0, 0, 1 } : Color::White())) << x << "," << y;
    }
}

TEST(ChangeRotation, MissingTextureIsTheCallersError)
{
    EXPECT_THROW(ChangeRotation::RotateTexture2D90(nullptr), std::invalid_argument);
    EXPECT_THROW(ChangeRotation::RotateTexture2D180(nullptr), std::invalid_argument);
}
