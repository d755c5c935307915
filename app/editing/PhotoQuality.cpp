/*
 * Measures how well exposed and how sharp an RGBA photo is and turns the numbers into one verdict.
 * Measure checks the buffer, Reduce averages blocks of pixels into a small luminance image, and
 * Exposure and Sharpness each read that image and fill their own fields of PhotoMeasures. Judge is
 * a separate step that compares those fields with thresholds. The block and difference sums have
 * SSE2 and AVX2 versions chosen at run time, with plain loops for what is left over or for other
 * processors.
 */
#include "app/editing/PhotoQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/gfx/Simd.h"

namespace {

// Luma weights of R, G and B summing to 256.
constexpr int WR = 77, WG = 150, WB = 29;
// Rows of each block that are read: two spread rows carry its detail and
// halve its noise, at a quarter of the memory traffic for blocks of eight.
constexpr int ROWS_PER_BLOCK = 2;
// An upper limit per side, so there are at most 64 tiles; Sharpness uses fewer on small images.
constexpr int TILES_PER_SIDE = 8;

// The result runs from 0 to 255 * 256 = 65280, and alpha is ignored. The factor 256 is not divided
// out here but in the scale that Reduce computes.
inline std::uint32_t Luma(const std::uint8_t* p) { return WR * p[0] + WG * p[1] + WB * p[2]; }

// The luma of each of n pixels, of row a plus row b when there is one.
void LumaRow(const std::uint8_t* a, const std::uint8_t* b, int n, std::uint32_t* out)
{
    int i = 0;
#if QV_X86_SIMD
    // Bytes are widened to 16 bits so that two rows can be added: 255 + 255 = 510 fits easily. The
    // zero weight in each fourth place drops alpha from the sum.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_setr_epi16(WR, WG, WB, 0, WR, WG, WB, 0);
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + std::size_t(i) * 4));
        __m128i lo = _mm_unpacklo_epi8(va, zero), hi = _mm_unpackhi_epi8(va, zero);
        if (b) {
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + std::size_t(i) * 4));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(vb, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(vb, zero));
        }
        // Per pixel two partial sums, R and G then B: gather and add them.
        __m128 l = _mm_castsi128_ps(_mm_madd_epi16(lo, w)), h = _mm_castsi128_ps(_mm_madd_epi16(hi, w));
        // The casts change no bits; they only allow a shuffle that picks from two registers. even
        // gets the R and G sums of pixels 0 to 3 and odd their B sums, in pixel order.
        __m128i even = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i odd = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi32(even, odd));
    }
#endif
    // Takes the last one to three pixels after the vector loop, or all of them without SIMD, with
    // the same integer results.
    for (; i < n; ++i)
        out[i] = Luma(a + std::size_t(i) * 4) + (b ? Luma(b + std::size_t(i) * 4) : 0);
}

#if QV_X86_SIMD
// Blocks of eight pixels in two rows, the common case of a camera's photo:
// the rows and the pixels are summed per channel first, weighed once.
void BlocksOfEightSse2(const std::uint8_t* a, const std::uint8_t* b, int blocks, float scale, float* out)
{
    // Each 16-bit lane collects one channel of eight pixels, at most 8 * 255 = 2040, so signed
    // 16-bit arithmetic cannot overflow before the weighing.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_setr_epi16(WR, WG, WB, 0, WR, WG, WB, 0);
    for (int i = 0; i < blocks; ++i, a += 32, b += 32) {
        __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
        __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
        __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpackhi_epi8(a0, zero)),
            _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpackhi_epi8(a1, zero)));
        s = _mm_add_epi16(s, _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(b0, zero), _mm_unpackhi_epi8(b0, zero)),
                                 _mm_add_epi16(_mm_unpacklo_epi8(b1, zero), _mm_unpackhi_epi8(b1, zero))));
        __m128i l = _mm_madd_epi16(s, w);
        // Adds the upper half to the lower and then the neighbour, which leaves the sum of all
        // four lanes in lane 0. Sixteen white pixels give 16 * 65280 = 1044480, which scale brings
        // to about 1.
        l = _mm_add_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
        l = _mm_add_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1)));
        out[i] = float(_mm_cvtsi128_si32(l)) * scale;
    }
}

// May be called only when UseAvx2() has said yes, since the target attribute lets the compiler
// emit AVX2 here whatever the rest of the build allows. Unpacking works within each 128-bit half
// and so mixes the pixel order, which does not matter because the whole block is summed. The
// integer total equals that of the SSE2 version.
__attribute__((target("avx2"))) void BlocksOfEightAvx2(const std::uint8_t* a, const std::uint8_t* b, int blocks,
    float scale, float* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_setr_epi16(WR, WG, WB, 0, WR, WG, WB, 0, WR, WG, WB, 0, WR, WG, WB, 0);
    for (int i = 0; i < blocks; ++i, a += 32, b += 32) {
        __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
        __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
        __m256i s = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(va, zero), _mm256_unpackhi_epi8(va, zero)),
            _mm256_add_epi16(_mm256_unpacklo_epi8(vb, zero), _mm256_unpackhi_epi8(vb, zero)));
        __m256i l8 = _mm256_madd_epi16(s, w);
        __m128i l = _mm_add_epi32(_mm256_castsi256_si128(l8), _mm256_extracti128_si256(l8, 1));
        l = _mm_add_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
        l = _mm_add_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1)));
        out[i] = float(_mm_cvtsi128_si32(l)) * scale;
    }
}
#endif

// The reduced image, with one value for each block of the photo.
struct Luminance {
    int width { 0 };
    int height { 0 };
    std::vector<float> y; // 0..1, row by row
};

// With a factor of 8 a 1280 x 720 photo becomes 160 x 90. Columns and rows that do not fill a
// block are left out: at width 1283 the last three columns are not read.
Luminance Reduce(const std::uint8_t* rgba, int width, int height)
{
    const int f = PhotoQuality::ReductionFactor(width, height);
    Luminance out;
    out.width = std::max(1, width / f);
    out.height = std::max(1, height / f);
    out.y.resize(std::size_t(out.width) * std::size_t(out.height));
    // A side shorter than the factor still yields one block, which is then only as long as that
    // side, so no read goes past the photo.
    const int bw = std::min(f, width);
    const int bh = std::min(f, height);
    const int rows = std::min(bh, ROWS_PER_BLOCK);
    // Rows spread over the block: its quarter and three quarters for two.
    std::array<int, ROWS_PER_BLOCK> offsets {};
    // A block of eight rows reads rows 8 * 1 / 4 = 2 and 8 * 3 / 4 = 6. A block of one or two rows
    // reads all it has.
    for (int r = 0; r < rows; ++r)
        offsets[std::size_t(r)] = rows == bh ? r : (bh * (2 * r + 1)) / (2 * rows);
    // The largest possible block sum is 256 * 255 per pixel read, so white comes out at about 1
    // whatever the block size.
    const float scale = 1.0f / (256.0f * 255.0f * float(bw * rows));
    const std::size_t stride = std::size_t(width) * 4;
    // Scratch space for one line of blocks, overwritten for each by.
    std::vector<std::uint32_t> luma(std::size_t(out.width) * std::size_t(bw));
#if QV_X86_SIMD
    const bool avx2 = engine::UseAvx2();
#endif
    for (int by = 0; by < out.height; ++by) {
        float* dst = out.y.data() + std::size_t(by) * std::size_t(out.width);
        const std::uint8_t* r0 = rgba + std::size_t(by * bh + offsets[0]) * stride;
        const std::uint8_t* r1 = rows > 1 ? rgba + std::size_t(by * bh + offsets[1]) * stride : nullptr;
#if QV_X86_SIMD
        // The vector versions are written for exactly eight columns and two rows; other shapes
        // take the general path below. Both reach the same integer total, so the choice does not
        // change the measures.
        if (bw == 8 && r1) {
            (avx2 ? BlocksOfEightAvx2 : BlocksOfEightSse2)(r0, r1, out.width, scale, dst);
            continue;
        }
#endif
        LumaRow(r0, r1, out.width * bw, luma.data());
        const std::uint32_t* l = luma.data();
        for (int bx = 0; bx < out.width; ++bx) {
            std::uint32_t sum = 0;
            for (int i = 0; i < bw; ++i)
                sum += *l++;
            dst[bx] = float(sum) * scale;
        }
    }
    return out;
}

void Exposure(const Luminance& lum, PhotoMeasures& m)
{
    // Four counts in turn, so that neighbours of one level do not wait on
    // each other's increment.
    std::array<std::array<std::uint32_t, 256>, 4> counts {};
    const std::size_t size = lum.y.size();
    std::size_t i = 0;
    // Adding 0.5 before the truncation rounds to the nearest level: 0.5 gives 127.5 + 0.5 = 128,
    // and 1 gives 255.5, which stays at 255, the last index.
    for (; i + 4 <= size; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            counts[k][std::size_t(lum.y[i + k] * 255.0f + 0.5f)] += 1;
    // Up to three values remain and go into the first table; the four tables are added together
    // below.
    for (; i < size; ++i)
        counts[0][std::size_t(lum.y[i] * 255.0f + 0.5f)] += 1;
    std::array<std::uint32_t, 256> histogram {};
    for (std::size_t level = 0; level < 256; ++level)
        histogram[level] = counts[0][level] + counts[1][level] + counts[2][level] + counts[3][level];
    // Not zero, because Reduce makes an image of at least one pixel, so the divisions below are
    // defined.
    const double n = double(lum.y.size());
    double total = 0;
    for (int level = 0; level < 256; ++level)
        total += double(level) * histogram[std::size_t(level)];
    m.mean = float(total / (255.0 * n));
    // Returns the lowest level at which the running count reaches the wanted share. With 100
    // pixels the share 0.02 wants 2, so the result is the level of the second darkest pixel.
    auto percentile = [&](double share) {
        double want = share * n, seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[std::size_t(level)];
            if (seen >= want)
                return float(level) / 255.0f;
        }
        return 1.0f;
    };
    // Taking 2 and 98 percent instead of the extremes keeps a few stray black or white pixels from
    // setting the span that Judge tests.
    m.low = percentile(0.02);
    m.high = percentile(0.98);
    double shadows = 0, highlights = 0;
    // Both limits count themselves: SHADOW_LEVEL belongs to the shadows and HIGHLIGHT_LEVEL to the
    // highlights.
    for (int level = 0; level <= PhotoQuality::SHADOW_LEVEL; ++level)
        shadows += histogram[std::size_t(level)];
    for (int level = PhotoQuality::HIGHLIGHT_LEVEL; level < 256; ++level)
        highlights += histogram[std::size_t(level)];
    m.shadows = float(shadows / n);
    m.highlights = float(highlights / n);
}

// Directions: across, up, and the two diagonals.
constexpr int DIRECTIONS = 4;

// Squared first and second differences of a run of pixels, per direction.
struct Sums {
    // The ratio of second to first is what tells sharp from soft. A step 0, 0, 1, 1 gives first 1
    // and second 2, ratio 2; the same rise spread over four steps of 0.25 gives 0.25 and 0.125,
    // ratio 0.5.
    float first[DIRECTIONS] {};
    float second[DIRECTIONS] {};

    // The pixel at p in rows of w.
    void Add(const float* p, int w)
    {
        const float v = p[0];
        // ahead and behind must list the directions in the same order, each pair lying opposite
        // each other around p. The vector versions number their sums the same way.
        const float ahead[DIRECTIONS] = { p[1], p[w], p[w + 1], p[w - 1] };
        const float behind[DIRECTIONS] = { p[-1], p[-w], p[-w - 1], p[-w + 1] };
        for (int d = 0; d < DIRECTIONS; ++d) {
            const float d1 = ahead[d] - v, d2 = ahead[d] + behind[d] - 2 * v;
            first[d] += d1 * d1;
            second[d] += d2 * d2;
        }
    }
};

#if QV_X86_SIMD
// Pixels from x on, four at a time, while four fit before end; returns
// where it stopped.
int AddSums4(const float* c, int w, int x, int end, Sums& sums)
{
    // f0 to f3 and s0 to s3 hold the first and second differences for the four directions, with
    // four partial sums in each register.
    __m128 f0 = _mm_setzero_ps(), f1 = f0, f2 = f0, f3 = f0, s0 = f0, s1 = f0, s2 = f0, s3 = f0;
    const __m128 two = _mm_set1_ps(2.0f);
    auto add = [&](const float* p, std::ptrdiff_t step, __m128 v2, __m128 v, __m128& f, __m128& s) {
        const __m128 a = _mm_loadu_ps(p + step), b = _mm_loadu_ps(p - step);
        const __m128 d1 = _mm_sub_ps(a, v), d2 = _mm_sub_ps(_mm_add_ps(a, b), v2);
        f = _mm_add_ps(f, _mm_mul_ps(d1, d1));
        s = _mm_add_ps(s, _mm_mul_ps(d2, d2));
    };
    for (; x + 4 <= end; x += 4) {
        const float* p = c + x;
        const __m128 v = _mm_loadu_ps(p), v2 = _mm_mul_ps(two, v);
        add(p, 1, v2, v, f0, s0);
        add(p, w, v2, v, f1, s1);
        add(p, w + 1, v2, v, f2, s2);
        add(p, w - 1, v2, v, f3, s3);
    }
    auto total = [](__m128 q) {
        alignas(16) float f[4];
        _mm_store_ps(f, q);
        return (f[0] + f[1]) + (f[2] + f[3]);
    };
    const __m128 first[DIRECTIONS] = { f0, f1, f2, f3 }, second[DIRECTIONS] = { s0, s1, s2, s3 };
    for (int d = 0; d < DIRECTIONS; ++d) {
        // Added to what sums already holds, so that the wide, narrow and single-pixel passes over
        // one run build on each other.
        sums.first[d] += total(first[d]);
        sums.second[d] += total(second[d]);
    }
    return x;
}

__attribute__((target("avx2"))) float Total8(__m256 q)
{
    // The aligned store requires an address divisible by 32.
    alignas(32) float f[8];
    _mm256_store_ps(f, q);
    return ((f[0] + f[1]) + (f[2] + f[3])) + ((f[4] + f[5]) + (f[6] + f[7]));
}

// Handles only whole groups of eight and returns the next x. A run of 23 pixels gets 16 here, 4
// from AddSums4 and 3 from Sums::Add.
__attribute__((target("avx2"))) int AddSums8(const float* c, int w, int x, int end, Sums& sums)
{
    __m256 f0 = _mm256_setzero_ps(), f1 = f0, f2 = f0, f3 = f0, s0 = f0, s1 = f0, s2 = f0, s3 = f0;
    const __m256 two = _mm256_set1_ps(2.0f);
    // The lambda is a function of its own and needs the target attribute itself to use AVX2
    // intrinsics.
    auto add = [](const float* p, std::ptrdiff_t step, __m256 v2, __m256 v, __m256& f, __m256& s)
                   __attribute__((target("avx2"))) {
        const __m256 a = _mm256_loadu_ps(p + step), b = _mm256_loadu_ps(p - step);
        const __m256 d1 = _mm256_sub_ps(a, v), d2 = _mm256_sub_ps(_mm256_add_ps(a, b), v2);
        f = _mm256_add_ps(f, _mm256_mul_ps(d1, d1));
        s = _mm256_add_ps(s, _mm256_mul_ps(d2, d2));
    };
    for (; x + 8 <= end; x += 8) {
        const float* p = c + x;
        const __m256 v = _mm256_loadu_ps(p), v2 = _mm256_mul_ps(two, v);
        add(p, 1, v2, v, f0, s0);
        add(p, w, v2, v, f1, s1);
        add(p, w + 1, v2, v, f2, s2);
        add(p, w - 1, v2, v, f3, s3);
    }
    const __m256 first[DIRECTIONS] = { f0, f1, f2, f3 }, second[DIRECTIONS] = { s0, s1, s2, s3 };
    for (int d = 0; d < DIRECTIONS; ++d) {
        sums.first[d] += Total8(first[d]);
        sums.second[d] += Total8(second[d]);
    }
    return x;
}
#endif

void Sharpness(const Luminance& lum, PhotoMeasures& m)
{
    const int w = lum.width, h = lum.height;
    // Interior pixels only: each needs its eight neighbours.
    const int iw = w - 2, ih = h - 2;
    // An image under three pixels in either direction has no interior, so the sharpness fields
    // keep their initial values.
    if (iw < 1 || ih < 1)
        return;
    // Dividing by 4 keeps tiles at least four pixels long where the side allows it: 20 interior
    // columns make 5 tiles, while 158 make 8, each 19 or 20 wide.
    const int tx = std::clamp(iw / 4, 1, TILES_PER_SIDE);
    const int ty = std::clamp(ih / 4, 1, TILES_PER_SIDE);
    struct Tile {
        std::array<double, DIRECTIONS> first {}, second {};
        int pixels { 0 };
    };
    std::vector<Tile> tiles(std::size_t(tx) * std::size_t(ty));
    const float* y = lum.y.data();
#if QV_X86_SIMD
    const bool avx2 = engine::UseAvx2();
#endif
    std::vector<int> tileOfColumn(static_cast<std::size_t>(iw));
    std::vector<int> columns(static_cast<std::size_t>(tx)), rows(static_cast<std::size_t>(ty));
    for (int x = 0; x < iw; ++x)
        ++columns[std::size_t(tileOfColumn[std::size_t(x)] = x * tx / iw)];
    for (int r = 0; r < ih; ++r)
        ++rows[std::size_t(r * ty / ih)];
    for (int j = 0; j < ty; ++j)
        for (int i = 0; i < tx; ++i)
            tiles[std::size_t(j) * std::size_t(tx) + std::size_t(i)].pixels = columns[std::size_t(i)] * rows[std::size_t(j)];
    for (int r = 0; r < ih; ++r) {
        Tile* row = tiles.data() + std::size_t(r * ty / ih) * std::size_t(tx);
        // Points at the first interior pixel of image row r + 1, so the reads one row and one
        // column away stay inside the image.
        const float* c = y + std::size_t(r + 1) * std::size_t(w) + 1;
        int x = 0;
        while (x < iw) {
            const int tile = tileOfColumn[std::size_t(x)];
            int end = x;
            // Finds the end of the columns that share a tile, so the vector loops can run without
            // asking for the tile at each pixel.
            while (end < iw && tileOfColumn[std::size_t(end)] == tile)
                ++end;
            Tile& t = row[tile];
            // Floats are summed over one short run only and then added to the tile's doubles,
            // which limits the rounding error.
            Sums sums;
#if QV_X86_SIMD
            if (avx2)
                x = AddSums8(c, w, x, end, sums);
            x = AddSums4(c, w, x, end, sums);
#endif
            for (; x < end; ++x)
                sums.Add(c + x, w);
            for (int d = 0; d < DIRECTIONS; ++d) {
                t.first[std::size_t(d)] += sums.first[d];
                t.second[std::size_t(d)] += sums.second[d];
            }
        }
    }
    std::array<double, DIRECTIONS> first {}, second {};
    m.tiles = tx * ty;
    for (const Tile& t : tiles) {
        if (t.pixels == 0)
            continue;
        // The weakest direction decides whether a tile counts. Plain vertical stripes do not
        // change going up, so their least value is 0 however strong the stripes are.
        double least = *std::min_element(t.first.begin(), t.first.end()) / double(t.pixels);
        if (least < double(PhotoQuality::DETAIL_FLOOR))
            continue;
        ++m.detailTiles;
        for (int d = 0; d < DIRECTIONS; ++d) {
            first[std::size_t(d)] += t.first[std::size_t(d)];
            second[std::size_t(d)] += t.second[std::size_t(d)];
        }
    }
    // Without a single tile of enough detail there is nothing to divide, and sharpness and
    // isotropy stay as they were.
    if (m.detailTiles == 0)
        return;
    // Smear along one direction lowers the ratio of that direction, so the lowest one becomes the
    // sharpness. Ratios of 0.4, 1.2, 0.9 and 0.8 give sharpness 0.4 and isotropy 0.4 / 1.2, about
    // 0.33.
    double lo = 1e30, hi = 0;
    for (int d = 0; d < DIRECTIONS; ++d) {
        double ratio = second[std::size_t(d)] / first[std::size_t(d)];
        lo = std::min(lo, ratio);
        hi = std::max(hi, ratio);
    }
    m.sharpness = float(lo);
    m.isotropy = hi > 0 ? float(lo / hi) : 0.0f;
}

}

const char* PhotoVerdictName(PhotoVerdict verdict)
{
    switch (verdict) {
    case PhotoVerdict::OK: return "ok";
    case PhotoVerdict::UNIFORM: return "uniform";
    case PhotoVerdict::DARK: return "dark";
    case PhotoVerdict::BRIGHT: return "bright";
    case PhotoVerdict::BLURRED: return "blurred";
    }
    // Reached by a value that has no case above, such as a number cast to the enum.
    return "?";
}

// Integer division rounds down, so a photo keeps factor 1 until its long side reaches twice
// ANALYSIS_LONG_SIDE. The reduced long side can therefore be almost double that constant.
int PhotoQuality::ReductionFactor(int width, int height)
{
    return std::max(1, std::max(width, height) / ANALYSIS_LONG_SIDE);
}

PhotoMeasures PhotoQuality::Measure(std::span<const std::uint8_t> rgba, int width, int height)
{
    // Reduce reads through a bare pointer and relies on this exact size. The sides are widened
    // before multiplying, so the product is not computed in int.
    if (width < 1 || height < 1 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("PhotoQuality: " + std::to_string(rgba.size()) + " bytes are not a " + std::to_string(width)
            + "x" + std::to_string(height) + " RGBA photo");
    Luminance lum = Reduce(rgba.data(), width, height);
    PhotoMeasures m;
    m.width = lum.width;
    m.height = lum.height;
    Exposure(lum, m);
    Sharpness(lum, m);
    return m;
}

PhotoMeasures PhotoQuality::Measure(const engine::Texture& photo) { return Measure(photo.Data(), photo.Width(), photo.Height()); }

// The first match wins, so the order matters: an evenly black frame has no span and is UNIFORM,
// not DARK, and blur is considered only when the exposure has passed. The comparisons are strict,
// so a value equal to its threshold passes.
PhotoVerdict PhotoQuality::Judge(const PhotoMeasures& m)
{
    if (m.high - m.low < UNIFORM_SPAN)
        return PhotoVerdict::UNIFORM;
    if (m.high < DARK_HIGH || m.shadows > DARK_SHADOWS)
        return PhotoVerdict::DARK;
    if (m.highlights > BRIGHT_HIGHLIGHTS || m.mean > BRIGHT_MEAN)
        return PhotoVerdict::BRIGHT;
    if (m.sharpness < BLURRED_SHARPNESS || m.isotropy < BLURRED_ISOTROPY)
        return PhotoVerdict::BLURRED;
    return PhotoVerdict::OK;
}
