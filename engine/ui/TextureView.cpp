#include "engine/ui/TextureView.h"

#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void TextureView::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    if (texture_)
        p.DrawTexture(*r, box, texture_, uv_, tint_);
    else if (tint_.a > 0)
        p.FillRect(*r, box, tint_);
    DrawMaterialBounds(p, *r, box);
}

}
