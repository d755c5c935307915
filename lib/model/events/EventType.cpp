/*
 * Turns an event type into text by using its numeric value as an index into a fixed table of
 * names, with the number itself as the fallback.
 */
#include "lib/model/events/EventType.h"

#include <array>

namespace Vardel::Lib::Model::EventManager {

namespace {
// The position is the value: index 20 holds "LANG_CHANGE", whose enumerator is 20. A new
// enumerator needs its name at the matching position and the size raised with it.
constexpr std::array<const char*, 33> names {
    "CLICKED",
    "FADE_ENDED",
    "PARENTALCONTROL_VALIDATE",
    "MESSAGE",
    "CLOSE_BUBBLE_CLICKED",
    "CLOSE_CURRENT_BUBBLE_CLICKED",
    "NEXT_BUBBLE_CLICKED",
    "PREVIOUS_BUBBLE_CLICKED",
    "NAVIGATE_BUBBLE_CLICKED",
    "BUBBLE_DIALOG_ENDED",
    "BUBBLE_DIALOG_STARTED",
    "VALUE_CHANGE",
    "ON_FOCUS",
    "TRANSITION_BEFORE_SCENE_CHANGE",
    "TRANSITION_AFTER_SCENE_CHANGE",
    "TRANSITION_SCENE_CHANGE",
    "TRANSITION_END_SCENE_CHANGE",
    "HUB_GET_ITEM",
    "HUB_LOSE_LIFE",
    "HUB_GAME_OVER",
    "LANG_CHANGE",
    "POPUP_OPENING",
    "POPUP_OPENED",
    "POPUP_CLOSING",
    "POPUP_CLOSED",
    "SHAKE",
    "SHAKE_END",
    "START",
    "STOP",
    "PAUSE",
    "ON_COLLIDER_ENTER",
    "DROP_ON_TARGET",
    "GYROSCOPE_MOVE",
};
}

std::string ToString(EventType type)
{
    auto v = static_cast<std::int32_t>(type);
    // 32 gives "GYROSCOPE_MOVE", while 33 and -1 miss the table and come back as "33" and "-1".
    if (v >= 0 && static_cast<std::size_t>(v) < names.size())
        return names[static_cast<std::size_t>(v)];
    return std::to_string(v);
}

}
