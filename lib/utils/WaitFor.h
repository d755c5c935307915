#pragma once

#include "engine/core/Routine.h"

namespace Tamrix::Helper {

class WaitFor {
public:
    // Ends after frameCount frames; at once for 0 or less.
    static engine::Routine Frames(int frameCount);
};

}
