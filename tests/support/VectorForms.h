#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/gfx/Simd.h"

namespace qvtest {

// Whether the processor has AVX2, from /proc/cpuinfo: a second opinion, so
// that a wrong answer of the engine's own check cannot make a test expect
// the slower forms.
inline bool CpuHasAvx2()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            if (w == "avx2")
                return true;
        return false;
    }
    return false;
}

// The form a pixel loop must take here: the AVX2 one where the processor
// has it and the baseline forms are not asked for, else the SSE2 one on
// x86-64, else the plain one.
inline std::string ExpectedForm(const char* avx2, const char* sse2, const char* scalar)
{
#if QV_X86_SIMD
    (void)scalar;
    if (CpuHasAvx2() && !std::getenv("QV_PIXEL_BASELINE"))
        return avx2;
    return sse2;
#else
    (void)avx2;
    (void)sse2;
    return scalar;
#endif
}

}
