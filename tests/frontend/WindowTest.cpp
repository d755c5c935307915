#include <gtest/gtest.h>

#include <utility>

#include "frontend/Window.h"

namespace {

TEST(Window, ASizeLargerThanTheDisplayIsFittedInsideKeepingItsShape)
{
    struct Case {
        int w, h, uw, uh;
        std::pair<int, int> fitted;
    };
    // The tighter side sets the scale: 1280x800 in 1024x700 shrinks by 1024/1280 = 0.8, giving
    // height 640.
    const Case cases[] = {
        { 1280, 800, 1920, 1040, { 1280, 800 } }, // fits: unchanged
        { 1280, 800, 1280, 800, { 1280, 800 } },
        { 800, 1280, 1920, 1040, { 650, 1040 } }, // portrait on a landscape screen
        { 1280, 800, 1024, 700, { 1024, 640 } },
        { 3000, 10, 100, 100, { 100, 1 } }, // never below one pixel
    };
    for (const auto& c : cases)
        EXPECT_EQ(frontend::Window::FitInside(c.w, c.h, c.uw, c.uh), c.fitted) << c.w << "x" << c.h;
}

// The simulated tablet keeps its own screen size; a window the desktop
// made smaller shows it whole at a zoom, while a window resized to another
// shape, or larger, becomes the screen.
TEST(Window, ATabletScreenTheWindowCannotHoldIsShownAtAZoom)
{
    using P = frontend::Window::Presentation;
    struct Case {
        engine::Vec2 tablet, output;
        P shown;
    };
    const Case cases[] = {
        { { 1280, 800 }, { 1280, 800 }, { { 1280, 800 }, 1 } },
        { { 800, 1280 }, { 500, 800 }, { { 800, 1280 }, 0.625f } }, // turned upright on a display 800 tall
        { { 800, 1280 }, { 499, 800 }, { { 800, 1280 }, 0.62375f } }, // fitted to whole points
        { { 800, 1280 }, { 800, 1280 }, { { 800, 1280 }, 1 } },
        { { 800, 1280 }, { 799, 1280 }, { { 799, 1280 }, 1 } }, // within a pixel: the window itself
        { { 1280, 800 }, { 1600, 1000 }, { { 1600, 1000 }, 1 } }, // made larger
        { { 1280, 800 }, { 900, 800 }, { { 900, 800 }, 1 } },    // another shape
        { { 800, 1280 }, { 1280, 800 }, { { 1280, 800 }, 1 } },  // not turned (yet)
        { { 0, 0 }, { 640, 400 }, { { 640, 400 }, 1 } },
    };
    for (const auto& c : cases) {
        auto p = frontend::Window::Present(c.tablet, c.output);
        EXPECT_EQ(p.screen, c.shown.screen) << c.output.x << "x" << c.output.y;
        EXPECT_NEAR(p.zoom, c.shown.zoom, 1e-4f) << c.output.x << "x" << c.output.y;
    }
}

}
