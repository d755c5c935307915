/*
 * Checks CutTexture against a table of crop ratios and the pixel rectangle each one must give.
 * Numbered builds a source whose pixels carry their own coordinates, so comparing the cut with the
 * source at an offset reveals a shift, swapped axes or a wrong row length. The whole table runs
 * twice, first with the fastest pixel forms and then with the baseline ones, and both passes must
 * give the same pixels.
 */
#include "app/editing/CropCut.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/BaselineForms.h"
#include "tests/support/VectorForms.h"

using engine::Texture;
using engine::TexturePtr;

namespace {

// Each pixel tells where it came from.
TexturePtr Numbered(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = d.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // Low byte first, then the high one, since a single byte cannot hold the larger
            // coordinates: x = 1279 is stored as 255 and 4.
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(x >> 8);
            p[2] = std::uint8_t(y);
            p[3] = std::uint8_t(y >> 8);
        }
    return t;
}

struct Case {
    const char* name;
    int width, height;
    float minX, maxX, minY, maxY;
    int x0, w, y0, h;
};

// Both ends are truncated to whole pixels before the size is taken: 10 * 0.19 gives 1 and 10 *
// 0.51 gives 5, so 4 pixels, where 10 * 0.32 would give 3. A start of 10 in a width of 10 is
// pulled back to 9, and a size of zero or less becomes 1.
const Case CASES[] = {
    { "whole photo", 1280, 960, 0, 1, 0, 1, 0, 1280, 0, 960 },
    { "middle half of the width", 1280, 960, 0.25f, 0.75f, 0, 1, 320, 640, 0, 960 },
    { "size from the truncated ends", 10, 6, 0.19f, 0.51f, 0, 1, 1, 4, 0, 6 },
    { "upper half of an odd height", 8, 961, 0, 1, 0.5f, 1, 0, 8, 480, 481 },
    // 0.7f * 10 rounds to 7 in single precision; in double it is 6.99999988.
    { "products in single precision", 10, 10, 0.7f, 1, 0.7f, 1, 7, 3, 7, 3 },
    { "narrower than a pixel", 10, 10, 0.5f, 0.52f, 0.3f, 0.31f, 5, 1, 3, 1 },
    { "zero width at the right edge", 10, 10, 1, 1, 0, 1, 9, 1, 0, 10 },
    { "inverted bounds", 10, 10, 0.8f, 0.2f, 0.9f, 0.1f, 8, 1, 9, 1 },
    { "bounds outside the photo", 10, 10, -0.5f, 1.5f, -2, 3, 0, 10, 0, 10 },
    { "NaN ratios", 10, 10, NAN, NAN, 0, NAN, 0, 1, 0, 1 },
    { "one pixel photo", 1, 1, 0.3f, 0.4f, 0.3f, 0.4f, 0, 1, 0, 1 },
};

}

TEST(CropCut, CutsTheRectangleThatTheRatiosMark)
{
    for (bool baseline : { false, true }) {
        qvtest::BaselineForms forms(baseline);
        SCOPED_TRACE(baseline ? "baseline forms" : "fastest forms");
        for (const Case& c : CASES) {
            auto source = Numbered(c.width, c.height);
            std::vector<std::uint8_t> before(source->Data().begin(), source->Data().end());
            TexturePtr result = CutTexture(source, c.minX, c.maxX, c.minY, c.maxY);
            // Fatal, because the pixel loop below reads the result up to these sizes.
            ASSERT_EQ(result->Width(), c.w) << c.name;
            ASSERT_EQ(result->Height(), c.h) << c.name;
            for (int i = 0; i < c.w; ++i)
                for (int j = 0; j < c.h; ++j)
                    ASSERT_EQ(result->GetPixel(i, j), source->GetPixel(c.x0 + i, c.y0 + j)) << c.name << " at " << i << "," << j;
            EXPECT_EQ(std::vector<std::uint8_t>(source->Data().begin(), source->Data().end()), before) << c.name;
            EXPECT_NE(result, source);
            EXPECT_GT(result->Version(), 0u) << c.name << ": the cut is applied";
            // Right pixels from the wrong form would only be slower.
            EXPECT_EQ(engine::LastPixelForm("CutTexture"), qvtest::ExpectedForm("Copy AVX2", "Copy SSE2", "Copy scalar")) << c.name;
        }
    }
}

TEST(CropCut, MissingTextureIsTheCallersError)
{
    EXPECT_THROW(CutTexture(nullptr, 0, 1, 0, 1), std::invalid_argument);
}
