/*
 * Feeds hand-made SDL events to an InputMapper and compares each result, turned into text by
 * Describe, with an expected string; "-" means that the event gives no input. Expect runs its
 * steps through a single mapper, so held buttons and fingers carry over and the order of steps
 * matters. SDL counts y down from the top of the window, while mapped positions count up from the
 * bottom.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/InputMapper.h"

using namespace engine;
using frontend::InputMapper;
using frontend::ScreenSpace;

namespace {

std::string Describe(const std::optional<InputEvent>& e)
{
    if (!e)
        return "-";
    std::ostringstream os;
    if (auto* p = std::get_if<PointerInput>(&*e)) {
        const char* phase = p->phase == PointerInput::Phase::Down ? "down" : p->phase == PointerInput::Phase::Up ? "up" : "move";
        os << "pointer " << p->pointerId << " " << phase << " " << p->position.x << "," << p->position.y;
    } else if (auto* k = std::get_if<KeyInput>(&*e)) {
        os << "key " << KeyName(k->key) << (k->down ? " down" : " up");
    } else if (auto* t = std::get_if<TextInput>(&*e)) {
        os << "text " << t->utf8;
    }
    return os.str();
}

// A which of 0 stands for an ordinary mouse here; SDL_TOUCH_MOUSEID marks mouse events that SDL
// derives from touches.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0)
{
    SDL_Event e {};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event MouseMove(int x, int y, Uint32 which = 0)
{
    SDL_Event e {};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Finger positions are fractions of the window from 0 to 1, unlike the mouse's window coordinates.
// SDL_MOUSE_TOUCHID as touch marks finger events that SDL derives from the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 7)
{
    SDL_Event e {};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key)
{
    SDL_Event e {};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e {};
    e.type = SDL_TEXTINPUT;
    // strncpy fills the space after shorter text with zeros, which ends the string; texts passed
    // in have to be shorter than the field.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

struct Step {
    SDL_Event event;
    std::string expected;
};

// Runs the steps in order through one mapper on a 200x100 window.
void Expect(const std::vector<Step>& steps, ScreenSpace screen = ScreenSpace({ 200, 100 }))
{
    InputMapper mapper;
    mapper.SetScreen(screen);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(Describe(mapper.Map(steps[i].event)), steps[i].expected) << "step " << i;
}

}

TEST(InputMapper, LeftMouseButtonIsPointerZeroAndMovesOnlyWhileHeld)
{
    // A mouse position means the middle of its pixel: (0, 0) on the 100 high window gives x 0.5
    // and y 100 - 0.5 = 99.5. The right button neither presses nor ends the left button's hold, so
    // the later release still reports pointer 0.
    Expect({
        { MouseMove(5, 5), "-" },
        { MouseButton(SDL_MOUSEBUTTONUP, 5, 5), "-" }, // pressed outside the window
        { MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0), "pointer 0 down 0.5,99.5" },
        { MouseMove(10, 20), "pointer 0 move 10.5,79.5" },
        { MouseButton(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT), "-" },
        { MouseButton(SDL_MOUSEBUTTONUP, 199, 99), "pointer 0 up 199.5,0.5" },
        { MouseMove(30, 30), "-" },
    });
}

TEST(InputMapper, MouseOnAHighDpiWindowIsInPixels)
{
    // The window measures 200 x 100 in SDL's coordinates but 400 x 200 in pixels, a factor of 2
    // that also scales the half-pixel shift: (0 + 0.5) * 2 = 1 and 200 - 1 = 199; (100 + 0.5) * 2
    // = 201 and 200 - 50.5 * 2 = 99.
    Expect(
        {
            { MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0), "pointer 0 down 1,199" },
            { MouseButton(SDL_MOUSEBUTTONUP, 100, 50), "pointer 0 up 201,99" },
        },
        ScreenSpace({ 400, 200 }, { 200, 100 }));
}

TEST(InputMapper, FingersGetTheirOwnPointersAndTouchMiceAreDropped)
{
    // Fractions scale directly, without the mouse's half-pixel shift: 0.25 * 200 = 50 and 100 -
    // 0.25 * 100 = 75. Fingers number from 1 because 0 is the mouse. Finger 13 takes over 1 once
    // finger 11 has lifted, while finger 12 keeps 2 throughout.
    Expect({
        { Finger(SDL_FINGERDOWN, 11, 0.25f, 0.25f), "pointer 1 down 50,75" },
        // SDL's mouse copy of that touch must not press a second time.
        { MouseButton(SDL_MOUSEBUTTONDOWN, 50, 25, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), "-" },
        { MouseMove(60, 25, SDL_TOUCH_MOUSEID), "-" },
        { Finger(SDL_FINGERDOWN, 12, 0.5f, 0.5f), "pointer 2 down 100,50" },
        { Finger(SDL_FINGERMOTION, 11, 0.5f, 0), "pointer 1 move 100,100" },
        { Finger(SDL_FINGERUP, 11, 0.5f, 0), "pointer 1 up 100,100" },
        { Finger(SDL_FINGERMOTION, 11, 0.5f, 0), "-" },
        { Finger(SDL_FINGERDOWN, 13, 1, 1), "pointer 1 down 200,0" }, // the freed pointer again
        { Finger(SDL_FINGERUP, 12, 0, 1), "pointer 2 up 0,0" },
        { Finger(SDL_FINGERDOWN, 1, 0, 0, SDL_MOUSE_TOUCHID), "-" },
    });
}

TEST(InputMapper, KeysAndText)
{
    // Several SDL keys may share one engine key: both Enter keys give Enter, and the back key acts
    // as Escape. Empty text gives no input at all.
    Expect({
        { KeyEvent(SDL_KEYDOWN, SDLK_RETURN), "key Enter down" },
        { KeyEvent(SDL_KEYUP, SDLK_RETURN), "key Enter up" },
        { KeyEvent(SDL_KEYDOWN, SDLK_KP_ENTER), "key Enter down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE), "key Backspace down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_DELETE), "key Delete down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE), "key Escape down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_AC_BACK), "key Escape down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_TAB), "key Tab down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_LEFT), "key Left down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_RIGHT), "key Right down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_UP), "key Up down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_DOWN), "key Down down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_HOME), "key Home down" },
        { KeyEvent(SDL_KEYDOWN, SDLK_END), "key End down" },
        // Printable keys arrive as text, not as keys.
        { KeyEvent(SDL_KEYDOWN, SDLK_a), "-" },
        { Text("a"), "text a" },
        { Text("\xc3\xa9\xe2\x82\xac"), "text \xc3\xa9\xe2\x82\xac" },
        { Text(""), "-" },
    });
}

TEST(InputMapper, OtherEventsAreNotInput)
{
    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    SDL_Event window {};
    window.type = SDL_WINDOWEVENT;
    Expect({ { wheel, "-" }, { window, "-" } });
}

TEST(InputMapper, ReleaseAllEndsHeldPressesAtTheirLastPositionsOnce)
{
    InputMapper mapper;
    mapper.SetScreen(ScreenSpace({ 200, 100 }));
    // Leaves the mouse and finger 11 held, both moved since their press, and finger 12 already
    // lifted, so it must not be released again.
    mapper.Map(MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
    mapper.Map(MouseMove(20, 10));
    mapper.Map(Finger(SDL_FINGERDOWN, 11, 0.5f, 0.5f));
    mapper.Map(Finger(SDL_FINGERDOWN, 12, 0, 0));
    mapper.Map(Finger(SDL_FINGERUP, 12, 0, 0));
    mapper.Map(Finger(SDL_FINGERMOTION, 11, 0.25f, 0.5f));

    std::vector<std::string> released;
    for (auto& e : mapper.ReleaseAll())
        released.push_back(Describe(e));
    // The positions come from the last moves: y is 100 - 10.5 = 89.5 for the mouse, and x is 0.25
    // * 200 = 50 for the finger.
    EXPECT_EQ(released, (std::vector<std::string> { "pointer 0 up 20.5,89.5", "pointer 1 up 50,50" }));
    // The first call also forgets the presses it ended, so a second call has nothing to release.
    EXPECT_TRUE(mapper.ReleaseAll().empty());
    // The late release of a press already ended is not delivered again.
    EXPECT_EQ(Describe(mapper.Map(MouseButton(SDL_MOUSEBUTTONUP, 20, 10))), "-");
    EXPECT_EQ(Describe(mapper.Map(Finger(SDL_FINGERUP, 11, 0.25f, 0.5f))), "-");
}
