#include "engine/ui/ImageView.h"

#include <algorithm>

#include "engine/gfx/Picture.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

namespace {

// Where the picture goes inside box when its aspect is kept.
Rect Letterbox(Rect box, float w, float h)
{
    if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0)
        return box;
    float scale = std::min(box.width / w, box.height / h);
    float fw = w * scale, fh = h * scale;
    return { box.x + (box.width - fw) * 0.5f, box.y + (box.height - fh) * 0.5f, fw, fh };
}

// Draws the picture's rectangle of its texture; false when there is nothing to draw.
bool DrawPicture(UiPainter& p, const LayoutRect& r, Rect box, const Picture& pic, Color tint, bool keepAspect)
{
    const auto& texture = pic.GetTexture();
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0)
        return false;
    Rect px = pic.GetRect();
    p.DrawTexture(r, keepAspect ? Letterbox(box, px.width, px.height) : box, texture, pic.UV(), tint);
    return true;
}

}

void ImageView::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    if (picture_)
        DrawPicture(p, *r, box, *picture_, tint_, preserveAspect_);
    else if (tint_.a > 0)
        p.FillRect(*r, box, tint_);
    DrawMaterialBounds(p, *r, box);
}

}
