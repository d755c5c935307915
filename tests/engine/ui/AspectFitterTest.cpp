/*
 * Feeds AspectFitter a mode, a width-to-height ratio, a parent size and a current size, and
 * compares the fitted size and the fillsParent flag from a table.
 */
#include <gtest/gtest.h>

#include "engine/ui/AspectFitter.h"

using namespace engine;

namespace {

struct FitCase {
    AspectMode mode;
    float ratio;
    Vec2 parent, size, expected;
    bool fills;
};

TEST(AspectFitter, FitsEachModeInsideTheParent)
{
    // With ratio 2, width 100 gives height 50 and height 60 gives width 120. In a 400 x 300
    // parent, fitting is bounded by the width, 400 x 200, while enveloping is bounded by the
    // height, 600 x 300. A parent without height must give 0 x 0.
    const FitCase cases[] = {
        { AspectMode::None, 2, { 400, 300 }, { 50, 60 }, { 50, 60 }, false },
        { AspectMode::WidthControlsHeight, 2, { 400, 300 }, { 100, 60 }, { 100, 50 }, false },
        { AspectMode::HeightControlsWidth, 2, { 400, 300 }, { 100, 60 }, { 120, 60 }, false },
        { AspectMode::FitInParent, 2, { 400, 300 }, {}, { 400, 200 }, true },
        { AspectMode::FitInParent, 1, { 400, 300 }, {}, { 300, 300 }, true },
        { AspectMode::EnvelopeParent, 2, { 400, 300 }, {}, { 600, 300 }, true },
        { AspectMode::EnvelopeParent, 1, { 400, 300 }, {}, { 400, 400 }, true },
        { AspectMode::FitInParent, 2, { 400, 0 }, {}, { 0, 0 }, true },
    };
    for (const auto& c : cases) {
        AspectFitter f;
        f.SetMode(c.mode);
        f.SetAspectRatio(c.ratio);
        auto fitted = f.Fit(c.parent, c.size);
        EXPECT_EQ(fitted.size, c.expected) << AspectModeName(c.mode) << " ratio " << c.ratio;
        EXPECT_EQ(fitted.fillsParent, c.fills) << AspectModeName(c.mode);
    }
}

}
