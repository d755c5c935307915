/*
 * Checks the factor a UiScaler derives from a screen size: a table runs the reference-resolution
 * mode with a fresh scaler for each row, then a scaler in constant mode must ignore the screen.
 */
#include <gtest/gtest.h>

#include "engine/ui/UiScaler.h"

using namespace engine;

namespace {

TEST(UiScaler, ScaleFactorBlendsWidthAndHeightLogarithmically)
{
    struct Case {
        Vec2 reference, screen;
        float match, expected;
    };
    // Match 0 follows the width ratio alone and 1 the height ratio alone. Between them the ratios
    // blend as powers: 3200/800 = 4 and 600/600 = 1 at 0.5 give 2, where a plain average would
    // give 2.5.
    const Case cases[] = {
        { { 800, 600 }, { 1600, 1200 }, 0, 2 },
        { { 800, 600 }, { 1600, 600 }, 0, 2 },
        { { 800, 600 }, { 1600, 600 }, 1, 1 },
        { { 800, 600 }, { 3200, 600 }, 0.5f, 2 }, // geometric mean of 4 and 1
        { { 1080, 1920 }, { 540, 960 }, 1, 0.5f },
        { { 0, 600 }, { 1600, 1200 }, 0, 1 }, // no usable reference
        { { 800, 600 }, { 0, 0 }, 0, 1 }, // no screen yet
    };
    for (const auto& c : cases) {
        UiScaler s;
        s.SetReferenceResolution(c.reference);
        s.SetMatchWidthOrHeight(c.match);
        EXPECT_NEAR(s.ScaleFactor(c.screen), c.expected, 1e-5)
            << c.reference.x << "x" << c.reference.y << " on " << c.screen.x << "x" << c.screen.y;
    }
    UiScaler constant;
    constant.SetMode(ScaleMode::ConstantPixelSize);
    constant.SetConstantScale(1.5f);
    EXPECT_EQ(constant.ScaleFactor({ 4000, 3000 }), 1.5f);
}

}
