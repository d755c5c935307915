/*
 * Works out one scale for both axes, either fixed or from the ratio of the screen to the reference
 * resolution.
 */
#include "engine/ui/UiScaler.h"

#include <algorithm>
#include <cmath>

namespace engine {

const char* ScaleModeName(ScaleMode m)
{
    switch (m) {
    case ScaleMode::ConstantPixelSize: return "ConstantPixelSize";
    case ScaleMode::ScaleWithScreenSize: return "ScaleWithScreenSize";
    }
    return "?";
}

float UiScaler::ScaleFactor(Vec2 screen) const
{
    float s = 1;
    if (mode_ == ScaleMode::ConstantPixelSize) {
        s = constantScale_;
    } else if (referenceResolution_.x > 0 && referenceResolution_.y > 0 && screen.x > 0 && screen.y > 0) {
        float m = std::clamp(match_, 0.0f, 1.0f);
        float lw = std::log2(screen.x / referenceResolution_.x);
        float lh = std::log2(screen.y / referenceResolution_.y);
        // With reference 800x600, screen 1600x600 and match 0.5, lw is 1 and lh is 0, giving
        // 2^0.5, about 1.41.
        s = std::exp2(lw + (lh - lw) * m);
    }
    // NaN fails the comparison and so becomes 1 too.
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

}
