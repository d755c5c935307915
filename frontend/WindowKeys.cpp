/*
 * Turns key presses into quarter turns of the simulated device and writes them to its screen. The
 * window's event loop asks DeviceTurn about an event and hands a result to TurnDevice, which
 * stores the orientation that Turned finds next to the held one.
 */
#include "frontend/WindowKeys.h"

#include <SDL.h>

namespace frontend {

using engine::ScreenOrientation;

const char* TurnName(Turn t) { return t == Turn::Clockwise ? "Clockwise" : "Anticlockwise"; }

std::optional<Turn> WindowKeys::DeviceTurn(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN || event.key.repeat || event.key.keysym.sym != SDLK_F5)
        return std::nullopt;
    return (event.key.keysym.mod & KMOD_SHIFT) ? Turn::Anticlockwise : Turn::Clockwise;
}

ScreenOrientation WindowKeys::Turned(ScreenOrientation held, Turn turn)
{
    // Landscape left is the device turned anticlockwise from upright.
    constexpr ScreenOrientation clockwise[] { ScreenOrientation::Portrait, ScreenOrientation::LandscapeRight,
        ScreenOrientation::PortraitUpsideDown, ScreenOrientation::LandscapeLeft };
    // An orientation missing from the table would count as Portrait.
    int at = 0;
    for (int i = 0; i < 4; ++i)
        if (clockwise[i] == held)
            at = i;
    // Adding 3 modulo 4 steps back one without a negative index: Portrait (0) anticlockwise gives
    // 3, LandscapeLeft; LandscapeLeft clockwise gives 4 % 4 = 0, Portrait.
    return clockwise[(at + (turn == Turn::Clockwise ? 1 : 3)) % 4];
}

void WindowKeys::TurnDevice(engine::Screen& screen, Turn turn)
{
    screen.SetDeviceOrientation(Turned(screen.DeviceOrientation(), turn));
}

void WindowKeys::HoldAsShaped(engine::Screen& screen, int width, int height)
{
    bool tall = height > width;
    // Equal flags mean a mismatch: tall but landscape, or wide but upright. A square window counts
    // as wide.
    if (tall == engine::IsLandscape(screen.DeviceOrientation()))
        screen.SetDeviceOrientation(tall ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
}

const char* WindowKeys::Help()
{
    return "In the window:\n"
           "  F5, Shift+F5     turn the simulated tablet a quarter turn clockwise, anticlockwise;\n"
           "                   the window follows unless the screen is locked (while capturing)\n"
           "  Enter            take the photo; confirm a crop or an adjustment; end typing\n"
           "  Escape           close a pop-up (its No); Back from the camera; cancel a crop or\n"
           "                   an adjustment; end typing\n";
}

}
