/*
 * Cuts a rectangle of pixels out of a texture into a new one. CutTexture turns the four ratios
 * into two pixel spans with CutSpan, which keeps them inside the source and at least one pixel
 * long, then copies row by row through CopyRow. CopyRow picks the AVX2, SSE2 or plain copy, and
 * the name of the one used is reported at the end.
 */
#include "app/editing/CropCut.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <stdexcept>

#include "engine/gfx/Simd.h"

using engine::Texture;
using engine::TexturePtr;

namespace {

// trunc(ratio * size) kept within 0..size; NaN counts as 0.
int Bound(float ratio, int size)
{
    // The test is written as a negation because a comparison with NaN is false, which sends NaN to
    // 0. The upper test comes before the conversion, so a huge ratio cannot overflow the int. For
    // example, 0.25 * 1001 is 250.25 and gives 250.
    float p = ratio * float(size);
    if (!(p > 0.0f))
        return 0;
    if (p >= float(size))
        return size;
    return int(p);
}

// A crop reads half rows out of a photo: the hardware prefetchers lose the
// stream at every row end, so the copy asks for the row after next itself.
// A library memcpy per row pays its start-up each time as well.
constexpr int PREFETCH_ROWS = 2;

#if QV_X86_SIMD
// Moves 128 bytes, or 32 pixels, per pass. That is two 64-byte cache lines, hence two prefetches.
// A row of 50 pixels is 200 bytes: one pass, and memcpy takes the last 72. A null next turns
// prefetching off.
__attribute__((target("avx2"))) void CopyRowAvx2(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* next)
{
    std::size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        if (next) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next + i + 64), _MM_HINT_T0);
        }
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 64));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 96), d);
    }
    std::memcpy(to + i, from + i, bytes - i);
}

// The same scheme with 64 bytes, one cache line, per pass: 200 bytes take three passes and leave 8
// for memcpy.
void CopyRowSse2(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* next)
{
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        if (next)
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
    }
    std::memcpy(to + i, from + i, bytes - i);
}
#endif


// Returns the form that ran.
const char* CopyRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* next, bool avx2)
{
#if QV_X86_SIMD
    if (avx2) {
        CopyRowAvx2(from, to, bytes, next);
        return "Copy AVX2";
    }
    CopyRowSse2(from, to, bytes, next);
    return "Copy SSE2";
#else
    (void)next;
    (void)avx2;
    std::memcpy(to, from, bytes);
    return "Copy scalar";
#endif
}

// Half-open: begin is the first pixel kept, end the one after the last.
struct Span {
    int begin;
    int end;
};

// Needs a size of at least 1. Holding begin to size - 1 leaves room for end at begin + 1, so the
// span stays inside the source. With size 100, bounds 0.8 and 0.2 give 80..81, and a lower bound
// of 1 gives 99..100.
Span CutSpan(float lower, float upper, int size)
{
    int begin = std::min(Bound(lower, size), size - 1);
    int end = std::max(Bound(upper, size), begin + 1);
    return { begin, end };
}

}

TexturePtr CutTexture(const TexturePtr& source, float minX, float maxX, float minY, float maxY)
{
    if (!source)
        throw std::invalid_argument("CutTexture: no texture");
    const int width = source->Width();
    Span x = CutSpan(minX, maxX, width);
    Span y = CutSpan(minY, maxY, source->Height());
    const int w = x.end - x.begin;
    const int h = y.end - y.begin;

    auto result = std::make_shared<Texture>(w, h, Texture::Init::Uninitialised);
    const std::uint8_t* src = std::as_const(*source).Data().data(); // read only: a shared buffer stays shared
    std::uint8_t* dst = result->Data().data();
    const std::size_t rowBytes = std::size_t(w) * 4;
    const bool avx2 = engine::UseAvx2();
    const char* form = "";
    for (int j = 0; j < h; ++j) {
        // The factors are widened to size_t before multiplying, so a large photo does not overflow
        // int. In a source 1000 wide, a cut starting at column 250 and row 100 begins at byte (100
        // * 1000 + 250) * 4 = 401000.
        const std::uint8_t* from = src + (std::size_t(y.begin + j) * std::size_t(width) + std::size_t(x.begin)) * 4;
        // The last two rows of the cut get no prefetch, as the row two further on would lie
        // outside it.
        const std::uint8_t* next = j + PREFETCH_ROWS < h ? from + std::size_t(PREFETCH_ROWS) * std::size_t(width) * 4 : nullptr;
        form = CopyRow(from, dst + std::size_t(j) * rowBytes, rowBytes, next, avx2);
    }
    engine::NotePixelForm("CutTexture", form);
    result->Apply();
    return result;
}
