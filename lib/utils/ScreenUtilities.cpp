/*
 * Reads and writes the four auto-rotation flags of the current engine's screen as one value, so a
 * caller can keep a copy, lock the screen and write the copy back.
 */
#include "lib/utils/ScreenUtilities.h"

#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"

namespace Tamrix::Lib::Utils {

namespace {

// Throws the same logic_error for a missing engine and a missing screen, so the callers can use
// the reference unchecked.
engine::Screen& CurrentScreen()
{
    auto* engine = engine::Engine::Current();
    if (!engine || !engine->Device().screen)
        throw std::logic_error("ScreenUtilities: there is no screen");
    return *engine->Device().screen;
}

}

void ScreenUtilities::AllowOnlyScreenOrientation(engine::ScreenOrientation orientation)
{
    using engine::ScreenOrientation;
    // The values are positional and must follow the field order of ScreenAutoRotationParams:
    // Portrait gives { false, false, true, false }.
    SetScreenRotation({
        orientation == ScreenOrientation::LandscapeLeft,
        orientation == ScreenOrientation::LandscapeRight,
        orientation == ScreenOrientation::Portrait,
        orientation == ScreenOrientation::PortraitUpsideDown,
    });
}

ScreenAutoRotationParams ScreenUtilities::GetScreenRotationParams()
{
    auto& s = CurrentScreen();
    return { s.AutorotateToLandscapeLeft(), s.AutorotateToLandscapeRight(), s.AutorotateToPortrait(),
        s.AutorotateToPortraitUpsideDown() };
}

void ScreenUtilities::SetScreenRotation(const ScreenAutoRotationParams& p)
{
    auto& s = CurrentScreen();
    s.SetAutorotateToLandscapeLeft(p.autorotateToLandscapeLeft);
    s.SetAutorotateToLandscapeRight(p.autorotateToLandscapeRight);
    s.SetAutorotateToPortrait(p.autorotateToPortrait);
    s.SetAutorotateToPortraitUpsideDown(p.autorotateToPortraitUpsideDown);
}

}
