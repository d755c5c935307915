/*
 * Checks the conversions between the engine's screen, where y grows upwards from the bottom-left,
 * and SDL's, where y grows downwards from the top-left. Rects, points, window positions and
 * normalised touches each have their own rule for the flip. The last two also cover windows whose
 * size in points is smaller than their size in pixels.
 */
#include <gtest/gtest.h>

#include "frontend/ScreenSpace.h"

using engine::Rect;
using engine::Vec2;
using frontend::ScreenSpace;
using frontend::SdlRect;

namespace {

struct RectCase {
    const char* name;
    Rect screen;
    SdlRect sdl;
};

// On a 200x100 target.
const RectCase rectCases[] = {
    { "bottom-left corner goes to the bottom of SDL's rows", { 0, 0, 10, 20 }, { 0, 80, 10, 20 } },
    { "top-left corner goes to SDL's origin", { 0, 80, 10, 20 }, { 0, 0, 10, 20 } },
    { "whole screen stays whole", { 0, 0, 200, 100 }, { 0, 0, 200, 100 } },
    { "fractional rect keeps its size", { 5.5f, 10.25f, 3, 4.5f }, { 5.5f, 85.25f, 3, 4.5f } },
    { "rect partly above the screen", { 0, 90, 10, 20 }, { 0, -10, 10, 20 } },
};

}

TEST(ScreenSpace, RectsFlipToSdlTopLeft)
{
    ScreenSpace screen({ 200, 100 });
    for (const auto& c : rectCases)
        EXPECT_EQ(screen.ToSdl(c.screen), c.sdl) << c.name;
}

TEST(ScreenSpace, PointsFlipBothWays)
{
    ScreenSpace screen({ 200, 100 });
    // A point has no height to subtract, so the bottom edge becomes 100 and not 99.
    EXPECT_EQ(screen.ToSdl(Vec2 { 0, 0 }), (Vec2 { 0, 100 }));
    EXPECT_EQ(screen.ToSdl(Vec2 { 30, 100 }), (Vec2 { 30, 0 }));
    EXPECT_EQ(screen.FromSdl(screen.ToSdl(Vec2 { 12.5f, 40 })), (Vec2 { 12.5f, 40 }));
}

namespace {

// pixels is the size of the drawn target and points that of the window; x and y are a window
// position in points.
struct PointCase {
    const char* name;
    Vec2 pixels;
    Vec2 points;
    int x;
    int y;
    Vec2 expected;
};

// Half a point is added before scaling, to aim at the middle of the point. In the last row x is
// (199 + 0.5) * 2 = 399 and y is 200 - (99 + 0.5) * 2 = 1.
const PointCase pointCases[] = {
    { "top-left point is inside the top row", { 200, 100 }, { 200, 100 }, 0, 0, { 0.5f, 99.5f } },
    { "bottom-right point is inside the bottom row", { 200, 100 }, { 200, 100 }, 199, 99, { 199.5f, 0.5f } },
    { "high-DPI scales points to pixels", { 400, 200 }, { 200, 100 }, 0, 0, { 1, 199 } },
    { "high-DPI bottom-right", { 400, 200 }, { 200, 100 }, 199, 99, { 399, 1 } },
};

}

TEST(ScreenSpace, WindowPointsMapToPixelCentresBottomUp)
{
    for (const auto& c : pointCases) {
        ScreenSpace screen(c.pixels, c.points);
        EXPECT_EQ(screen.FromWindowPoint(c.x, c.y), c.expected) << c.name;
        // The mapped point lies in the screen, so a full-screen control takes it.
        EXPECT_TRUE((Rect { 0, 0, c.pixels.x, c.pixels.y }).Contains(screen.FromWindowPoint(c.x, c.y))) << c.name;
    }
}

TEST(ScreenSpace, NormalisedTouchPositionsScaleToPixels)
{
    ScreenSpace screen({ 400, 200 }, { 200, 100 });
    EXPECT_EQ(screen.FromNormalised(0, 1), (Vec2 { 0, 0 }));
    // Touch fractions count down from the top, so y is 200 * (1 - 0.25) = 150. No half is added
    // here: 0 and 1 reach the very edges.
    EXPECT_EQ(screen.FromNormalised(0.25f, 0.25f), (Vec2 { 100, 150 }));
    EXPECT_EQ(screen.FromNormalised(1, 0), (Vec2 { 400, 200 }));
}
