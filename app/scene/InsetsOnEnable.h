#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class LayoutRect;
}

// Gives a rectangle that fills its parent these insets whenever this
// component's object becomes active: each of two alternative tool bars
// makes room for itself beside the area they share.
class InsetsOnEnable : public engine::Component {
public:
    QV_CLONEABLE(InsetsOnEnable)

    void SetTarget(engine::LayoutRect* target) { target_ = engine::Ref<engine::LayoutRect>(target); }
    void SetInsets(float left, float right, float bottom, float top);

protected:
    void OnEnable() override;

private:
    engine::Ref<engine::LayoutRect> target_;
    float left_ { 0 }, right_ { 0 }, bottom_ { 0 }, top_ { 0 };
};
