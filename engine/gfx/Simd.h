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

namespace engine {

// Whether the AVX2 forms of the pixel loops may run. QV_PIXEL_BASELINE set
// in the environment keeps to the SSE2 and scalar forms, so that the tests
// check them on machines that have AVX2.
bool UseAvx2();

}
