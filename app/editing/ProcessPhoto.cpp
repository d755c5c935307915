/*
 * Makes new textures from a photo: brighter or darker, with another contrast, sharing its pixels,
 * or flipped left to right. Brightness and contrast first build a 256-entry table from the float
 * definition, which decides what the result must be. A saturating add or a fixed-point line
 * replaces the table only after ReproducesTable has found its bytes equal; otherwise the table
 * itself is applied. These kernels work on four-byte pixels, change the first three bytes and copy
 * the fourth. The source is only read, and Apply is called on a result once its pixels are in
 * place.
 */
#include "app/editing/ProcessPhoto.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <stdexcept>

#include "engine/gfx/Simd.h"

using engine::Color;
using engine::Texture;
using engine::TexturePtr;

namespace {

using Table = std::array<std::uint8_t, 256>;

// Past this size source and result no longer share the last-level cache
// with anything useful, and stores that bypass it save the read-for-ownership.
constexpr std::size_t STREAM_BYTES = std::size_t(16) << 20;

// The reference points into the caller's texture, so it is good only while the caller's pointer
// keeps that alive. A null pointer throws, with the operation's name in the message.
const Texture& Require(const TexturePtr& texture, const char* what)
{
    if (!texture)
        throw std::invalid_argument(std::string("ProcessPhoto::") + what + ": no texture");
    return *texture;
}

// The pixels start out undefined, so whoever calls this must write every byte, the fourth of each
// pixel included.
TexturePtr NewLike(const Texture& source)
{
    return std::make_shared<Texture>(source.Width(), source.Height(), Texture::Init::Uninitialised);
}

// The fallback that is right for any table, since it looks up every channel on its own. The byte
// count must be a multiple of four.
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
    // Also finishes what the vector loops leave over, so it must clamp just as their saturating
    // instructions do: 250 + 10 gives 255, 5 - 10 gives 0. With no bytes left it does nothing.
    for (std::size_t i = 0; i < bytes; i += 4) {
        for (int c = 0; c < 3; ++c)
            dst[i + c] = std::uint8_t(std::clamp(int(src[i + c]) + k, 0, 255));
        dst[i + 3] = src[i + 3];
    }
}

#if QV_X86_SIMD
// With Stream set, dst must be 16-byte aligned, because the streaming store faults on other
// addresses. The steps of 16 bytes then keep it aligned.
template<bool Stream>
void SaturatingAddSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k)
{
    // The bytes are unsigned, so the sign of k picks the instruction and only its size goes into
    // the lanes. FindAdd yields -255 to 255, which fits a byte. The zero in every fourth lane
    // leaves alpha as it was.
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
    // Streaming stores are weakly ordered. The fence puts them before any later store, such as one
    // that hands the pixels to another thread.
    if constexpr (Stream)
        _mm_sfence();
    ScalarAdd(src + i, dst + i, bytes - i, k);
}

// Add is a template argument so that the choice between adding and subtracting is made outside the
// loop. Stream needs a 32-byte aligned dst.
template<bool Add, bool Stream>
__attribute__((target("avx2"))) void SaturatingAddAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k)
{
    // Repeats the amount in the three low bytes of each pixel: 5 becomes 0x00050505, whose top
    // byte, alpha on this little-endian platform, stays 0.
    const __m256i amount = _mm256_set1_epi32(std::int32_t(std::uint32_t(std::abs(k)) * 0x010101u));
    // A lambda is a function of its own and does not take over the target of the one around it, so
    // it has to name avx2 again.
    auto step = [amount](const std::uint8_t* from) __attribute__((target("avx2"))) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        return Add ? _mm256_adds_epu8(v, amount) : _mm256_subs_epu8(v, amount);
    };
    auto put = [](std::uint8_t* to, __m256i v) __attribute__((target("avx2"))) {
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), v);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    };
    std::size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        __m256i a = step(src + i);
        __m256i b = step(src + i + 32);
        __m256i c = step(src + i + 64);
        __m256i d = step(src + i + 96);
        put(dst + i, a);
        put(dst + i + 32, b);
        put(dst + i + 64, c);
        put(dst + i + 96, d);
    }
    if constexpr (Stream)
        _mm_sfence();
    ScalarAdd(src + i, dst + i, bytes - i, k);
}

// Turns the run-time sign and stream flag into template arguments. A destination off a 32-byte
// boundary gets ordinary stores, with the same bytes as the result.
void SaturatingAddAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k, bool stream)
{
    stream = stream && reinterpret_cast<std::uintptr_t>(dst) % 32 == 0;
    if (k >= 0)
        stream ? SaturatingAddAvx2<true, true>(src, dst, bytes, k) : SaturatingAddAvx2<true, false>(src, dst, bytes, k);
    else
        stream ? SaturatingAddAvx2<false, true>(src, dst, bytes, k) : SaturatingAddAvx2<false, false>(src, dst, bytes, k);
}

#endif

// Returns the form that ran.
const char* SaturatingAdd(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, int k, bool stream)
{
#if QV_X86_SIMD
    if (engine::UseAvx2()) {
        SaturatingAddAvx2(src, dst, bytes, k, stream);
        return "SaturatingAdd AVX2";
    }
    // Streaming stores need an aligned destination; pool buffers are.
    if (stream && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0)
        SaturatingAddSse2<true>(src, dst, bytes, k);
    else
        SaturatingAddSse2<false>(src, dst, bytes, k);
    return "SaturatingAdd SSE2";
#else
    (void)stream;
    ScalarAdd(src, dst, bytes, k);
    return "SaturatingAdd scalar";
#endif
}

// --- Fixed point: clamp((v * a + b) >> shift) for r, g and b ----------------
//
// The line through a definition matches its table except where a value
// falls exactly between two steps and the float rounding of the definition
// decides, as it does for contrast 0.2 at every fifth channel value. Those
// values are marked in a 256-bit mask and moved one step by `delta`.

struct FixedPoint {
    std::int32_t a { 0 };
    // Carries the rounding half as well, scaled like the rest, so that the plain right shift ends
    // up rounding.
    std::int32_t b { 0 };
    int shift { 0 };
    bool corrected { false };
    int delta { 0 };
    // Value v has bit v & 7 of byte v >> 3: 130 is bit 2 of byte 16.
    std::array<std::uint8_t, 32> mask {};
};

// The reference form of the line for one channel. With gain 1.2 and offset -25, 101 gives 96.2 and
// so 96, 10 gives -13 and clamps to 0, and 255 gives 281 and clamps to 255. The correction comes
// after the clamp, which is where Correct measured it, so the sum is a table entry and stays
// within a byte.
int FixedValue(int v, const FixedPoint& f)
{
    int out = std::clamp((v * f.a + f.b) >> f.shift, 0, 255);
    if (f.corrected && (f.mask[std::size_t(v >> 3)] >> (v & 7) & 1))
        out += f.delta;
    return out;
}

void ScalarFixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const FixedPoint& f)
{
    for (std::size_t i = 0; i < bytes; i += 4) {
        for (int c = 0; c < 3; ++c)
            dst[i + c] = std::uint8_t(FixedValue(src[i + c], f));
        dst[i + 3] = src[i + 3];
    }
}

#if QV_X86_SIMD
// For a = 1000 the parts are 104 and 7, and v = 3 gives 3 * 104 + 384 * 7 = 3000. A negative a
// works too, as the high part carries the sign: -1 splits into 127 and -1. FixedPointFor keeps a
// below 22 bits in size, so the high part fits its signed 16-bit lane.
std::int32_t PackedFactors(std::int32_t a)
{
    // 32-bit products from 16-bit lanes: each lane pair holds (v, v << 7) and
    // is multiplied by (a & 127, a >> 7), which sums to v * a.
    return std::int32_t((std::uint32_t(std::uint16_t(a >> 7)) << 16) | std::uint32_t(a & 127));
}

// Handles the plain line only: the vector loop never looks at the mask, so Fixed must not send a
// corrected line here.
template<bool Stream>
void FixedSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const FixedPoint& f)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_set1_epi32(PackedFactors(f.a));
    const __m128i offset = _mm_set1_epi32(f.b);
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    auto half = [&](__m128i v16) {
        // At most 255 * 128 = 32640, still positive as a signed 16-bit value, which the signed
        // multiply below depends on.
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
        // The two packing steps do the clamp: the first saturates to signed 16 bits, the second to
        // 0..255.
        __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
        // The fourth byte went through the arithmetic with the others, so it is taken back from
        // the source.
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

// The same steps as the lambda in FixedSse2, on two 128-bit lanes at once.
__attribute__((target("avx2"))) inline __m256i FixedHalfAvx2(__m256i v16, __m256i factors, __m256i offset, __m128i shift)
{
    __m256i hi = _mm256_slli_epi16(v16, 7);
    __m256i lo32 = _mm256_madd_epi16(_mm256_unpacklo_epi16(v16, hi), factors);
    __m256i hi32 = _mm256_madd_epi16(_mm256_unpackhi_epi16(v16, hi), factors);
    lo32 = _mm256_sra_epi32(_mm256_add_epi32(lo32, offset), shift);
    hi32 = _mm256_sra_epi32(_mm256_add_epi32(hi32, offset), shift);
    return _mm256_packs_epi32(lo32, hi32);
}

// Corrected is fixed at compile time, so the plain line does not pay for the mask lookup.
template<bool Stream, bool Corrected>
__attribute__((target("avx2"))) void FixedAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const FixedPoint& f)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factors = _mm256_set1_epi32(PackedFactors(f.a));
    const __m256i offset = _mm256_set1_epi32(f.b);
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    const __m256i alpha = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    // The mask lookup: byte v >> 3 of the mask from two 16-byte tables
    // (bit 7 of v chooses the table), then bit v & 7 of that byte.
    const __m256i maskLow = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.mask.data())));
    const __m256i maskHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.mask.data() + 16)));
    const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i seven = _mm256_set1_epi8(7);
    const __m256i fifteen = _mm256_set1_epi8(15);
    // The alpha lanes hold 0, so a mark that happens to match an alpha value adds nothing.
    const __m256i delta = _mm256_andnot_si256(alpha, _mm256_set1_epi8(char(f.delta)));
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Unpacking and packing both work within 128-bit lanes, so bytes
        // come back in their original order.
        __m256i r = _mm256_packus_epi16(FixedHalfAvx2(_mm256_unpacklo_epi8(v, zero), factors, offset, shift),
            FixedHalfAvx2(_mm256_unpackhi_epi8(v, zero), factors, offset, shift));
        if constexpr (Corrected) {
            // There is no byte-wise shift, so the 16-bit one drags in bits of the neighbouring
            // byte; the mask drops them and bit 7 of v. The blend then goes by that top bit: 130
            // gives index 0 and takes the high table, which is mask byte 16.
            __m256i index = _mm256_and_si256(_mm256_srli_epi16(v, 3), fifteen);
            __m256i maskByte = _mm256_blendv_epi8(_mm256_shuffle_epi8(maskLow, index), _mm256_shuffle_epi8(maskHigh, index), v);
            __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(v, seven));
            __m256i marked = _mm256_cmpeq_epi8(_mm256_and_si256(maskByte, bit), bit);
            // The addition wraps, so a delta of -1, stored as 0xFF, subtracts one.
            r = _mm256_add_epi8(r, _mm256_and_si256(marked, delta));
        }
        r = _mm256_blendv_epi8(r, v, alpha);
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), r);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    if constexpr (Stream)
        _mm_sfence();
    ScalarFixed(src + i, dst + i, bytes - i, f);
}
#endif

// Only the AVX2 kernel has the mask lookup. Elsewhere Fixed would run a corrected line through the
// scalar loop, so Map goes on to the table instead.
bool CanCorrect()
{
#if QV_X86_SIMD
    return engine::UseAvx2();
#else
    return false;
#endif
}

// Returns the form that ran.
const char* Fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const FixedPoint& f, bool stream)
{
#if QV_X86_SIMD
    if (engine::UseAvx2()) {
        // Must follow the alignment of this very destination, as the 32-byte streaming store
        // faults on any other.
        stream = stream && reinterpret_cast<std::uintptr_t>(dst) % 32 == 0;
        if (f.corrected)
            stream ? FixedAvx2<true, true>(src, dst, bytes, f) : FixedAvx2<false, true>(src, dst, bytes, f);
        else
            stream ? FixedAvx2<true, false>(src, dst, bytes, f) : FixedAvx2<false, false>(src, dst, bytes, f);
        return "Fixed AVX2";
    }
    if (!f.corrected) {
        if (stream && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0)
            FixedSse2<true>(src, dst, bytes, f);
        else
            FixedSse2<false>(src, dst, bytes, f);
        return "Fixed SSE2";
    }
#endif
    (void)stream;
    ScalarFixed(src, dst, bytes, f);
    return "Fixed scalar";
}

// Runs a kernel over every channel value, in both the plain and the
// streaming variant, and compares with the table. The kernels treat every
// lane alike, so agreeing on these pixels means agreeing on any image.
template<class Kernel>
bool ReproducesTable(const Table& table, Kernel&& kernel)
{
    // 259 pixels: the vector loops and their scalar tails both see every value.
    alignas(64) std::uint8_t in[259 * 4];
    // The 64-byte alignment matters: for a less aligned destination the dispatchers drop
    // streaming, and the second pass would test the plain variant again.
    alignas(64) std::uint8_t out[259 * 4];
    for (int v = 0; v < 259; ++v) {
        std::uint8_t b = std::uint8_t(v);
        // Red counts up, green counts down, and 7 and 13 are odd, so blue and alpha also run
        // through all 256 values in the first 256 pixels. Those fill 1024 bytes, a whole number of
        // blocks for every vector loop here.
        in[v * 4 + 0] = b;
        in[v * 4 + 1] = std::uint8_t(255 - b);
        in[v * 4 + 2] = std::uint8_t(b * 7);
        in[v * 4 + 3] = std::uint8_t(b * 13);
    }
    for (bool stream : { false, true }) {
        // Clears the first pass's output, so that bytes the streaming pass failed to write cannot
        // match by being left over.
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
    // The middle entry shows the shift unless it was clamped; the ends serve for large ones. A
    // shift of 200 makes entry 128 read 255, which suggests 127 and fails, but entry 0 reads 200
    // and fits. For large negative shifts entry 255 does the same.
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

// floor(gain * v + offset) in fixed point, as precise as 32 bits allow.
bool FixedPointFor(double gain, double offset, FixedPoint& f)
{
    if (!std::isfinite(gain) || !std::isfinite(offset))
        return false;
    // Starts with the finest scale and takes the first that fits. A gain of 1 gives exactly 1 <<
    // 22 at shift 22, which is over the limit, so it ends at 21. A gain too large even at shift 0
    // gives false.
    for (int shift = 24; shift >= 0; --shift) {
        double scale = std::ldexp(1.0, shift);
        double a = std::nearbyint(gain * scale);
        double b = std::nearbyint(offset * scale);
        // a is split into a 7-bit and a 16-bit signed part; v * a + b must fit 32 bits.
        if (std::abs(a) >= double(1 << 22) || std::abs(b) + 255.0 * std::abs(a) >= 2147483647.0)
            continue;
        // The members not named here return to their defaults, so no correction from an earlier
        // use survives.
        f = { std::int32_t(a), std::int32_t(b), shift };
        return true;
    }
    return false;
}

// Marks where the line is one step off the table, if it is never further off
// and always in the same direction.
bool Correct(const Table& table, FixedPoint& f)
{
    // Stays false until the loop is done, so that FixedValue returns the bare line while the marks
    // are being written.
    f.corrected = false;
    f.delta = 0;
    f.mask.fill(0);
    for (int v = 0; v < 256; ++v) {
        int d = int(table[std::size_t(v)]) - FixedValue(v, f);
        if (d == 0)
            continue;
        // One delta serves all marks, so a second direction or a larger gap ends the attempt. The
        // mask is then half filled and f is of no more use; Map falls back to the table.
        if ((d != 1 && d != -1) || (f.delta != 0 && d != f.delta))
            return false;
        f.delta = d;
        f.mask[std::size_t(v >> 3)] = std::uint8_t(f.mask[std::size_t(v >> 3)] | (1u << (v & 7)));
    }
    f.corrected = true;
    return true;
}

// Writes the table's image of src into dst by the fastest exact form, and
// returns that form.
const char* Map(const Table& table, double gain, double offset, const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes)
{
    // 2048 by 2048 pixels are exactly 16 MiB and already stream.
    const bool stream = bytes >= STREAM_BYTES;
    auto fixed = [](const FixedPoint& f) {
        // Holds f by reference, so the kernel must not outlive Map's local f.
        return [&f](const std::uint8_t* s, std::uint8_t* d, std::size_t n, bool st) { Fixed(s, d, n, f, st); };
    };
    FixedPoint f;
    // Gain and offset only propose a line; the table decides. The plain line is tried first, then
    // the corrected one, whose test runs again because Correct has changed f.
    if (FixedPointFor(gain, offset, f)) {
        if (ReproducesTable(table, fixed(f)))
            return Fixed(src, dst, bytes, f, stream);
        if (CanCorrect() && Correct(table, f) && ReproducesTable(table, fixed(f)))
            return Fixed(src, dst, bytes, f, stream);
    }
    ApplyTable(src, dst, bytes, table);
    return "Table";
}

}

// Limits a channel to 0..1, so that a sum such as 0.9 + 0.3 is stored as full intensity.
float ProcessPhoto::Truncate(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return std::min(value, 1.0f);
}

// Alpha is left alone, as in the pixel kernels.
void ProcessPhoto::Truncate(Color& colour)
{
    colour.r = Truncate(colour.r);
    colour.g = Truncate(colour.g);
    colour.b = Truncate(colour.b);
}

// Adds the same amount to each colour channel. The table is built through the same Dequantise,
// Truncate and Quantise as the definition, so its rounding is the one the kernels have to match.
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
    const char* form = nullptr;
    // FindAdd has compared the arithmetic; the second test runs the kernel this machine will use,
    // in both store variants.
    if (FindAdd(table, k) && ReproducesTable(table, [k](auto* s, auto* d, std::size_t n, bool st) { SaturatingAdd(s, d, n, k, st); }))
        form = SaturatingAdd(src, dst, bytes, k, bytes >= STREAM_BYTES);
    else
        form = Map(table, 1.0, 255.0 * double(brightness) + 0.5, src, dst, bytes);
    engine::NotePixelForm("UpdateBrightness", form);
    result->Apply();
    return result;
}

// Moves each channel away from or, for negative values, towards 0.5. With contrast 0.5, 200
// becomes floor(1.5 * 200 - 63.25) = 236, and 50 becomes 11.
TexturePtr ProcessPhoto::UpdateContrast(const TexturePtr& texture, float contrast)
{
    const Texture& source = Require(texture, "UpdateContrast");
    Table table;
    for (int v = 0; v < 256; ++v) {
        float p = Texture::Dequantise(std::uint8_t(v));
        table[std::size_t(v)] = Texture::Quantise(Truncate(p + contrast * (p - 0.5f)));
    }

    TexturePtr result = NewLike(source);
    // round(v + c * (v - 127.5)) = floor((1 + c) * v - 127.5 * c + 0.5)
    const char* form = Map(table, 1.0 + double(contrast), -127.5 * double(contrast) + 0.5, source.Data().data(),
        result->Data().data(), source.ByteSize());
    engine::NotePixelForm("UpdateContrast", form);
    result->Apply();
    return result;
}

TexturePtr ProcessPhoto::Clone(const TexturePtr& texture)
{
    const Texture& source = Require(texture, "Clone");
    // The same pixels without a copy until either is written; neither is,
    // once shown.
    TexturePtr result = Texture::Share(source);
    result->Apply();
    return result;
}

namespace {

// One row flipped: out[x] = in[w - 1 - x], pixels as 32-bit words.
void MirrorRowPlain(const std::uint8_t* in, std::uint8_t* out, std::size_t w, std::size_t x)
{
    // Starts at the given x so that the vector versions can hand over their last columns. The rows
    // must not overlap, since a flip in place would read pixels already replaced.
    for (; x < w; ++x)
        std::memcpy(out + x * 4, in + (w - 1 - x) * 4, 4);
}

#if QV_X86_SIMD
// For 10 pixels the loads start at 6 and then 2, and the plain loop fills outputs 8 and 9 from
// inputs 1 and 0.
void MirrorRowSse2(const std::uint8_t* in, std::uint8_t* out, std::size_t w)
{
    std::size_t x = 0;
    for (; x + 4 <= w; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (w - 4 - x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    MirrorRowPlain(in, out, w, x);
}

__attribute__((target("avx2"))) void MirrorRowAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t w)
{
    // This permutation crosses the two 128-bit lanes, which a shuffle within lanes cannot do, so
    // one step reverses all eight pixels.
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (w - 8 - x) * 4));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (w - 16 - x) * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_permutevar8x32_epi32(a, reverse));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (x + 8) * 4), _mm256_permutevar8x32_epi32(b, reverse));
    }
    // Takes one more group of eight where it fits. A row of 27 does 16, then 8, and leaves 3 to
    // the plain loop.
    for (; x + 8 <= w; x += 8) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (w - 8 - x) * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_permutevar8x32_epi32(a, reverse));
    }
    MirrorRowPlain(in, out, w, x);
}
#endif

}

// Flips each row on its own and keeps the order of the rows. The row function is picked once,
// before the loop.
TexturePtr ProcessPhoto::Mirror(const TexturePtr& texture)
{
    const Texture& source = Require(texture, "Mirror");
    TexturePtr result = NewLike(source);
    const std::size_t w = std::size_t(source.Width());
    const std::size_t rowBytes = w * 4;
    const std::uint8_t* in = source.Data().data();
    std::uint8_t* out = result->Data().data();
#if QV_X86_SIMD
    // Whole registers of pixels in reversed order: the flip runs at the
    // speed of a copy.
    auto row = engine::UseAvx2() ? &MirrorRowAvx2 : &MirrorRowSse2;
#else
    auto row = [](const std::uint8_t* i, std::uint8_t* o, std::size_t n) { MirrorRowPlain(i, o, n, 0); };
#endif
    for (int y = 0; y < source.Height(); ++y)
        row(in + std::size_t(y) * rowBytes, out + std::size_t(y) * rowBytes, w);
    result->Apply();
    return result;
}
