#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/Input.h"
#include "frontend/ScreenSpace.h"
#include "frontend/SdlForward.h"

namespace frontend {

// Turns SDL events into engine input. The left mouse button is pointer 0;
// each finger on a touch screen gets pointer 1, 2, … for as long as it is
// down. Mouse events that SDL synthesises from touches are dropped, so a
// tap arrives once.
class InputMapper {
public:
    static constexpr int mousePointer = 0;

    void SetScreen(const ScreenSpace& screen) { screen_ = screen; }
    const ScreenSpace& Screen() const { return screen_; }

    // Nothing for events that are not input the engine takes.
    std::optional<engine::InputEvent> Map(const SDL_Event& event);
    // Ends every press still held, at its last position: when the window
    // loses focus the matching releases may never come, and a control
    // would be left pressed or mid-drag.
    std::vector<engine::InputEvent> ReleaseAll();

private:
    int FingerPointer(std::int64_t touch, std::int64_t finger, bool claim);

    struct Finger {
        std::int64_t touch { 0 };
        std::int64_t finger { 0 };
        engine::Vec2 position {};
    };
    ScreenSpace screen_;
    bool mouseDown_ { false };
    engine::Vec2 mousePosition_ {};
    // Slot i holds the finger of pointer i + 1.
    std::vector<std::optional<Finger>> fingers_;
};

}
