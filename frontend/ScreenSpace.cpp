#include "frontend/ScreenSpace.h"

namespace frontend {

ScreenSpace::ScreenSpace(engine::Vec2 pixels, engine::Vec2 points)
    : pixels_(pixels)
    , points_(points)
{
    scale_.x = points.x > 0 ? pixels.x / points.x : 1.0f;
    scale_.y = points.y > 0 ? pixels.y / points.y : 1.0f;
}

engine::Vec2 ScreenSpace::FromWindowPoint(int x, int y) const
{
    // The centre, so that a click on the top row lands inside a control
    // spanning [0, height) rather than on its open upper edge.
    return FromSdl({ (float(x) + 0.5f) * scale_.x, (float(y) + 0.5f) * scale_.y });
}

engine::Vec2 ScreenSpace::FromNormalised(float x, float y) const
{
    return FromSdl({ x * pixels_.x, y * pixels_.y });
}

}
