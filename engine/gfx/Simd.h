#pragma once

// QV_PORTABLE_PIXELS builds the plain C++ forms only, as on other processors.
#if defined(__x86_64__) && !defined(QV_PORTABLE_PIXELS)
#define QV_X86_SIMD 1
#else
#define QV_X86_SIMD 0
#endif

#if QV_X86_SIMD
#include <immintrin.h>
#endif

#include <string>
#include <string_view>

namespace engine {

// Whether the AVX2 forms of the pixel loops may run. QV_PIXEL_BASELINE set
// in the environment keeps to the SSE2 and scalar forms, so that the tests
// check them on machines that have AVX2.
bool UseAvx2();

// The form each pixel loop took on its last run, by the loop's name
// ("UpdateBrightness"), such as "SaturatingAdd AVX2" or "Table". A vector
// form that fails its self-check falls back to a plain one, whose pixels are
// just as right, so only this shows the tests that speed was lost.
void NotePixelForm(std::string_view loop, std::string_view form);
std::string LastPixelForm(std::string_view loop);

}
