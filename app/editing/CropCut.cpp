#include "app/editing/CropCut.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
        std::memcpy(dst + std::size_t(j) * rowBytes, from, rowBytes);
    }
    result->Apply();
    return result;
}
