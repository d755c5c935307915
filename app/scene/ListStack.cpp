/*
 * Restacks the active children at each update, so a hidden row leaves no hole.
 */
#include "app/scene/ListStack.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRect.h"

using namespace engine;

void ListStack::OnUpdate()
{
    float y = 0;
    for (auto& child : GetSceneObject().Children()) {
        if (!child->ActiveSelf() || child->IsDestroyed())
            continue;
        auto* r = child->GetComponent<LayoutRect>();
        if (!r)
            continue;
        r->SetAnchors({ 0, 1 }, { 1, 1 });
        r->SetPivot({ 0.5f, 1 });
        r->SetSizeDelta({ 0, rowHeight });
        // With the default sizes the second row sits at -(64 + 8) = -72.
        r->SetAnchoredPosition({ 0, -y });
        y += rowHeight + gap;
    }
}
