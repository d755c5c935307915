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

private:
    int FingerPointer(std::int64_t touch, std::int64_t finger, bool claim);
    void ReleaseFinger(std::int64_t touch, std::int64_t finger);

    ScreenSpace screen_;
    bool mouseDown_ { false };
    // Slot i holds the finger of pointer i + 1.
    std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> fingers_;
};

}
