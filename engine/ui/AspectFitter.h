#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
const char* AspectModeName(AspectMode);

// Keeps the LayoutRect on its object at an aspect ratio (width / height).
// The rectangle applies it whenever it is read, so a new ratio shows in the
// world corners at once.
class AspectFitter : public Component {
public:
    QV_CLONEABLE(AspectFitter)

    AspectMode Mode() const { return mode_; }
    void SetMode(AspectMode m) { mode_ = m; }
    float AspectRatio() const { return aspectRatio_; }
    // Ratios that are not positive and finite are refused (the fitter keeps
    // the previous one) so a zero-sized source cannot collapse the layout.
    void SetAspectRatio(float ratio);

    struct Fitted {
        Vec2 size;
        // Fit and envelope modes fill the parent: anchors 0..1, centred by the pivot.
        bool fillsParent { false };
    };
    Fitted Fit(Vec2 parentSize, Vec2 size) const;

private:
    AspectMode mode_ { AspectMode::FitInParent };
    float aspectRatio_ { 1 };
};

}
