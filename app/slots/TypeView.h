#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/PhotoKinds.h"

// The four kinds of photo taken of a patient, in the order and with the
// names of base::PHOTO_KINDS. Their names are the slots' scene tags, the
// slots' picture names and the kind names sent to a station.
enum class TypeView : std::int32_t {
    VISAGE = 0,
    GROSPLAN = 1,
    ECARTEUR = 2,
    ECARTEUR2 = 3,
};
static_assert(std::size_t(TypeView::ECARTEUR2) + 1 == base::PHOTO_KINDS.size(), "one enumerator per photo kind");

// Every kind, in their order.
inline constexpr auto allTypeViews = [] {
    std::array<TypeView, base::PHOTO_KINDS.size()> all {};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = TypeView(i);
    return all;
}();

// "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2"; "?" for a value outside the four.
const char* TypeViewName(TypeView type);
