/*
 * Checks that the screen helpers change only the four auto-rotation flags and never the
 * orientation setting itself. Each case starts from a fresh harness with a 1280 by 800 screen,
 * applies one orientation and reads the flags back.
 */
#include <gtest/gtest.h>

#include "lib/utils/ScreenUtilities.h"
#include "tests/support/SceneHarness.h"

using namespace engine;
using Tamrix::Lib::Utils::ScreenAutoRotationParams;
using Tamrix::Lib::Utils::ScreenUtilities;

namespace {

struct AllowCase {
    ScreenOrientation orientation;
    // The flags are ordered landscape left, landscape right, portrait, upside-down portrait.
    ScreenAutoRotationParams flags;
};

class ScreenUtilitiesTest : public ::testing::TestWithParam<AllowCase> {
protected:
    qvtest::SceneHarness h;
};

TEST_P(ScreenUtilitiesTest, AllowsOnlyTheGivenOrientationAndLeavesTheSettingAlone)
{
    auto& screen = h.SetScreen(1280, 800, ScreenOrientation::LandscapeLeft);
    screen.SetOrientation(ScreenOrientation::LandscapeLeft);
    ScreenUtilities::AllowOnlyScreenOrientation(GetParam().orientation);
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), GetParam().flags);
    EXPECT_EQ(screen.OrientationSetting(), ScreenOrientation::LandscapeLeft);
}

// AutoRotation is not one of the four directions, so allowing only that clears every flag.
INSTANTIATE_TEST_SUITE_P(Orientations, ScreenUtilitiesTest,
    ::testing::Values(AllowCase { ScreenOrientation::LandscapeLeft, { true, false, false, false } },
        AllowCase { ScreenOrientation::LandscapeRight, { false, true, false, false } },
        AllowCase { ScreenOrientation::Portrait, { false, false, true, false } },
        AllowCase { ScreenOrientation::PortraitUpsideDown, { false, false, false, true } },
        AllowCase { ScreenOrientation::AutoRotation, { false, false, false, false } }));

TEST(ScreenUtilitiesRoundTrip, SetBackWhatWasReadChangesNothing)
{
    qvtest::SceneHarness h;
    auto& screen = h.SetScreen(1280, 800, ScreenOrientation::LandscapeLeft);
    screen.SetAutorotateToLandscapeRight(false);
    screen.SetAutorotateToPortraitUpsideDown(false);
    auto saved = ScreenUtilities::GetScreenRotationParams();
    EXPECT_EQ(saved, (ScreenAutoRotationParams { true, false, true, false }));
    // This clears the portrait flag, which was true in the saved set, so the restore below has
    // something to bring back. Without it the round trip would pass even if SetScreenRotation did
    // nothing.
    ScreenUtilities::AllowOnlyScreenOrientation(ScreenOrientation::LandscapeLeft);
    ScreenUtilities::SetScreenRotation(saved);
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), saved);
    EXPECT_TRUE(screen.AutorotateToPortrait());
}

}
