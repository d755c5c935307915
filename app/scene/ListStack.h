#pragma once

#include "engine/core/Component.h"

// Lays its object's active children out from the top, one row each, full
// width: the station items arrive one by one and stack in arrival order.
class ListStack : public engine::Component {
public:
    QV_CLONEABLE(ListStack)
    float rowHeight { 64 };
    float gap { 8 };

protected:
    void OnUpdate() override;
};
