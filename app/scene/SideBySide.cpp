/*
 * Compares the object's width and height on each pass and re-anchors both halves only when the
 * orientation flips; a square counts as side by side.
 */
#include "app/scene/SideBySide.h"

#include "engine/ui/LayoutRect.h"

using namespace engine;

namespace {

void Set(LayoutRect& r, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size)
{
    r.SetAnchors(anchorMin, anchorMax);
    r.SetPivot(pivot);
    r.SetAnchoredPosition({ 0, 0 });
    r.SetSizeDelta(size);
}

}

void SideBySide::Arrange()
{
    auto* own = GetComponent<LayoutRect>();
    auto* a = first.Get();
    auto* b = second.Get();
    if (!own || !a || !b)
        return;
    Vec2 size = own->Size();
    int stacked = size.y > size.x ? 1 : 0;
    if (stacked == stacked_)
        return;
    stacked_ = stacked;
    if (stacked) {
        Set(*a, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, firstHeight });
        Set(*b, { 0, 0 }, { 1, 1 }, { 0.5f, 0 }, { 0, -firstHeight - gap });
    } else {
        // Each half gives up half the gap at the middle: 1280 wide with a gap of 24 leaves 628
        // each.
        Set(*a, { 0, 0 }, { 0.5f, 1 }, { 0, 0.5f }, { -gap / 2, 0 });
        Set(*b, { 0.5f, 0 }, { 1, 1 }, { 1, 0.5f }, { -gap / 2, 0 });
    }
}
