#include "app/editing/CropCut.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

using engine::Texture;
using engine::TexturePtr;

namespace {

// trunc(ratio * size) kept within 0..size; NaN counts as 0.
int Bound(float ratio, int size)
{
    float p = ratio * float(size);
    if (!(p > 0.0f))
        return 0;
    if (p >= float(size))
        return size;
    return int(p);
}

// Rows of a usual crop are a few kilobytes: a plain vector loop beats a
// library memcpy's per-call start-up, paid once per row.
void CopyRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes)
{
    std::size_t i = 0;
#if defined(__x86_64__)
    for (; i + 64 <= bytes; i += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
    }
#endif
    std::memcpy(to + i, from + i, bytes - i);
}

struct Span {
    int begin;
    int end;
};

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
    const std::uint8_t* src = source->Data().data();
    std::uint8_t* dst = result->Data().data();
    const std::size_t rowBytes = std::size_t(w) * 4;
    for (int j = 0; j < h; ++j) {
        const std::uint8_t* from = src + (std::size_t(y.begin + j) * std::size_t(width) + std::size_t(x.begin)) * 4;
        CopyRow(from, dst + std::size_t(j) * rowBytes, rowBytes);
    }
    result->Apply();
    return result;
}
