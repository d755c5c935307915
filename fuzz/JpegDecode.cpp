// JPEG decoding of untrusted bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/gfx/Jpeg.h"

// Passes when decoding throws JpegError or yields an image with positive sides; a null or empty
// image traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        auto t = engine::DecodeJpeg(std::span(data, size));
        if (!t || t->Width() <= 0 || t->Height() <= 0)
            __builtin_trap();
    } catch (const engine::JpegError&) {
    }
    return 0;
}
