/*
 * Names the numbers that divide the handlers of one event type into groups. The underlying type is
 * fixed, so a cast from any 32-bit integer is valid even where no enumerator has that value.
 * ToString works by ranges of these values, so a new or moved enumerator needs a matching change
 * there.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Vardel::Lib::Model::EventManager {

// Names some groups; every operation that takes a group also takes any
// 32-bit integer.
enum class EventGroup : std::int32_t {
    // An event of this group reaches handlers in every group, but not the other way round: a
    // handler registered here is not called for an event of group 5.
    ALL = 0,
    // Up to USER_99 the value equals the number in the name, and ToString relies on that.
    USER_1 = 1, USER_2 = 2, USER_3 = 3, USER_4 = 4, USER_5 = 5, USER_6 = 6, USER_7 = 7, USER_8 = 8, USER_9 = 9, USER_10 = 10,
    USER_11 = 11, USER_12 = 12, USER_13 = 13, USER_14 = 14, USER_15 = 15, USER_16 = 16, USER_17 = 17, USER_18 = 18, USER_19 = 19, USER_20 = 20,
    USER_21 = 21, USER_22 = 22, USER_23 = 23, USER_24 = 24, USER_25 = 25, USER_26 = 26, USER_27 = 27, USER_28 = 28, USER_29 = 29, USER_30 = 30,
    USER_31 = 31, USER_32 = 32, USER_33 = 33, USER_34 = 34, USER_35 = 35, USER_36 = 36, USER_37 = 37, USER_38 = 38, USER_39 = 39, USER_40 = 40,
    USER_41 = 41, USER_42 = 42, USER_43 = 43, USER_44 = 44, USER_45 = 45, USER_46 = 46, USER_47 = 47, USER_48 = 48, USER_49 = 49, USER_50 = 50,
    USER_51 = 51, USER_52 = 52, USER_53 = 53, USER_54 = 54, USER_55 = 55, USER_56 = 56, USER_57 = 57, USER_58 = 58, USER_59 = 59, USER_60 = 60,
    USER_61 = 61, USER_62 = 62, USER_63 = 63, USER_64 = 64, USER_65 = 65, USER_66 = 66, USER_67 = 67, USER_68 = 68, USER_69 = 69, USER_70 = 70,
    USER_71 = 71, USER_72 = 72, USER_73 = 73, USER_74 = 74, USER_75 = 75, USER_76 = 76, USER_77 = 77, USER_78 = 78, USER_79 = 79, USER_80 = 80,
    USER_81 = 81, USER_82 = 82, USER_83 = 83, USER_84 = 84, USER_85 = 85, USER_86 = 86, USER_87 = 87, USER_88 = 88, USER_89 = 89, USER_90 = 90,
    USER_91 = 91, USER_92 = 92, USER_93 = 93, USER_94 = 94, USER_95 = 95, USER_96 = 96, USER_97 = 97, USER_98 = 98, USER_99 = 99,
    // From here to SHAKE the values index a table of names in EventGroup.cpp.
    DIALOG_1 = 100,
    FORM = 101,
    HUB = 102,
    COLLIDER = 103,
    POPUP_BASE = 104,
    POPUP_LOSE = 105,
    POPUP_WIN = 106,
    POPUP_GAMEOVER = 107,
    LANG = 108,
    PARENTAL_CONTROL = 109,
    SHAKE = 110,
    // 111 is not a group.
    DIALOG_2 = 112, DIALOG_3 = 113, DIALOG_4 = 114, DIALOG_5 = 115, DIALOG_6 = 116, DIALOG_7 = 117, DIALOG_8 = 118, DIALOG_9 = 119,
    // Keep new values below 4096, since event keys compare only the low 12 bits: 4097 would share
    // the handlers of USER_1.
    TRANSITION_AND_SOUND = 120,
};

// The enumerator's name; a value that names no group is written as its number.
std::string ToString(EventGroup group);

}
