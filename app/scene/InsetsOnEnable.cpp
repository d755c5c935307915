/*
 * Turns four stored edge insets into the size and position of a target rectangle stretched over
 * its parent.
 */
#include "app/scene/InsetsOnEnable.h"

#include "engine/ui/LayoutRect.h"

using namespace engine;

void InsetsOnEnable::SetInsets(float left, float right, float bottom, float top)
{
    left_ = left;
    right_ = right;
    bottom_ = bottom;
    top_ = top;
}

void InsetsOnEnable::OnEnable()
{
    auto* r = target_.Get();
    if (!r)
        return;
    r->SetAnchors({ 0, 0 }, { 1, 1 });
    r->SetPivot({ 0.5f, 0.5f });
    r->SetSizeDelta({ -(left_ + right_), -(bottom_ + top_) });
    // With left 10 and right 30, the centre moves by -10.
    r->SetAnchoredPosition({ (left_ - right_) / 2, (bottom_ - top_) / 2 });
}
