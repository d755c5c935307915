#pragma once

#include <cstdint>

// The four kinds of photo taken of a patient. Their names are the slots'
// scene tags, the slots' picture names and the kind names sent to a station.
enum class TypeView : std::int32_t {
    VISAGE = 0,
    GROSPLAN = 1,
    ECARTEUR = 2,
    ECARTEUR2 = 3,
};

inline constexpr TypeView allTypeViews[] { TypeView::VISAGE, TypeView::GROSPLAN, TypeView::ECARTEUR, TypeView::ECARTEUR2 };

// "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2"; "?" for a value outside the four.
const char* TypeViewName(TypeView type);
