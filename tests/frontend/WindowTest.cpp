/*
 * Checks, from a table of sizes, that FitInside shrinks an oversized window and leaves a fitting
 * one alone.
 */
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

}
