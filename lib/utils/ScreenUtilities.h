#pragma once

#include "engine/device/Screen.h"
#include "lib/utils/ScreenAutoRotationParams.h"

namespace Tamrix::Lib::Utils {

// Reads, restricts and restores the current engine's screen auto-rotation
// flags. All static; flags are always written landscape left, landscape
// right, portrait, portrait upside down, in that order.
class ScreenUtilities {
public:
    ScreenUtilities() = delete;

    // Only this orientation's flag stays set; AutoRotation clears all four.
    // The orientation setting itself is left alone.
    static void AllowOnlyScreenOrientation(engine::ScreenOrientation orientation);
    static ScreenAutoRotationParams GetScreenRotationParams();
    static void SetScreenRotation(const ScreenAutoRotationParams& autoRotationParams);
};

}
