/*
 * Answers for the controls whether they are locked and whether a screen point hits them, and
 * shades what lies outside a material's bounds. An element without a LayoutRect is never hit by
 * the test here.
 */
#include "engine/ui/UiElement.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/gfx/Material.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

bool UiElement::InteractableInHierarchy() const
{
    for (auto* o = &GetSceneObject(); o; o = o->Parent())
        for (auto* e : o->GetComponents<UiElement>())
            if (!e->interactable_)
                return false;
    return true;
}

LayoutRect* UiElement::Layout() const { return GetComponent<LayoutRect>(); }

bool UiElement::HitTest(Vec2 screen) const
{
    auto* r = Layout();
    return r && r->ContainsScreenPoint(screen);
}

void UiElement::DrawMaterialBounds(UiPainter& p, const LayoutRect& r, Rect box) const
{
    const Material* m = material_.get();
    if (!m || !m->HasFloat("_MinX") || !m->HasFloat("_MaxX") || !m->HasFloat("_MinY") || !m->HasFloat("_MaxY"))
        return;
    auto frac = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    // For a box at x 0 with width 200, bounds of 0.25 and 0.75 give x0 = 50 and x1 = 150, so each
    // side band is 50 wide.
    float x0 = box.x + box.width * frac(m->GetFloat("_MinX"));
    float x1 = box.x + box.width * frac(m->GetFloat("_MaxX"));
    float y0 = box.y + box.height * frac(m->GetFloat("_MinY"));
    float y1 = box.y + box.height * frac(m->GetFloat("_MaxY"));
    // Crossed bounds such as 0.8 and 0.2 give x0 = 160 and x1 = 40; raising x1 to 160 makes the
    // side bands meet instead of overlap, which a translucent colour would show.
    x1 = std::max(x0, x1);
    y1 = std::max(y0, y1);
    Color c = m->MainColor();
    float top = box.y + box.height, right = box.x + box.width;
    // Left and right bands at full height, bottom and top bands between them.
    if (x0 > box.x)
        p.FillRect(r, { box.x, box.y, x0 - box.x, box.height }, c);
    if (right > x1)
        p.FillRect(r, { x1, box.y, right - x1, box.height }, c);
    if (y0 > box.y)
        p.FillRect(r, { x0, box.y, x1 - x0, y0 - box.y }, c);
    if (top > y1)
        p.FillRect(r, { x0, y1, x1 - x0, top - y1 }, c);
}

}
