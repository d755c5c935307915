/*
 * Snaps a requested sample count to the nearest supported one.
 */
#include "engine/device/Quality.h"

#include <cstdlib>
#include <initializer_list>

namespace engine {

Quality::~Quality() = default;

void Quality::SetAntiAliasing(int level)
{
    int best = 0;
    // Candidates rise and <= lets the later one win a tie: 3 gives 4, 6 gives 8.
    for (int candidate : { 0, 2, 4, 8 })
        if (std::abs(level - candidate) <= std::abs(level - best))
            best = candidate;
    antiAliasing_ = best;
}

}
