#pragma once

#include <optional>

#include "engine/device/Screen.h"
#include "frontend/SdlForward.h"

namespace frontend {

enum class Turn { Clockwise, Anticlockwise };
const char* TurnName(Turn);

// The keys the window keeps for itself, for the tablet it stands in for:
// F5 turns the device a quarter turn clockwise, Shift+F5 back. The screen
// follows the device only where its orientation setting and auto-rotation
// flags let it (the capture screen locks them), as a tablet's does.
class WindowKeys {
public:
    // The turn a key press asks for; nothing for any other event.
    static std::optional<Turn> DeviceTurn(const SDL_Event& event);
    static engine::ScreenOrientation Turned(engine::ScreenOrientation held, Turn turn);
    static void TurnDevice(engine::Screen& screen, Turn turn);
    // At start the device is held the way the window is shaped: a tall
    // window is a tablet held upright.
    static void HoldAsShaped(engine::Screen& screen, int width, int height);
    // For --help and the README.
    static const char* Help();
};

}
