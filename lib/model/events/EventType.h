/*
 * Defines the kinds of event that handlers subscribe to and that a dispatch selects by, together
 * with their conversion to text.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Vardel::Lib::Model::EventManager {

// The values run from 0 to 32 without a gap because ToString uses them as indexes into its name
// table; reordering or inserting here means the same change there.
enum class EventType : std::int32_t {
    CLICKED = 0,
    FADE_ENDED = 1,
    PARENTALCONTROL_VALIDATE = 2,
    MESSAGE = 3,
    CLOSE_BUBBLE_CLICKED = 4,
    CLOSE_CURRENT_BUBBLE_CLICKED = 5,
    NEXT_BUBBLE_CLICKED = 6,
    PREVIOUS_BUBBLE_CLICKED = 7,
    NAVIGATE_BUBBLE_CLICKED = 8,
    BUBBLE_DIALOG_ENDED = 9,
    BUBBLE_DIALOG_STARTED = 10,
    VALUE_CHANGE = 11,
    ON_FOCUS = 12,
    TRANSITION_BEFORE_SCENE_CHANGE = 13,
    TRANSITION_AFTER_SCENE_CHANGE = 14,
    TRANSITION_SCENE_CHANGE = 15,
    TRANSITION_END_SCENE_CHANGE = 16,
    HUB_GET_ITEM = 17,
    HUB_LOSE_LIFE = 18,
    HUB_GAME_OVER = 19,
    // BaseUITranslate listens for this one to translate its label again.
    LANG_CHANGE = 20,
    POPUP_OPENING = 21,
    POPUP_OPENED = 22,
    POPUP_CLOSING = 23,
    POPUP_CLOSED = 24,
    SHAKE = 25,
    SHAKE_END = 26,
    START = 27,
    STOP = 28,
    PAUSE = 29,
    ON_COLLIDER_ENTER = 30,
    DROP_ON_TARGET = 31,
    GYROSCOPE_MOVE = 32,
};

// The enumerator's name; a value outside the enumeration is written as its number.
std::string ToString(EventType type);

}
