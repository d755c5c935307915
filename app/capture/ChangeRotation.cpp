/*
 * Turns textures by a quarter or half turn and sets the screen's orientation. Both turns run the
 * same path: check the input, make an uninitialised result of the right size, fill it from raw
 * 32-bit pixels, report which pixel routine ran, then call Apply once the pixels are in place. The
 * quarter turn works tile by tile through RotateTile, the half turn row by row through ReverseRow.
 * The orientation commands go through CurrentScreen, which throws when there is no engine or
 * screen.
 */
#include "app/capture/ChangeRotation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/gfx/Simd.h"

using engine::Texture;
using engine::TexturePtr;

namespace {

// Hands back a const reference, so the callers' Data() on the source is the read-only call. A null
// pointer throws here, before a result is allocated.
const Texture& Require(const TexturePtr& texture, const char* what)
{
    if (!texture)
        throw std::invalid_argument(std::string("ChangeRotation::") + what + ": no texture");
    return *texture;
}

// Pixels are moved as whole 32-bit words; colours are copied exactly.
using Pixel = std::uint32_t;

#if QV_X86_SIMD
// The target attribute lets this one function use AVX2 while the rest keeps the build's baseline,
// so it may run only where the processor has AVX2. ReverseRow calls it on the caller's avx2 flag.
__attribute__((target("avx2"))) void ReverseRowAvx2(const Pixel* src, Pixel* dst, int width)
{
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        // Reads come from the end of the row while writes go from the start. With width 20 the
        // single pass loads source 12..19 into destination 0..7 and source 4..11 into 8..15, both
        // reversed; the loop below then copies source 3..0 into 16..19.
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + width - 8 - i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + width - 16 - i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permutevar8x32_epi32(a, reverse));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_permutevar8x32_epi32(b, reverse));
    }
    for (; i < width; ++i)
        dst[i] = src[width - 1 - i];
}
#endif


// Returns the form that ran.
const char* ReverseRow(const Pixel* src, Pixel* dst, int width, bool avx2)
{
    int i = 0;
#if QV_X86_SIMD
    if (avx2) {
        ReverseRowAvx2(src, dst, width);
        return "Reverse AVX2";
    }
    for (; i + 4 <= width; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + width - 4 - i));
        // 0x1B is the lane order 3, 2, 1, 0 read from the lowest lane up, so the four pixels come
        // out reversed.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi32(v, 0x1B));
    }
    const char* form = "Reverse SSE2";
#else
    (void)avx2;
    const char* form = "Reverse scalar";
#endif
    // Takes the up to three pixels left by the SSE2 loop, or the whole row in a build without it.
    for (; i < width; ++i)
        dst[i] = src[width - 1 - i];
    return form;
}

// Tiles keep both the rows read and the rows written within the first-level
// cache while a block is transposed.
constexpr int TILE = 64;

// Returns the form that ran.
const char* RotateTile(const Pixel* src, Pixel* dst, int w, int h, int r0, int r1, int c0, int c1)
{
    const char* form = "Transpose scalar";
    // dst is h wide; source (c, r) goes to destination (r, w - 1 - c).
    int r = r0;
#if QV_X86_SIMD
    // Works on blocks of four rows by four columns. Columns left over are finished inside this
    // loop for the same four rows, and rows left over by the scalar loop at the end, so a tile of
    // any size is covered exactly once.
    for (; r + 4 <= r1; r += 4) {
        int c = c0;
        for (; c + 4 <= c1; c += 4) {
            const Pixel* s = src + std::size_t(r) * std::size_t(w) + std::size_t(c);
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w));
            __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * std::size_t(w)));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * std::size_t(w)));
            // Interleaving pairs of rows and then pairs of halves transposes the block: ab0 is a0
            // b0 a1 b1, cd0 is c0 d0 c1 d1, and their low halves joined give a0 b0 c0 d0, which is
            // source column c.
            __m128i ab0 = _mm_unpacklo_epi32(a, b);
            __m128i ab1 = _mm_unpackhi_epi32(a, b);
            __m128i cd0 = _mm_unpacklo_epi32(cc, d);
            __m128i cd1 = _mm_unpackhi_epi32(cc, d);
            // Column c + k of the four source rows.
            __m128i col0 = _mm_unpacklo_epi64(ab0, cd0);
            __m128i col1 = _mm_unpackhi_epi64(ab0, cd0);
            __m128i col2 = _mm_unpacklo_epi64(ab1, cd1);
            __m128i col3 = _mm_unpackhi_epi64(ab1, cd1);
            // Source column c becomes destination row w - 1 - c, so the next columns go to the
            // rows before it, hence the subtractions of h. With w = 8 and c = 4 the four columns
            // land in rows 3, 2, 1 and 0.
            Pixel* o = dst + std::size_t(w - 1 - c) * std::size_t(h) + std::size_t(r);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), col0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o - h), col1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o - 2 * std::size_t(h)), col2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o - 3 * std::size_t(h)), col3);
        }
        for (; c < c1; ++c)
            for (int j = r; j < r + 4; ++j)
                dst[std::size_t(w - 1 - c) * std::size_t(h) + std::size_t(j)] = src[std::size_t(j) * std::size_t(w) + std::size_t(c)];
        form = "Transpose SSE2";
    }
#endif
    for (; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            dst[std::size_t(w - 1 - c) * std::size_t(h) + std::size_t(r)] = src[std::size_t(r) * std::size_t(w) + std::size_t(c)];
    return form;
}

}

TexturePtr ChangeRotation::RotateTexture2D90(const TexturePtr& texture)
{
    const Texture& source = Require(texture, "RotateTexture2D90");
    const int w = source.Width();
    const int h = source.Height();
    // Width and height change places. A 4 by 2 input gives a result 2 wide and 4 high: input (3,
    // 0) goes to (0, 0) and input (0, 1) to (1, 3). The memory starts uninitialised because the
    // tiles below write the whole of it.
    auto result = std::make_shared<Texture>(h, w, Texture::Init::Uninitialised);
    const Pixel* src = reinterpret_cast<const Pixel*>(source.Data().data());
    Pixel* dst = reinterpret_cast<Pixel*>(result->Data().data());
    // The first tile's: the largest, where the vector form has most room.
    const char* form = "";
    for (int r0 = 0; r0 < h; r0 += TILE)
        for (int c0 = 0; c0 < w; c0 += TILE) {
            // The end bounds are cut to the image, so the last tiles may be smaller than TILE.
            const char* tile = RotateTile(src, dst, w, h, r0, std::min(r0 + TILE, h), c0, std::min(c0 + TILE, w));
            if (r0 == 0 && c0 == 0)
                form = tile;
        }
    engine::NotePixelForm("RotateTexture2D90", form);
    result->Apply();
    return result;
}

TexturePtr ChangeRotation::RotateTexture2D180(const TexturePtr& texture)
{
    const Texture& source = Require(texture, "RotateTexture2D180");
    const int w = source.Width();
    const int h = source.Height();
    auto result = std::make_shared<Texture>(w, h, Texture::Init::Uninitialised);
    const Pixel* src = reinterpret_cast<const Pixel*>(source.Data().data());
    Pixel* dst = reinterpret_cast<Pixel*>(result->Data().data());
    const bool avx2 = engine::UseAvx2();
    const char* form = "";
    // Taking the rows from last to first and reversing the pixels within them together make the
    // half turn: in a 3 by 2 image, result (0, 0) is input (2, 1).
    for (int y = 0; y < h; ++y)
        form = ReverseRow(src + std::size_t(h - 1 - y) * std::size_t(w), dst + std::size_t(y) * std::size_t(w), w, avx2);
    engine::NotePixelForm("RotateTexture2D180", form);
    result->Apply();
    return result;
}

namespace {

engine::Screen& CurrentScreen()
{
    // Looked up on each call, so no reference to a screen is kept between commands.
    auto* engine = engine::Engine::Current();
    if (!engine || !engine->Device().screen)
        throw std::logic_error("ChangeRotation: there is no screen");
    return *engine->Device().screen;
}

}

void ChangeRotation::ChangeVertical() { CurrentScreen().SetOrientation(engine::ScreenOrientation::Portrait); }

void ChangeRotation::ChangeHorizontal()
{
    auto& screen = CurrentScreen();
    // Either landscape orientation is left as it is, so a screen held in landscape right is not
    // flipped over to landscape left.
    if (engine::IsLandscape(screen.CurrentOrientation()))
        return;
    screen.SetOrientation(engine::ScreenOrientation::LandscapeLeft);
}

void ChangeRotation::ChangeAutoRotation() { CurrentScreen().SetOrientation(engine::ScreenOrientation::AutoRotation); }
