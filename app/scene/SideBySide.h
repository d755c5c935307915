#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class LayoutRect;
}

// Two halves of a screen side by side while it is wider than tall, one
// above the other (the first of a fixed height) while it is taller, so a
// portrait tablet gives each the full width.
class SideBySide : public engine::Component {
public:
    QV_CLONEABLE(SideBySide)

    engine::Ref<engine::LayoutRect> first;
    engine::Ref<engine::LayoutRect> second;
    float gap { 24 };
    float firstHeight { 0 }; // when stacked

protected:
    void OnEnable() override { Arrange(); }
    void OnUpdate() override { Arrange(); }

private:
    void Arrange();
    int stacked_ { -1 };
};
