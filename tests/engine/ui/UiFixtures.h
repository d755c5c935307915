/*
 * Builds scene objects for UI tests at a fixed screen box: PlacedControl lays an object out
 * through PlacedObject, then adds the component under test to it.
 */
#pragma once

#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "tests/support/SceneHarness.h"

namespace qvtest {

// A UI object whose rectangle is the given screen box (bottom-left anchored).
inline engine::SceneObject& PlacedObject(SceneHarness& h, engine::Rect box, engine::SceneObject* parent = nullptr,
    const char* name = "ui")
{
    auto& o = h.Create(name, parent);
    auto& r = o.AddComponent<engine::LayoutRect>();
    r.SetAnchors({ 0, 0 }, { 0, 0 });
    // With anchors and pivot at zero, the size delta is the whole size and the anchored position
    // is the bottom-left corner.
    r.SetPivot({ 0, 0 });
    r.SetSizeDelta({ box.width, box.height });
    r.SetAnchoredPosition({ box.x, box.y });
    return o;
}

template<class T, class... Args>
T& PlacedControl(SceneHarness& h, engine::Rect box, engine::SceneObject* parent = nullptr, Args&&... args)
{
    return PlacedObject(h, box, parent).AddComponent<T>(std::forward<Args>(args)...);
}

}
