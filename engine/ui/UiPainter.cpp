/*
 * Places each part of a LayoutRect on the screen as an upright box plus an angle, a mirror flag
 * and a vertical scale, then appends the matching draw command. MarkCaret and ClipLast alter the
 * last command in the list, so they must directly follow the drawing they belong to.
 */
#include "engine/ui/UiPainter.h"

#include <cmath>

#include "engine/ui/LayoutRect.h"

namespace engine {

UiPainter::Placed UiPainter::Place(const LayoutRect& r, Rect part)
{
    Affine2 m = r.LocalToWorld();
    Vec2 origin = m.Apply({ part.x, part.y });
    Vec2 right = m.Apply({ part.x + part.width, part.y }) - origin;
    Vec2 up = m.Apply({ part.x, part.y + part.height }) - origin;
    Vec2 centre = m.Apply({ part.x + part.width * 0.5f, part.y + part.height * 0.5f });
    float w = std::hypot(right.x, right.y);
    float h = std::hypot(up.x, up.y);
    // A reflection (one negative scale) is a left-right mirror of the box
    // followed by a turn; taken for a turn alone it would show upside down.
    bool mirrored = right.x * up.y - right.y * up.x < 0;
    // An upside-down box has right = (1, 0) and up = (0, -1): turning right round gives 180
    // degrees, and the mirror with that turn makes the vertical flip.
    if (mirrored)
        right = Vec2 {} - right;
    float rotation = 0;
    // A part without width has no right edge to measure, so the angle comes from its upward edge.
    if (w > 0)
        rotation = std::atan2(right.y, right.x) * 180.0f / 3.14159265358979323846f;
    else if (h > 0)
        rotation = std::atan2(-up.x, up.y) * 180.0f / 3.14159265358979323846f;
    // A part 30 units high that covers 45 pixels gives 1.5, and DrawText turns font size 16 into
    // 24.
    float scaleY = part.height != 0 ? h / std::fabs(part.height) : std::hypot(m.c, m.d);
    return { { centre.x - w * 0.5f, centre.y - h * 0.5f, w, h }, rotation, scaleY, mirrored };
}

void UiPainter::FillRect(const LayoutRect& r, Rect part, Color c)
{
    auto p = Place(r, part);
    out_.AddRect(p.box, dimmed_ ? DimFill(c) : c, p.rotation);
}

void UiPainter::DrawTexture(const LayoutRect& r, Rect part, std::shared_ptr<const Texture> t, Rect uv, Color tint)
{
    auto p = Place(r, part);
    out_.AddTexture(p.box, std::move(t), uv, Tint(tint), p.rotation);
    out_.commands.back().mirrorX = p.mirrored;
}

void UiPainter::DrawText(const LayoutRect& r, Rect part, std::string text, float fontSize, Color c, TextAlign align)
{
    auto p = Place(r, part);
    out_.AddText(p.box, std::move(text), fontSize * p.scaleY, dimmed_ ? DimText(c) : c, align);
    out_.commands.back().rotation = p.rotation;
    out_.commands.back().mirrorX = p.mirrored;
}

void UiPainter::MarkCaret()
{
    if (!out_.commands.empty() && out_.commands.back().kind == DrawCommand::Kind::Text)
        out_.commands.back().caret = true;
}

void UiPainter::ClipLast(const LayoutRect& r, Rect part)
{
    if (out_.commands.empty())
        return;
    auto p = Place(r, part);
    // The remainder folds whole turns away, so 360 degrees still counts as upright; a turned or
    // mirrored part is left without a clip.
    if (p.mirrored || std::fabs(std::remainder(p.rotation, 360.0f)) > 1e-3f)
        return;
    out_.commands.back().clip = p.box;
}

}
