/*
 * Translates one SDL event at a time into at most one engine event and remembers which presses are
 * still open. Mouse and finger positions go through the ScreenSpace set beforehand, and the last
 * one of each press is kept. Map opens and closes presses as events arrive; ReleaseAll closes the
 * rest and forgets them, so a release that arrives later is dropped instead of ending a press
 * twice.
 */
#include "frontend/InputMapper.h"

#include <SDL.h>

namespace frontend {

namespace {

std::optional<engine::Key> MapKey(SDL_Keycode key)
{
    using engine::Key;
    switch (key) {
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    default: return std::nullopt;
    }
}

}

std::optional<engine::InputEvent> InputMapper::Map(const SDL_Event& event)
{
    using engine::PointerInput;
    using Phase = PointerInput::Phase;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const auto& b = event.button;
        if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT)
            return std::nullopt;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // An up without a down (the press began outside the window) is not ours.
        if (!down && !mouseDown_)
            return std::nullopt;
        mouseDown_ = down;
        mousePosition_ = screen_.FromWindowPoint(b.x, b.y);
        return PointerInput { down ? Phase::Down : Phase::Up, mousePosition_, mousePointer };
    }
    case SDL_MOUSEMOTION: {
        const auto& m = event.motion;
        // Hovering is not a drag: moves count only while the button is held.
        if (m.which == SDL_TOUCH_MOUSEID || !mouseDown_)
            return std::nullopt;
        mousePosition_ = screen_.FromWindowPoint(m.x, m.y);
        return PointerInput { Phase::Move, mousePosition_, mousePointer };
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const auto& f = event.tfinger;
        if (f.touchId == SDL_MOUSE_TOUCHID)
            return std::nullopt;
        // Only a finger going down may claim a pointer. A move or release of an unknown finger,
        // such as one that ReleaseAll has already ended, yields -1 and is dropped.
        int id = FingerPointer(f.touchId, f.fingerId, event.type == SDL_FINGERDOWN);
        if (id < 0)
            return std::nullopt;
        Phase phase = event.type == SDL_FINGERDOWN ? Phase::Down : event.type == SDL_FINGERUP ? Phase::Up : Phase::Move;
        auto& slot = fingers_[std::size_t(id - 1)];
        slot->position = screen_.FromNormalised(f.x, f.y);
        // Copies the position out before an Up empties the slot it is stored in.
        PointerInput out { phase, slot->position, id };
        if (phase == Phase::Up)
            slot.reset();
        return out;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        auto key = MapKey(event.key.keysym.sym);
        if (!key)
            return std::nullopt;
        return engine::KeyInput { *key, event.type == SDL_KEYDOWN, event.key.repeat != 0 };
    }
    case SDL_TEXTINPUT: {
        const char* text = event.text.text;
        std::size_t length = 0;
        // The scan is bounded by the array's size, so text that fills it without a terminator is
        // not read past its end.
        while (length < sizeof(event.text.text) && text[length] != '\0')
            ++length;
        if (length == 0)
            return std::nullopt;
        return engine::TextInput { std::string(text, length) };
    }
    default:
        return std::nullopt;
    }
}

// Looks for the finger first, so a repeated down keeps its number. A new finger takes the lowest
// empty slot: with fingers on pointers 1 and 2, lifting the first empties slot 0, the second stays
// pointer 2, and the next finger down becomes pointer 1. Slots are emptied but not erased, because
// erasing one would renumber the fingers behind it.
int InputMapper::FingerPointer(std::int64_t touch, std::int64_t finger, bool claim)
{
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] && fingers_[i]->touch == touch && fingers_[i]->finger == finger)
            return int(i) + 1;
    if (!claim)
        return -1;
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
        if (!fingers_[i]) {
            fingers_[i] = Finger { touch, finger, {} };
            return int(i) + 1;
        }
    }
    fingers_.emplace_back(Finger { touch, finger, {} });
    return int(fingers_.size());
}

std::vector<engine::InputEvent> InputMapper::ReleaseAll()
{
    using engine::PointerInput;
    std::vector<engine::InputEvent> out;
    if (mouseDown_)
        out.emplace_back(PointerInput { PointerInput::Phase::Up, mousePosition_, mousePointer });
    mouseDown_ = false;
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
        if (fingers_[i])
            out.emplace_back(PointerInput { PointerInput::Phase::Up, fingers_[i]->position, int(i) + 1 });
        fingers_[i].reset();
    }
    return out;
}

}
