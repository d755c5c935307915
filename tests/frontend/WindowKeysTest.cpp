/*
 * Checks how F5 turns the simulated tablet, from key event to screen. DeviceTurn maps an event to
 * a turn or to nothing, Turned works out the next orientation, and TurnDevice applies it to a
 * Screen, whose settings decide whether the picture follows. Most tests are tables of cases on
 * bare objects; one drives the main scene to see capturing hold the screen. Device orientation and
 * screen orientation are separate values throughout.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>

#include "engine/device/DeviceServices.h"
#include "frontend/WindowKeys.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;
using frontend::Turn;
using frontend::WindowKeys;

namespace {

// The event starts zeroed, so fields not set here hold no garbage. A non-zero repeat marks the
// key-down events SDL sends while a key is held.
SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event e {};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

TEST(WindowKeys, F5TurnsClockwiseAndShiftF5Back)
{
    struct Case {
        const char* what;
        SDL_Event event;
        std::optional<Turn> expected;
    };
    // Only the first key-down counts, so a held key gives one turn, and either Shift key reverses
    // it.
    const Case cases[] = {
        { "F5", Key(SDL_KEYDOWN, SDLK_F5), Turn::Clockwise },
        { "Shift+F5", Key(SDL_KEYDOWN, SDLK_F5, KMOD_LSHIFT), Turn::Anticlockwise },
        { "right Shift+F5", Key(SDL_KEYDOWN, SDLK_F5, KMOD_RSHIFT), Turn::Anticlockwise },
        { "release", Key(SDL_KEYUP, SDLK_F5), std::nullopt },
        { "held down", Key(SDL_KEYDOWN, SDLK_F5, KMOD_NONE, 1), std::nullopt },
        { "another key", Key(SDL_KEYDOWN, SDLK_F6), std::nullopt },
        { "Escape", Key(SDL_KEYDOWN, SDLK_ESCAPE), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowKeys::DeviceTurn(c.event), c.expected) << c.what;
}

TEST(WindowKeys, AQuarterTurnGoesRoundTheFourWays)
{
    using O = ScreenOrientation;
    struct Case {
        O from;
        O clockwise;
    };
    const Case cases[] = {
        { O::Portrait, O::LandscapeRight },
        { O::LandscapeRight, O::PortraitUpsideDown },
        { O::PortraitUpsideDown, O::LandscapeLeft },
        { O::LandscapeLeft, O::Portrait },
    };
    // The rows form a ring: four clockwise turns from Portrait pass LandscapeRight,
    // PortraitUpsideDown and LandscapeLeft and end at Portrait. Each row is also walked backwards,
    // so the anticlockwise turn must undo the clockwise one.
    for (const auto& c : cases) {
        EXPECT_EQ(WindowKeys::Turned(c.from, Turn::Clockwise), c.clockwise) << ScreenOrientationName(c.from);
        EXPECT_EQ(WindowKeys::Turned(c.clockwise, Turn::Anticlockwise), c.from) << ScreenOrientationName(c.from);
    }
}

TEST(WindowKeys, TheScreenFollowsTheTurnOnlyWhereItsSettingAndFlagsLetIt)
{
    using O = ScreenOrientation;
    struct Case {
        const char* what;
        O setting;
        bool portraitAllowed;
        O screenAfter;
        int widthAfter;
    };
    const Case cases[] = {
        { "auto-rotation", O::AutoRotation, true, O::Portrait, 800 },
        { "portrait not allowed", O::AutoRotation, false, O::LandscapeLeft, 1280 },
        { "a fixed setting", O::LandscapeLeft, true, O::LandscapeLeft, 1280 },
    };
    for (const auto& c : cases) {
        // A fresh screen for each case keeps turns from adding up. From LandscapeLeft one
        // clockwise turn is Portrait; if the screen follows, 1280x800 becomes 800x1280 and the
        // width reads 800.
        Screen screen(1280, 800, O::LandscapeLeft);
        screen.SetOrientation(c.setting);
        screen.SetAutorotateToPortrait(c.portraitAllowed);
        WindowKeys::TurnDevice(screen, Turn::Clockwise);
        EXPECT_EQ(screen.DeviceOrientation(), O::Portrait) << c.what << ": the device turns whatever the screen does";
        EXPECT_EQ(screen.CurrentOrientation(), c.screenAfter) << c.what;
        EXPECT_EQ(screen.Width(), c.widthAfter) << c.what;
    }
}

TEST(WindowKeys, TheCaptureScreenHoldsTheScreenWhileTheTabletTurns)
{
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d(h);
    d.Load(1280, 800, ScreenOrientation::LandscapeLeft);
    auto& screen = *h.Device().screen;
    // With a fixed setting the screen would stay put anyway, and the test would not show that
    // capturing locks it.
    screen.SetOrientation(ScreenOrientation::AutoRotation);
    d.TouchSlot(TypeView::GROSPLAN);
    ASSERT_TRUE(d.WaitForPreview());
    WindowKeys::TurnDevice(screen, Turn::Clockwise);
    // The scene gets a step after the turn, so an unchanged screen is not just one that had no
    // chance to update.
    h.Step();
    EXPECT_EQ(screen.DeviceOrientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::LandscapeLeft) << "locked while capturing";
    EXPECT_EQ(h.Engine().Ui().ScreenSize(), (Vec2 { 1280, 800 }));

    // Escape leaves the capture screen. No second turn is made: the screen has to take up the
    // device orientation it was kept from following.
    h.Key(engine::Key::Escape);
    ASSERT_TRUE(d.Home().ActiveInHierarchy());
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait) << "free again, the screen catches up";
    EXPECT_EQ(h.Engine().Ui().ScreenSize(), (Vec2 { 800, 1280 }));
}

TEST(WindowKeys, AtStartTheTabletIsHeldAsTheWindowIsShaped)
{
    using O = ScreenOrientation;
    struct Case {
        O held;
        int width, height;
        O expected;
    };
    // An orientation that already fits the window's shape is kept, even LandscapeRight or
    // PortraitUpsideDown. Otherwise a tall window gives Portrait and a wide one LandscapeLeft. A
    // square counts as wide: Portrait at 800x800 becomes LandscapeLeft.
    const Case cases[] = {
        { O::LandscapeLeft, 800, 1280, O::Portrait },
        { O::LandscapeRight, 1280, 800, O::LandscapeRight },
        { O::Portrait, 1280, 800, O::LandscapeLeft },
        { O::PortraitUpsideDown, 800, 1280, O::PortraitUpsideDown },
        { O::Portrait, 800, 800, O::LandscapeLeft },
    };
    for (const auto& c : cases) {
        // The screen's own size is square and unrelated to the cases, so the answer has to come
        // from the width and height passed in.
        Screen screen(100, 100, c.held);
        WindowKeys::HoldAsShaped(screen, c.width, c.height);
        EXPECT_EQ(screen.DeviceOrientation(), c.expected) << c.width << "x" << c.height;
    }
}

}
