#include "engine/gfx/Downscale.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/gfx/Simd.h"

namespace engine {

namespace {

// Sixteen-bit sums hold up to this many rows of bytes.
constexpr int MAX_ROWS_16 = 65535 / 255;

std::vector<int> Edges(int from, int to)
{
    std::vector<int> e(std::size_t(to) + 1);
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
    for (; i < bytes; ++i)
        sum[i] = std::uint16_t(first ? row[i] : sum[i] + row[i]);
}

void AverageColumns(const std::uint16_t* sum, const std::vector<int>& cols, int rows, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        int c0 = cols[std::size_t(x)], c1 = cols[std::size_t(x) + 1];
        float scale = 1.0f / float(rows * (c1 - c0));
#if QV_X86_SIMD
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        for (int c = c0; c < c1; ++c)
            acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + std::size_t(c) * 4)), zero));
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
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

}

void Downscale::Box(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
    std::ptrdiff_t pitch, int width, int height)
{
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
        throw std::invalid_argument("Downscale::Box: " + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight)
            + " cannot become " + std::to_string(width) + "x" + std::to_string(height));
    const std::vector<int> cols = Edges(sourceWidth, width);
    const std::vector<int> rows = Edges(sourceHeight, height);
    const std::size_t stride = std::size_t(sourceWidth) * 4;
    std::vector<std::uint16_t> sum(stride);
    for (int y = 0; y < height; ++y) {
        int r0 = rows[std::size_t(y)], r1 = rows[std::size_t(y) + 1];
        std::uint8_t* out = destination + std::ptrdiff_t(y) * pitch;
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
