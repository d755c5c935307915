/*
 * Finds a group's name from its range of values, with a table only for the names that follow no
 * pattern.
 */
#include "lib/model/events/EventGroup.h"

#include <array>

namespace Vardel::Lib::Model::EventManager {

namespace {
// Indexed by value minus 100, so the order must follow the enumerators from 100 to 110.
constexpr std::array<const char*, 11> named100 {
    "DIALOG_1",
    "FORM",
    "HUB",
    "COLLIDER",
    "POPUP_BASE",
    "POPUP_LOSE",
    "POPUP_WIN",
    "POPUP_GAMEOVER",
    "LANG",
    "PARENTAL_CONTROL",
    "SHAKE",
};
}

std::string ToString(EventGroup group)
{
    auto v = static_cast<std::int32_t>(group);
    if (v == 0)
        return "ALL";
    if (v >= 1 && v <= 99)
        return "USER_" + std::to_string(v);
    if (v >= 100 && v <= 110)
        return named100[static_cast<std::size_t>(v - 100)];
    // 112 gives "DIALOG_2" and 119 gives "DIALOG_9"; DIALOG_1 is 100 and comes from the table.
    if (v >= 112 && v <= 119)
        return "DIALOG_" + std::to_string(v - 110);
    if (v == 120)
        return "TRANSITION_AND_SOUND";
    return std::to_string(v);
}

}
