/*
 * Compares the image reducers with slow reference versions in double arithmetic, on repeatable
 * noise with four bytes per pixel. Box is held against the mean of each block and Bilinear against
 * a sample at each pixel centre, both within a small rounding tolerance. Negative row strides
 * check that output can be written bottom row first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gfx/Downscale.h"

using engine::Downscale;

namespace {

// Fills the image from a linear congruential generator with a fixed seed, so each run sees the
// same pixels. It takes the top byte because the low bits of such a generator repeat after short
// cycles.
std::vector<std::uint8_t> Pattern(int w, int h)
{
    std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h) * 4);
    std::uint32_t seed = 7;
    for (auto& b : p) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return p;
}

// The definition: the rounded mean of the block [floor(i * s / d), floor((i + 1) * s / d)).
std::uint8_t Expected(const std::vector<std::uint8_t>& src, int sw, int sh, int dw, int dh, int x, int y, int ch)
{
    // Integer division makes neighbouring blocks share their edges, so they cover the source
    // without gaps or overlap. Reducing 37 columns to 5 gives the edges 0, 7, 14, 22, 29 and 37,
    // blocks of 7 or 8.
    long x0 = long(x) * sw / dw, x1 = long(x + 1) * sw / dw, y0 = long(y) * sh / dh, y1 = long(y + 1) * sh / dh;
    double sum = 0;
    for (long r = y0; r < y1; ++r)
        for (long c = x0; c < x1; ++c)
            sum += src[std::size_t((r * sw + c) * 4 + ch)];
    return std::uint8_t(std::floor(sum / double((y1 - y0) * (x1 - x0)) + 0.5));
}

struct Case {
    int sw, sh, dw, dh;
};

}

// Odd widths reach the scalar tails; 3x700 to 1x2 has blocks taller than
// sixteen-bit sums hold.
TEST(Downscale, BoxIsTheMeanOfEachBlockInEitherRowOrder)
{
    // In the 3 by 700 case a block is 350 rows tall, and 350 * 255 = 89250 no longer fits in 16
    // bits.
    const Case cases[] = { { 4, 4, 2, 2 }, { 4032, 6, 1000, 2 }, { 37, 29, 5, 7 }, { 9, 9, 9, 9 }, { 17, 3, 16, 3 },
        { 3, 700, 1, 2 }, { 1, 1, 1, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        auto src = Pattern(c.sw, c.sh);
        std::ptrdiff_t row = std::ptrdiff_t(c.dw) * 4;
        for (bool reversed : { false, true }) {
            std::vector<std::uint8_t> dst(std::size_t(c.dw) * std::size_t(c.dh) * 4, 0);
            // For reversed output the pointer starts at the last row in memory and the stride is
            // negative, so row 0 of the image ends up at the end of the buffer.
            std::uint8_t* first = reversed ? dst.data() + (c.dh - 1) * row : dst.data();
            Downscale::Box(src.data(), c.sw, c.sh, first, reversed ? -row : row, c.dw, c.dh);
            // Counts the wrong bytes and checks once per image, so a broken reducer gives one
            // failure and not thousands. Equal sizes must copy exactly; otherwise a difference of
            // 1 is allowed.
            int wrong = 0;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        std::uint8_t got = first[y * (reversed ? -row : row) + x * 4 + ch];
                        // The float mean may round a half either way.
                        wrong += std::abs(int(got) - int(Expected(src, c.sw, c.sh, c.dw, c.dh, x, y, ch))) > (c.dw == c.sw && c.dh == c.sh ? 0 : 1);
                    }
            EXPECT_EQ(wrong, 0) << (reversed ? "rows reversed" : "rows in order");
        }
    }
}

// The bilinear sample at the centre of each destination pixel, in doubles.
double Sampled(const std::vector<std::uint8_t>& src, int sw, int sh, int dw, int dh, int x, int y, int ch)
{
    // Clamps the coordinates, so the neighbour past the right or bottom edge repeats the last
    // pixel instead of reading outside the image.
    auto at = [&](int c, int r) { return double(src[std::size_t((std::clamp(r, 0, sh - 1) * sw + std::clamp(c, 0, sw - 1)) * 4 + ch)]); };
    // Maps a destination centre to source coordinates. For 37 columns to 5, x = 0 gives 0.5 * 37 /
    // 5 - 0.5 = 3.2, which blends 80% of column 3 with 20% of column 4.
    double cx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
    double cy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
    int x0 = int(std::floor(cx)), y0 = int(std::floor(cy));
    double fx = cx - x0, fy = cy - y0;
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Weights in 1/128 put a sample within two steps of the exact one.
TEST(Downscale, BilinearSamplesEachDestinationPixelsCentre)
{
    // The sources one pixel wide or high have no second column or row to blend with.
    const Case cases[] = { { 4032, 8, 832, 2 }, { 37, 29, 5, 7 }, { 9, 9, 9, 9 }, { 2, 2, 1, 1 }, { 1, 5, 1, 2 }, { 5, 1, 2, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        auto src = Pattern(c.sw, c.sh);
        std::ptrdiff_t row = std::ptrdiff_t(c.dw) * 4;
        std::vector<std::uint8_t> dst(std::size_t(c.dw) * std::size_t(c.dh) * 4, 0);
        // Only the reversed row order is tested here, so the check below steps back through the
        // buffer with -y * row.
        std::uint8_t* first = dst.data() + (c.dh - 1) * row;
        Downscale::Bilinear(src.data(), c.sw, c.sh, first, -row, c.dw, c.dh);
        int wrong = 0;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    wrong += std::abs(double(first[-y * row + x * 4 + ch]) - Sampled(src, c.sw, c.sh, c.dw, c.dh, x, y, ch)) > 2.0;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Downscale, RefusesToEnlarge)
{
    std::vector<std::uint8_t> src(16), dst(64);
    // The three reducers share one signature, so a single loop covers them. Growing one side is
    // enough to be refused, as 2 to 4 columns shows with the height unchanged, and so is a width
    // of zero.
    for (auto reduce : { &Downscale::Box, &Downscale::Bilinear, &Downscale::Reduce }) {
        EXPECT_THROW(reduce(src.data(), 2, 2, dst.data(), 16, 4, 2), std::invalid_argument);
        EXPECT_THROW(reduce(src.data(), 2, 2, dst.data(), 16, 0, 1), std::invalid_argument);
    }
}
