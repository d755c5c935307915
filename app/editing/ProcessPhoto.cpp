#include "app/editing/ProcessPhoto.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using engine::Color;
using engine::Texture;
using engine::TexturePtr;

namespace {

using Table = std::array<std::uint8_t, 256>;

// Past this size source and result no longer share the last-level cache
// with anything useful, and stores that bypass it save the read-for-ownership.
constexpr std::size_t STREAM_BYTES = std::size_t(16) << 20;

const Texture& Require(const TexturePtr& texture, const char* what)
{
    if (!texture)
        throw std::invalid_argument(std::string("ProcessPhoto::") + what + ": no texture");
    return *texture;
}

TexturePtr NewLike(const Texture& source)
{
    return std::make_shared<Texture>(source.Width(), source.Height(), Texture::Init::Uninitialised);
}

void ApplyTable(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const Table& table)
{
    for (std::size_t i = 0; i < bytes; i += 4) {
        dst[i + 0] = table[src[i + 0]];
        dst[i + 1] = table[src[i + 1]];
        dst[i + 2] = table[src[i + 2]];
        dst[i + 3] = src[i + 3];
    }
}

// --- Saturating add of one constant to r, g and b --------------------------

void ScalarAdd(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k)
{
    for (std::size_t i = 0; i < bytes; i += 4) {
        for (int c = 0; c < 3; ++c)
            dst[i + c] = std::uint8_t(std::clamp(int(src[i + c]) + k, 0, 255));
        dst[i + 3] = src[i + 3];
    }
}

#if defined(__x86_64__)
template<bool Stream>
void SaturatingAddSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k)
{
    const std::uint8_t m = std::uint8_t(std::abs(k));
    const __m128i amount = _mm_setr_epi8(char(m), char(m), char(m), 0, char(m), char(m), char(m), 0,
        char(m), char(m), char(m), 0, char(m), char(m), char(m), 0);
    std::size_t i = 0;
    if (k >= 0) {
        for (; i + 64 <= bytes; i += 64) {
            for (std::size_t j = 0; j < 64; j += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + j));
                v = _mm_adds_epu8(v, amount);
                if constexpr (Stream)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + j), v);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + j), v);
            }
        }
    } else {
        for (; i + 64 <= bytes; i += 64) {
            for (std::size_t j = 0; j < 64; j += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + j));
                v = _mm_subs_epu8(v, amount);
                if constexpr (Stream)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + j), v);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + j), v);
            }
        }
    }
    if constexpr (Stream)
        _mm_sfence();
    ScalarAdd(src + i, dst + i, bytes - i, k);
}
#endif

void SaturatingAdd(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k, bool stream)
{
#if defined(__x86_64__)
    // Streaming stores need an aligned destination; pool buffers are.
    if (stream && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0)
        SaturatingAddSse2<true>(src, dst, bytes, k);
    else
        SaturatingAddSse2<false>(src, dst, bytes, k);
#else
    (void)stream;
    ScalarAdd(src, dst, bytes, k);
#endif
}

// --- Fixed point: clamp((v * a + b) >> shift) for r, g and b ----------------

struct FixedPoint {
    std::int32_t a { 0 };
    std::int32_t b { 0 };
    int shift { 0 };
};

void ScalarFixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, FixedPoint f)
{
    for (std::size_t i = 0; i < bytes; i += 4) {
        for (int c = 0; c < 3; ++c)
            dst[i + c] = std::uint8_t(std::clamp((int(src[i + c]) * f.a + f.b) >> f.shift, 0, 255));
        dst[i + 3] = src[i + 3];
    }
}

#if defined(__x86_64__)
// 32-bit products from 16-bit lanes: each lane pair holds (v, v << 7) and is
// multiplied by (a & 127, a >> 7), which sums to v * a.
template<bool Stream>
void FixedSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, FixedPoint f)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_set1_epi32(std::int32_t((std::uint32_t(std::uint16_t(f.a >> 7)) << 16) | std::uint32_t(f.a & 127)));
    const __m128i offset = _mm_set1_epi32(f.b);
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    auto half = [&](__m128i v16) {
        __m128i hi = _mm_slli_epi16(v16, 7);
        __m128i lo32 = _mm_madd_epi16(_mm_unpacklo_epi16(v16, hi), factors);
        __m128i hi32 = _mm_madd_epi16(_mm_unpackhi_epi16(v16, hi), factors);
        lo32 = _mm_sra_epi32(_mm_add_epi32(lo32, offset), shift);
        hi32 = _mm_sra_epi32(_mm_add_epi32(hi32, offset), shift);
        return _mm_packs_epi32(lo32, hi32);
    };
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
        r = _mm_or_si128(_mm_andnot_si128(alpha, r), _mm_and_si128(alpha, v));
        if constexpr (Stream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), r);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    if constexpr (Stream)
        _mm_sfence();
    ScalarFixed(src + i, dst + i, bytes - i, f);
}

__attribute__((target("avx2"))) inline __m256i FixedHalfAvx2(__m256i v16, __m256i factors, __m256i offset, __m128i shift)
{
    __m256i hi = _mm256_slli_epi16(v16, 7);
    __m256i lo32 = _mm256_madd_epi16(_mm256_unpacklo_epi16(v16, hi), factors);
    __m256i hi32 = _mm256_madd_epi16(_mm256_unpackhi_epi16(v16, hi), factors);
    lo32 = _mm256_sra_epi32(_mm256_add_epi32(lo32, offset), shift);
    hi32 = _mm256_sra_epi32(_mm256_add_epi32(hi32, offset), shift);
    return _mm256_packs_epi32(lo32, hi32);
}

__attribute__((target("avx2"))) void FixedAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, FixedPoint f, bool stream)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factors = _mm256_set1_epi32(std::int32_t((std::uint32_t(std::uint16_t(f.a >> 7)) << 16) | std::uint32_t(f.a & 127)));
    const __m256i offset = _mm256_set1_epi32(f.b);
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    const __m256i alpha = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    // Unpacking and packing both work within 128-bit lanes, so bytes come
    // back in their original order.
    std::size_t i = 0;
    bool aligned = reinterpret_cast<std::uintptr_t>(dst) % 32 == 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i r = _mm256_packus_epi16(FixedHalfAvx2(_mm256_unpacklo_epi8(v, zero), factors, offset, shift),
            FixedHalfAvx2(_mm256_unpackhi_epi8(v, zero), factors, offset, shift));
        r = _mm256_blendv_epi8(r, v, alpha);
        if (stream && aligned)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), r);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    if (stream && aligned)
        _mm_sfence();
    ScalarFixed(src + i, dst + i, bytes - i, f);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void Fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, FixedPoint f, bool stream)
{
#if defined(__x86_64__)
    if (HasAvx2())
        FixedAvx2(src, dst, bytes, f, stream);
    else if (stream && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0)
        FixedSse2<true>(src, dst, bytes, f);
    else
        FixedSse2<false>(src, dst, bytes, f);
#else
    (void)stream;
    ScalarFixed(src, dst, bytes, f);
#endif
}

// Runs a kernel over every channel value, in both the plain and the
// streaming variant, and compares with the table. The kernels treat every
// lane alike, so agreeing on these 256 pixels means agreeing on any image.
template<class Kernel>
bool ReproducesTable(const Table& table, Kernel&& kernel)
{
    alignas(64) std::uint8_t in[256 * 4 + 12];
    alignas(64) std::uint8_t out[256 * 4 + 12];
    for (int v = 0; v < 256 + 3; ++v) {
        std::uint8_t b = std::uint8_t(v);
        in[v * 4 + 0] = b;
        in[v * 4 + 1] = std::uint8_t(255 - b);
        in[v * 4 + 2] = std::uint8_t(b * 7);
        in[v * 4 + 3] = std::uint8_t(b * 13);
    }
    for (bool stream : { false, true }) {
        // An odd pixel count exercises the tail as well as the vector loop.
        std::memset(out, 0, sizeof out);
        kernel(in, out, sizeof in, stream);
        for (std::size_t i = 0; i < sizeof in; i += 4) {
            if (out[i + 0] != table[in[i + 0]] || out[i + 1] != table[in[i + 1]] || out[i + 2] != table[in[i + 2]] || out[i + 3] != in[i + 3])
                return false;
        }
    }
    return true;
}

// A saturating add that equals the table, if there is one.
bool FindAdd(const Table& table, int& k)
{
    for (int candidate : { int(table[128]) - 128, int(table[0]), int(table[255]) - 255 }) {
        bool ok = true;
        for (int v = 0; v < 256 && ok; ++v)
            ok = table[std::size_t(v)] == std::clamp(v + candidate, 0, 255);
        if (ok) {
            k = candidate;
            return true;
        }
    }
    return false;
}

// The rounded line through the contrast definition in fixed point:
// round(v + c * (v - 127.5)) = floor((1 + c) * v - 127.5 * c + 0.5).
bool FixedPointFor(float contrast, FixedPoint& f)
{
    double gain = 1.0 + double(contrast);
    double offset = -127.5 * double(contrast) + 0.5;
    if (!std::isfinite(gain) || !std::isfinite(offset))
        return false;
    for (int shift = 24; shift >= 0; --shift) {
        double scale = std::ldexp(1.0, shift);
        double a = std::nearbyint(gain * scale);
        double b = std::nearbyint(offset * scale);
        // a is split into a 7-bit and a 16-bit signed part; v * a + b must fit 32 bits.
        if (std::abs(a) >= double(1 << 22) || std::abs(b) + 255.0 * std::abs(a) >= 2147483647.0)
            continue;
        f = { std::int32_t(a), std::int32_t(b), shift };
        return true;
    }
    return false;
}

}

float ProcessPhoto::Truncate(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return std::min(value, 1.0f);
}

void ProcessPhoto::Truncate(Color& colour)
{
    colour.r = Truncate(colour.r);
    colour.g = Truncate(colour.g);
    colour.b = Truncate(colour.b);
}

TexturePtr ProcessPhoto::UpdateBrightness(const TexturePtr& texture, float brightness)
{
    const Texture& source = Require(texture, "UpdateBrightness");
    Table table;
    for (int v = 0; v < 256; ++v) {
        float p = Texture::Dequantise(std::uint8_t(v));
        table[std::size_t(v)] = Texture::Quantise(Truncate(p + brightness));
    }

    TexturePtr result = NewLike(source);
    const std::uint8_t* src = source.Data().data();
    std::uint8_t* dst = result->Data().data();
    std::size_t bytes = source.ByteSize();
    int k = 0;
    if (FindAdd(table, k) && ReproducesTable(table, [k](auto* s, auto* d, std::size_t n, bool st) { SaturatingAdd(s, d, n, k, st); }))
        SaturatingAdd(src, dst, bytes, k, bytes >= STREAM_BYTES);
    else
        ApplyTable(src, dst, bytes, table);
    result->Apply();
    return result;
}

TexturePtr ProcessPhoto::UpdateContrast(const TexturePtr& texture, float contrast)
{
    const Texture& source = Require(texture, "UpdateContrast");
    Table table;
    for (int v = 0; v < 256; ++v) {
        float p = Texture::Dequantise(std::uint8_t(v));
        table[std::size_t(v)] = Texture::Quantise(Truncate(p + contrast * (p - 0.5f)));
    }

    TexturePtr result = NewLike(source);
    const std::uint8_t* src = source.Data().data();
    std::uint8_t* dst = result->Data().data();
    std::size_t bytes = source.ByteSize();
    FixedPoint f;
    if (FixedPointFor(contrast, f) && ReproducesTable(table, [f](auto* s, auto* d, std::size_t n, bool st) { Fixed(s, d, n, f, st); }))
        Fixed(src, dst, bytes, f, bytes >= STREAM_BYTES);
    else
        ApplyTable(src, dst, bytes, table);
    result->Apply();
    return result;
}

TexturePtr ProcessPhoto::Clone(const TexturePtr& texture)
{
    const Texture& source = Require(texture, "Clone");
    TexturePtr result = NewLike(source);
    std::memcpy(result->Data().data(), source.Data().data(), source.ByteSize());
    result->Apply();
    return result;
}
