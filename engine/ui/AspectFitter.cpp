/*
 * Works out the size an element takes at the stored width-to-height ratio, and whether that size
 * is tied to the parent instead of the element's own anchors. Fit divides by the ratio, so the
 * setter turns away any value that is not positive and finite.
 */
#include "engine/ui/AspectFitter.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {

const char* AspectModeName(AspectMode m)
{
    switch (m) {
    case AspectMode::None: return "None";
    case AspectMode::WidthControlsHeight: return "WidthControlsHeight";
    case AspectMode::HeightControlsWidth: return "HeightControlsWidth";
    case AspectMode::FitInParent: return "FitInParent";
    case AspectMode::EnvelopeParent: return "EnvelopeParent";
    }
    return "?";
}

void AspectFitter::SetAspectRatio(float ratio)
{
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        Log::Warning("Aspect ratio " + std::to_string(ratio) + " ignored", this);
        return;
    }
    aspectRatio_ = ratio;
}

AspectFitter::Fitted AspectFitter::Fit(Vec2 parentSize, Vec2 size) const
{
    float r = aspectRatio_;
    switch (mode_) {
    case AspectMode::None:
        return { size, false };
    case AspectMode::WidthControlsHeight:
        return { { size.x, size.x / r }, false };
    case AspectMode::HeightControlsWidth:
        return { { size.y * r, size.y }, false };
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        // A parent without height has no ratio to compare, so the result is empty but still counts
        // as filling the parent.
        if (parentSize.y <= 0)
            return { { 0, 0 }, true };
        bool parentWider = parentSize.x / parentSize.y > r;
        // Parent 200 x 100 at ratio 1 is wider: fitting takes the height, 100 x 100, and
        // enveloping takes the width, 200 x 200.
        bool byHeight = mode_ == AspectMode::FitInParent ? parentWider : !parentWider;
        if (byHeight)
            return { { parentSize.y * r, parentSize.y }, true };
        return { { parentSize.x, parentSize.x / r }, true };
    }
    }
    return { size, false };
}

}
