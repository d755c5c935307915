/*
 * Shrinks RGBA8 images by one of two methods, which Reduce chooses between by the ratio of pixel
 * counts. Box averages all the source pixels of each block: it sums rows into one wide buffer,
 * then sums and divides that across columns. Bilinear blends just the four pixels around each
 * sampling point, first between two rows and then between two columns. Both work out column and
 * row positions once, up front, and depend on CheckSizes having refused any enlargement. The
 * vector paths have scalar counterparts for builds without them.
 */
#include "engine/gfx/Downscale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/gfx/Simd.h"

namespace engine {

namespace {

// Sixteen-bit sums hold up to this many rows of bytes.
constexpr int MAX_ROWS_16 = 65535 / 255;

// Block i runs from e[i] up to but not including e[i + 1]: 10 pixels into 4 gives edges 0, 2, 5,
// 7, 10. Because from is at least to, no block is empty, and together the blocks cover each source
// pixel exactly once.
std::vector<int> Edges(int from, int to)
{
    std::vector<int> e(std::size_t(to) + 1);
    // The product is taken in 64 bits since i * from can exceed an int for large images.
    for (int i = 0; i <= to; ++i)
        e[std::size_t(i)] = int(std::int64_t(i) * from / to);
    return e;
}

// sum[i] = first row, or sum[i] += row.
void AddRow(const std::uint8_t* row, std::uint16_t* sum, std::size_t bytes, bool first)
{
    std::size_t i = 0;
#if QV_X86_SIMD
    const __m128i zero = _mm_setzero_si128();
    // Takes sixteen bytes at a time, widened with zeros into two groups of eight 16-bit sums. The
    // caller keeps to MAX_ROWS_16 rows, as these additions wrap on overflow: 257 rows of 255 reach
    // exactly 65535.
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        auto* s = reinterpret_cast<__m128i*>(sum + i);
        if (!first) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(s));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(s + 1));
        }
        _mm_storeu_si128(s, lo);
        _mm_storeu_si128(s + 1, hi);
    }
#endif
    // Finishes the bytes left over from the vector loop, or does the whole row where that loop is
    // not built.
    for (; i < bytes; ++i)
        sum[i] = std::uint16_t(first ? row[i] : sum[i] + row[i]);
}

void AverageColumns(const std::uint16_t* sum, const std::vector<int>& cols, int rows, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        int c0 = cols[std::size_t(x)], c1 = cols[std::size_t(x) + 1];
        // Edges leaves at least one column per block and Box at least one row, so this never
        // divides by zero.
        float scale = 1.0f / float(rows * (c1 - c0));
#if QV_X86_SIMD
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        // Each step loads eight bytes, the four 16-bit channel sums of one pixel, and widens them
        // to 32 bits before adding across the block.
        for (int c = c0; c < c1; ++c)
            acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + std::size_t(c) * 4)), zero));
        // Adding 0.5 before truncation rounds to nearest: a 2x2 block summing to 42 gives 10.5 +
        // 0.5, so 11.
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
        // The two saturating packs narrow to bytes and hold the result to 0..255, as std::min does
        // in the scalar branch.
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        std::uint32_t pixel = std::uint32_t(_mm_cvtsi128_si32(q));
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
#else
        for (int ch = 0; ch < 4; ++ch) {
            std::uint32_t acc = 0;
            for (int c = c0; c < c1; ++c)
                acc += sum[std::size_t(c) * 4 + std::size_t(ch)];
            out[std::size_t(x) * 4 + std::size_t(ch)] = std::uint8_t(std::min(255.0f, float(acc) * scale + 0.5f));
        }
#endif
    }
}

// Blocks taller than sixteen bits can sum: plain 32-bit sums.
void TallBlock(const std::uint8_t* source, int sourceWidth, int r0, int r1, const std::vector<int>& cols,
    std::uint8_t* out, int width)
{
    // Reads the source directly for each output pixel, with no row buffer to overflow; the 64-bit
    // sum and double division leave room for very large blocks.
    std::size_t stride = std::size_t(sourceWidth) * 4;
    for (int x = 0; x < width; ++x) {
        int c0 = cols[std::size_t(x)], c1 = cols[std::size_t(x) + 1];
        double count = double(r1 - r0) * double(c1 - c0);
        for (int ch = 0; ch < 4; ++ch) {
            std::uint64_t acc = 0;
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    acc += source[std::size_t(r) * stride + std::size_t(c) * 4 + std::size_t(ch)];
            out[std::size_t(x) * 4 + std::size_t(ch)] = std::uint8_t(std::min(255.0, double(acc) / count + 0.5));
        }
    }
}

void CheckSizes(const char* what, int sourceWidth, int sourceHeight, int width, int height)
{
    // Since the target must be at least 1x1 and no larger than the source, this also rules out an
    // empty source. Buffer lengths and pitch are not checked, so they are the caller's duty.
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
        throw std::invalid_argument(std::string("Downscale::") + what + ": " + std::to_string(sourceWidth) + "x"
            + std::to_string(sourceHeight) + " cannot become " + std::to_string(width) + "x" + std::to_string(height));
}

// Weights in 1/128: a blend of two bytes stays within a signed 16-bit lane.
constexpr int ONE = 128;

struct Tap {
    int index; // the first of the two pixels or rows; the second is index + 1
    int weight; // of the second, 0..ONE
};

// Where the centre of each of `to` pixels falls among `from` source pixels.
std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        // Pixel centres lie at half positions, hence the two halves. Reducing 5 to 2 gives centres
        // 0.75 and 3.25, stored as index 0 with weight 96 and index 3 with weight 32.
        double centre = (double(i) + 0.5) * scale - 0.5;
        int i0 = int(std::floor(centre));
        int w = int(std::lround((centre - double(i0)) * ONE));
        // A fraction just below 1 can round up to the full weight; it is carried into the next
        // index, so 1.998 becomes index 2 with weight 0.
        if (w == ONE) {
            ++i0;
            w = 0;
        }
        if (i0 < 0) {
            i0 = 0;
            w = 0;
        }
        if (i0 >= from - 1) {
            // The last pixel: taken whole, with the one before at weight 0.
            i0 = std::max(0, from - 2);
            // Stepping back one keeps index + 1 inside the source. A source of one pixel has no
            // second, so its weight is 0 and the callers avoid reading one.
            w = from >= 2 ? ONE : 0;
        }
        taps[std::size_t(i)] = { i0, w };
    }
    return taps;
}

// row = a * (ONE - w) + b * w, channel by channel, in 16 bits.
void BlendRows(const std::uint8_t* a, const std::uint8_t* b, int w, std::int16_t* row, std::size_t bytes)
{
    std::size_t i = 0;
#if QV_X86_SIMD
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(std::int16_t(ONE - w));
    const __m128i wb = _mm_set1_epi16(std::int16_t(w));
    // The weights add up to ONE, so a channel reaches at most 255 * 128 = 32640, which fits a
    // signed 16-bit lane. The result stays scaled by 128 for BlendColumns to remove.
    for (; i + 16 <= bytes; i += 16) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa), _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa), _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 8), hi);
    }
#endif
    for (; i < bytes; ++i)
        row[i] = std::int16_t(a[i] * (ONE - w) + b[i] * w);
}

void BlendColumns(const std::int16_t* row, const std::vector<Tap>& taps, int sourceWidth, std::uint8_t* out)
{
    for (std::size_t x = 0; x < taps.size(); ++x) {
        const Tap t = taps[x];
#if QV_X86_SIMD
        if (sourceWidth >= 2) {
            // Two pixels' channels interleaved, each pair times (ONE - w, w).
            __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::size_t(t.index) * 4));
            // Puts each channel of the first pixel beside the same channel of the second, the
            // layout in which the multiply-add below yields one 32-bit blend per channel.
            __m128i pairs = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
            __m128i weights = _mm_set1_epi32(std::int32_t((std::uint32_t(t.weight) << 16) | std::uint32_t(ONE - t.weight)));
            // Both passes scale by 128, so the shift by 14 divides by 128 * 128, and half of that
            // is added first to round. Channels 10 and 20 at equal weight arrive as 1280 and 2560,
            // sum to 245760 and give 15.
            __m128i sum = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(ONE * ONE / 2)), 14);
            sum = _mm_packs_epi32(sum, sum);
            std::uint32_t pixel = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
            std::memcpy(out + x * 4, &pixel, 4);
            continue;
        }
#endif
        // For a source one pixel wide the second index falls back to the first, which is harmless
        // at weight 0.
        std::size_t second = std::size_t(std::min(t.index + 1, sourceWidth - 1));
        for (std::size_t ch = 0; ch < 4; ++ch) {
            int v = row[std::size_t(t.index) * 4 + ch] * (ONE - t.weight) + row[second * 4 + ch] * t.weight;
            out[x * 4 + ch] = std::uint8_t(std::clamp((v + ONE * ONE / 2) >> 14, 0, 255));
        }
    }
}

}

void Downscale::Bilinear(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
    std::ptrdiff_t pitch, int width, int height)
{
    CheckSizes("Bilinear", sourceWidth, sourceHeight, width, height);
    const std::vector<Tap> cols = Taps(sourceWidth, width);
    const std::vector<Tap> rows = Taps(sourceHeight, height);
    const std::size_t stride = std::size_t(sourceWidth) * 4;
    // Room for the 16-byte read of the last pair of pixels.
    std::vector<std::int16_t> row(stride + 8);
    // Two source rows feed each output row, and rows between the sampled pairs are never read. The
    // source is tightly packed, while pitch is signed, so a negative one writes upwards from
    // destination.
    for (int y = 0; y < height; ++y) {
        const Tap t = rows[std::size_t(y)];
        const std::uint8_t* a = source + std::size_t(t.index) * stride;
        const std::uint8_t* b = sourceHeight >= 2 ? a + stride : a;
        BlendRows(a, b, t.weight, row.data(), stride);
        BlendColumns(row.data(), cols, sourceWidth, destination + std::ptrdiff_t(y) * pitch);
    }
}

void Downscale::Reduce(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
    std::ptrdiff_t pitch, int width, int height)
{
    // Multiplying as double avoids int overflow on large images. A ratio exactly at BOX_UP_TO
    // still goes to Box, and sizes are checked in whichever method is called.
    if (double(sourceWidth) * sourceHeight > BOX_UP_TO * double(width) * height)
        Bilinear(source, sourceWidth, sourceHeight, destination, pitch, width, height);
    else
        Box(source, sourceWidth, sourceHeight, destination, pitch, width, height);
}

void Downscale::Box(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
    std::ptrdiff_t pitch, int width, int height)
{
    CheckSizes("Box", sourceWidth, sourceHeight, width, height);
    const std::vector<int> cols = Edges(sourceWidth, width);
    const std::vector<int> rows = Edges(sourceHeight, height);
    const std::size_t stride = std::size_t(sourceWidth) * 4;
    // One 16-bit sum per source byte, reused for each output row without clearing, because the
    // first AddRow of a block overwrites the old sums.
    std::vector<std::uint16_t> sum(stride);
    for (int y = 0; y < height; ++y) {
        int r0 = rows[std::size_t(y)], r1 = rows[std::size_t(y) + 1];
        std::uint8_t* out = destination + std::ptrdiff_t(y) * pitch;
        // Above 257 rows the 16-bit sums could overflow, so such blocks take the slower route.
        if (r1 - r0 > MAX_ROWS_16) {
            TallBlock(source, sourceWidth, r0, r1, cols, out, width);
            continue;
        }
        for (int r = r0; r < r1; ++r)
            AddRow(source + std::size_t(r) * stride, sum.data(), stride, r == r0);
        AverageColumns(sum.data(), cols, r1 - r0, out, width);
    }
}

}
