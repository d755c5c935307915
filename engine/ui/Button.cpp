/*
 * Paints the button's background when its alpha is above zero and passes clicks on to the
 * listeners.
 */
#include "engine/ui/Button.h"

#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void Button::Draw(UiPainter& p) const
{
    if (auto* r = Layout(); r && background_.a > 0)
        p.FillRect(*r, r->LocalRect(), background_);
}

void Button::OnClick(Vec2) { onClick.Invoke(this); }

}
