/*
 * Suspends once per frame until the count is used up.
 */
#include "lib/utils/WaitFor.h"

namespace Tamrix::Helper {

engine::Routine WaitFor::Frames(int frameCount)
{
    while (frameCount > 0) {
        --frameCount;
        co_await engine::NextFrame {};
    }
}

}
