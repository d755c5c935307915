#pragma once

#include "engine/core/Math.h"

namespace frontend {

// A rectangle in SDL's render coordinates: origin top-left, y down.
struct SdlRect {
    float x { 0 };
    float y { 0 };
    float w { 0 };
    float h { 0 };

    constexpr bool operator==(const SdlRect&) const = default;
};

// Converts between the engine's screen space (pixels, origin bottom-left,
// y up) and SDL's (origin top-left, y down). With a high-DPI window the
// renderer has more pixels than the window has points; input arrives in
// points and is scaled to pixels.
class ScreenSpace {
public:
    ScreenSpace() = default;
    // pixels: the render target's size; points: the window's size (the same
    // without high-DPI scaling).
    ScreenSpace(engine::Vec2 pixels, engine::Vec2 points);
    explicit ScreenSpace(engine::Vec2 pixels)
        : ScreenSpace(pixels, pixels)
    {
    }

    engine::Vec2 PixelSize() const { return pixels_; }
    engine::Vec2 PointSize() const { return points_; }

    SdlRect ToSdl(engine::Rect r) const { return { r.x, pixels_.y - (r.y + r.height), r.width, r.height }; }
    // The flip is its own inverse for continuous positions.
    engine::Vec2 ToSdl(engine::Vec2 p) const { return { p.x, pixels_.y - p.y }; }
    engine::Vec2 FromSdl(engine::Vec2 p) const { return ToSdl(p); }

    // A mouse position in window points, integral, top-left origin: the
    // centre of that point in screen pixels.
    engine::Vec2 FromWindowPoint(int x, int y) const;
    // A touch position normalised to 0..1 over the window, top-left origin.
    engine::Vec2 FromNormalised(float x, float y) const;

private:
    engine::Vec2 pixels_ {};
    engine::Vec2 points_ {};
    engine::Vec2 scale_ { 1, 1 };
};

}
