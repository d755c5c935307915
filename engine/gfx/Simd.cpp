#include "engine/gfx/Simd.h"

#include <cstdlib>

namespace engine {

bool UseAvx2()
{
#if QV_X86_SIMD
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !std::getenv("QV_PIXEL_BASELINE");
#else
    return false;
#endif
}

}
