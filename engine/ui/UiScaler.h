#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
const char* ScaleModeName(ScaleMode);

// On a root with a LayoutRect: the root covers the screen, and its content is
// laid out in units of the reference resolution scaled to the screen.
class UiScaler : public Component {
public:
    QV_CLONEABLE(UiScaler)

    ScaleMode Mode() const { return mode_; }
    void SetMode(ScaleMode m) { mode_ = m; }
    Vec2 ReferenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(Vec2 r) { referenceResolution_ = r; }
    // 0 matches the width, 1 the height; between, a logarithmic blend.
    float MatchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float m) { match_ = m; }
    float ConstantScale() const { return constantScale_; }
    void SetConstantScale(float s) { constantScale_ = s; }

    // Screen pixels per layout unit; 1 when the inputs cannot give one.
    float ScaleFactor(Vec2 screenSize) const;

private:
    ScaleMode mode_ { ScaleMode::ScaleWithScreenSize };
    Vec2 referenceResolution_ { 800, 600 };
    float match_ { 0 };
    float constantScale_ { 1 };
};

}
