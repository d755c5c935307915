/*
 * Checks how the reported orientation and size follow from three inputs: the orientation setting,
 * the way the device is held, and the autorotate flags. A fixed setting decides alone; under
 * AutoRotation the device decides where its flag allows. The order of calls in each test matters,
 * because the screen remembers a device turn that it could not follow at the time.
 */
#include <gtest/gtest.h>

#include "engine/device/Screen.h"
#include "tests/support/SceneHarness.h"

using namespace engine;
using O = ScreenOrientation;

namespace {

TEST(Screen, AFixedOrientationTurnsTheScreenAndSwapsTheSizeAcrossPortraitAndLandscape)
{
    Screen s(1080, 2340, O::Portrait);
    EXPECT_EQ(s.OrientationSetting(), O::AutoRotation);
    // Going from portrait to landscape swaps 1080 by 2340 into 2340 by 1080. Going from one
    // landscape to the other keeps the size.
    s.SetOrientation(O::LandscapeLeft);
    EXPECT_EQ(s.CurrentOrientation(), O::LandscapeLeft);
    EXPECT_EQ(s.Width(), 2340);
    EXPECT_EQ(s.Height(), 1080);
    s.SetOrientation(O::LandscapeRight);
    EXPECT_EQ(s.Width(), 2340);
    s.SetOrientation(O::PortraitUpsideDown);
    EXPECT_EQ(s.Width(), 1080);
    EXPECT_EQ(s.Height(), 2340);
    // A fixed setting ignores the device.
    s.SetDeviceOrientation(O::LandscapeLeft);
    EXPECT_EQ(s.CurrentOrientation(), O::PortraitUpsideDown);
}

TEST(Screen, AutoRotationFollowsTheDeviceWhereTheFlagsAllow)
{
    Screen s(720, 1280, O::Portrait);
    s.SetOrientation(O::Portrait);
    // This turn has no effect yet but is remembered, so switching to AutoRotation below applies it
    // without another device event.
    s.SetDeviceOrientation(O::LandscapeRight);
    EXPECT_EQ(s.CurrentOrientation(), O::Portrait);
    s.SetOrientation(O::AutoRotation);
    EXPECT_EQ(s.CurrentOrientation(), O::LandscapeRight);
    EXPECT_EQ(s.Width(), 1280);

    // Locked to landscape right: turning the device changes nothing.
    s.SetAutorotateToLandscapeLeft(false);
    s.SetAutorotateToPortrait(false);
    s.SetAutorotateToPortraitUpsideDown(false);
    // The flag for Portrait is off, so the screen stays put, yet the new device orientation is
    // kept for when the flag returns.
    s.SetDeviceOrientation(O::Portrait);
    EXPECT_EQ(s.CurrentOrientation(), O::LandscapeRight);
    EXPECT_FALSE(s.AutorotateAllowed(O::Portrait));

    // Unlocked again: the screen catches up with the device.
    s.SetAutorotateToPortrait(true);
    EXPECT_EQ(s.CurrentOrientation(), O::Portrait);
    EXPECT_EQ(s.Width(), 720);
    EXPECT_TRUE(s.AutorotateToPortrait());
    EXPECT_FALSE(s.AutorotateToLandscapeLeft());
    EXPECT_TRUE(s.AutorotateToLandscapeRight());
    EXPECT_FALSE(s.AutorotateToPortraitUpsideDown());
}

TEST(Screen, OrientationNames)
{
    EXPECT_STREQ(ScreenOrientationName(O::Portrait), "Portrait");
    EXPECT_STREQ(ScreenOrientationName(O::PortraitUpsideDown), "PortraitUpsideDown");
    EXPECT_STREQ(ScreenOrientationName(O::LandscapeLeft), "LandscapeLeft");
    EXPECT_STREQ(ScreenOrientationName(O::LandscapeRight), "LandscapeRight");
    EXPECT_STREQ(ScreenOrientationName(O::AutoRotation), "AutoRotation");
}

TEST(Screen, TheHarnessSetsTheScreenInOneLine)
{
    qvtest::SceneHarness h;
    EXPECT_EQ(h.Device().screen->Width(), 1280);
    EXPECT_EQ(h.Device().screen->CurrentOrientation(), O::LandscapeLeft);
    // No orientation is passed, yet a size taller than it is wide comes out as Portrait.
    h.SetScreen(1080, 2340);
    EXPECT_EQ(h.Device().screen->Height(), 2340);
    EXPECT_EQ(h.Device().screen->CurrentOrientation(), O::Portrait);
}

}
