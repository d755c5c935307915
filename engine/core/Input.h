#pragma once

#include <string>
#include <variant>

#include "engine/core/Math.h"

namespace engine {

// Raw input that the front end (or a test) queues; the engine delivers it
// during the next frame's input step.
struct PointerInput {
    enum class Phase { Down, Move, Up };
    Phase phase { Phase::Down };
    Vec2 position {}; // screen pixels, origin bottom-left
    int pointerId { 0 };
};

enum class Key { Unknown, Backspace, Delete, Enter, Escape, Tab, Left, Right, Up, Down, Home, End };
const char* KeyName(Key);

struct KeyInput {
    Key key { Key::Unknown };
    bool down { true };
    // Sent again while the key is held: editing keys repeat, shortcuts do not.
    bool repeat { false };
};

struct TextInput {
    std::string utf8;
};

using InputEvent = std::variant<PointerInput, KeyInput, TextInput>;

}
