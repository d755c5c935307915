#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

// The kinds of photo in their order: slot order, message order, file names.
// A new kind is one more entry here.
inline constexpr std::array<std::string_view, 4> PHOTO_KINDS { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };

inline std::optional<std::size_t> PhotoKindIndex(std::string_view kind)
{
    for (std::size_t i = 0; i < PHOTO_KINDS.size(); ++i)
        if (PHOTO_KINDS[i] == kind)
            return i;
    return std::nullopt;
}

}
