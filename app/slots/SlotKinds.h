#pragma once

#include <array>
#include <cstddef>

#include "app/slots/GuideShape.h"
#include "app/slots/TypeView.h"
#include "base/PhotoKinds.h"

// Where a slot's tile stands on the home screen, counted from the top left.
struct GridPlace {
    int column { 0 };
    int row { 0 };
};

// Everything the screens say and show about one kind of photo. A new kind
// is one more row here (and one more name in base::PHOTO_KINDS); the
// compiler refuses a table that lacks it.
struct SlotKind {
    TypeView type;
    const char* labelKey;          // the slot's name: home tile, titles, send rows
    const char* deleteQuestionKey; // asked before the slot is emptied
    const char* captureHintKey;    // how to frame it, under the capture outline
    GuideShape guide;              // the outline over the capture preview
    bool isVertical;               // taken upright (portrait)
    GridPlace place;
};

// The slots as a clinic takes them: the face upright, the close-up and the
// retractor views across; in TypeView order.
inline constexpr std::array<SlotKind, base::PHOTO_KINDS.size()> SLOT_KINDS { {
    { TypeView::VISAGE, "HOME_SLOT_FACE", "HOME_CONFIRM_DELETE_FACE", "CAPTURE_HINT_FACE", GuideShape::FaceOval, true,
        { 0, 0 } },
    { TypeView::GROSPLAN, "HOME_SLOT_CLOSEUP", "HOME_CONFIRM_DELETE_CLOSEUP", "CAPTURE_HINT_CLOSEUP",
        GuideShape::SmileFrame, false, { 1, 0 } },
    { TypeView::ECARTEUR, "HOME_SLOT_RETRACTOR_1", "HOME_CONFIRM_DELETE_RETRACTOR_1", "CAPTURE_HINT_RETRACTOR",
        GuideShape::ArchOutline, false, { 0, 1 } },
    { TypeView::ECARTEUR2, "HOME_SLOT_RETRACTOR_2", "HOME_CONFIRM_DELETE_RETRACTOR_2", "CAPTURE_HINT_RETRACTOR",
        GuideShape::ArchOutline, false, { 1, 1 } },
} };

// The home grid is as large as the places in the table ask.
inline constexpr int SLOT_GRID_COLUMNS = [] {
    int n = 0;
    for (const auto& k : SLOT_KINDS)
        n = k.place.column + 1 > n ? k.place.column + 1 : n;
    return n;
}();
inline constexpr int SLOT_GRID_ROWS = [] {
    int n = 0;
    for (const auto& k : SLOT_KINDS)
        n = k.place.row + 1 > n ? k.place.row + 1 : n;
    return n;
}();

namespace slot_kinds_detail {

constexpr bool EveryRowFilled()
{
    for (std::size_t i = 0; i < SLOT_KINDS.size(); ++i) {
        const auto& k = SLOT_KINDS[i];
        if (std::size_t(k.type) != i || !k.labelKey || !k.deleteQuestionKey || !k.captureHintKey)
            return false;
    }
    return true;
}

constexpr bool PlacesDistinct()
{
    for (std::size_t i = 0; i < SLOT_KINDS.size(); ++i) {
        const auto& a = SLOT_KINDS[i].place;
        if (a.column < 0 || a.row < 0)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (SLOT_KINDS[j].place.column == a.column && SLOT_KINDS[j].place.row == a.row)
                return false;
    }
    return true;
}

}

static_assert(slot_kinds_detail::EveryRowFilled(), "one full row per kind, in TypeView order");
static_assert(slot_kinds_detail::PlacesDistinct(), "each kind its own place on the home grid");

// The row of a kind; the first row for a value outside the kinds.
constexpr const SlotKind& SlotKindOf(TypeView type)
{
    auto i = std::size_t(type);
    return i < SLOT_KINDS.size() ? SLOT_KINDS[i] : SLOT_KINDS[0];
}
