#include "engine/ui/TextureView.h"

#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void TextureView::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    if (texture_)
        p.DrawTexture(*r, r->LocalRect(), texture_, uv_, tint_);
    else if (tint_.a > 0)
        p.FillRect(*r, r->LocalRect(), tint_);
}

}
