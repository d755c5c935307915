// The photo check's part of each screen: the warning band on the editing
// screen, the marks on the home tiles and the send rows, and the send
// screen's line of how many photos it warned about. It adds to the screens
// the other builders made and finds what it needs there by name.

#include <functional>
#include <stdexcept>
#include <string>

#include "app/scene/MainSceneRefs.h"
#include "app/scene/ParameterTranslate.h"
#include "app/editing/PhotoQualityNotes.h"
#include "app/scene/QualityBanner.h"
#include "app/scene/QualityMark.h"
#include "app/scene/QualitySummary.h"
#include "app/scene/SendSummary.h"
#include "app/scene/Theme.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "lib/utils/Utilities.h"

using namespace engine;
using Tamrix::Lib::Utils::Utilities;

namespace {

// A warning, not an error: amber, with the words in ink.
constexpr Color bandFill { 1.0f, 0.953f, 0.804f, 1 };  // #FFF3CD, 14:1 with ink
constexpr Color accent { 0.698f, 0.416f, 0.0f, 1 };    // #B26A00
constexpr Color markInk { 0.541f, 0.325f, 0.0f, 1 };   // #8A5300, 6.3:1 on white

// Searches depth first and returns the first match, so a name used twice gives the one met earlier
// in child order. The root itself is not compared.
SceneObject* Descendant(SceneObject& root, std::string_view name)
{
    for (auto& child : root.Children()) {
        if (child->Name() == name)
            return child.get();
        if (auto* found = Descendant(*child, name))
            return found;
    }
    return nullptr;
}

// A null root fails like a missing name. Renaming one of these objects in its screen builder
// therefore stops the scene build with the name in the message, instead of leaving a null
// reference behind.
SceneObject& Required(SceneObject* root, std::string_view name)
{
    SceneObject* found = root ? Descendant(*root, name) : nullptr;
    if (!found)
        throw std::logic_error("the photo check finds no " + std::string(name) + " on its screen");
    return *found;
}

// The text starts empty; the component returned here fills it once its owner calls Show.
ParameterTranslate& Words(SceneObject& o, float size, Color color, TextAlign align)
{
    theme::Text(o, "", size, color, align);
    return o.AddComponent<ParameterTranslate>();
}

void EditBanner(MainSceneRefs& refs, PhotoQualityNotes& notes)
{
    auto& area = Required(refs.edit, "PhotoArea");
    auto& holder = area.CreateChild("Quality");
    theme::Fill(holder);
    // The component sits on the holder and switches only the band beneath it, so hiding the band
    // leaves the object that must show it again active. The holder fills the photo area, and its
    // width is what decides between row and stacked.
    auto& banner = holder.AddComponent<QualityBanner>();
    banner.notes = Ref<PhotoQualityNotes>(notes);
    banner.photoFrame = Ref<LayoutRect>(Required(&area, "PhotoFrame").GetComponent<LayoutRect>());
    banner.retake = Ref<Button>(Required(refs.edit, "Retake").GetComponent<Button>());

    auto& band = holder.CreateChild("QualityBand");
    // This height and the fill given to the words below are only a start. The banner's first
    // Refresh calls Lay, because layout_ begins at -1, and that sets the sizes of the band, words
    // and buttons.
    theme::Place(band, theme::TopBand(QualityBanner::ROW_HEIGHT));
    auto& fill = band.AddComponent<ImageView>();
    fill.SetTint(bandFill);
    fill.SetBlocksPointer(true);
    auto& stripe = band.CreateChild("Accent");
    theme::Place(stripe, theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft,
                             .pivot = theme::left, .size = { theme::grid, 0 } });
    stripe.AddComponent<ImageView>().SetTint(accent);
    auto& words = band.CreateChild("QualityWords");
    banner.words = Ref<LayoutRect>(theme::Fill(words));
    banner.message = Ref<ParameterTranslate>(Words(words, theme::bodySize, theme::ink, TextAlign::Left));
    auto& retake = theme::MakeButton(band, "QualityRetake", "EDIT_RETAKE", theme::ButtonStyle::Secondary);
    auto& keep = theme::MakeButton(band, "QualityKeep", "QUALITY_KEEP", theme::ButtonStyle::Primary);
    banner.retakeButton = Ref<LayoutRect>(retake.GetSceneObject().GetComponent<LayoutRect>());
    banner.keepButton = Ref<LayoutRect>(keep.GetSceneObject().GetComponent<LayoutRect>());
    // Hidden to match the banner's starting state, in which nothing is shown and the frame is not
    // lowered.
    band.SetActive(false);
    banner.banner = Ref<SceneObject>(band);

    // The handlers hold a Ref and test it on each click, rather than keeping a plain reference to
    // the banner.
    Ref<QualityBanner> ref(banner);
    keep.onClick.Add([ref] {
        if (ref)
            ref->Keep();
    });
    retake.onClick.Add([ref] {
        if (ref)
            ref->Retake();
    });
}

// The home screen's tile is the one source of a slot's view, also for the send rows. The index
// must be below SLOT_KINDS.size(), which is not checked here. The result is null without a home
// screen, a tagged object or a ViewBehaviour on the first one found, and callers skip that kind.
ViewBehaviour* SlotOf(MainSceneRefs& refs, std::size_t kind)
{
    if (!refs.home)
        return nullptr;
    auto found = Utilities::FindSceneObjectsByTagInChildren(*refs.home, TypeViewName(SLOT_KINDS[kind].type));
    return found.empty() ? nullptr : found.front()->GetComponent<ViewBehaviour>();
}

// The mark's words on an object of their own inside parent, placed there,
// on an amber pill when pill is set.
void Mark(SceneObject& parent, const theme::Placement& where, TextAlign align, PhotoQualityNotes& notes,
    ViewBehaviour& slot, bool pill = false)
{
    // Two objects are needed: the holder stays active and carries the QualityMark, while the mark
    // turns the inner text object on and off. The pill's image is on the inner object, so it
    // disappears with the words.
    auto& holder = parent.CreateChild("QualityMark");
    theme::Place(holder, where);
    auto& mark = holder.AddComponent<QualityMark>();
    mark.notes = Ref<PhotoQualityNotes>(notes);
    mark.slot = Ref<ViewBehaviour>(slot);
    auto& text = holder.CreateChild("Words");
    theme::Fill(text);
    if (pill)
        text.AddComponent<ImageView>().SetTint(bandFill);
    mark.text = Ref<ParameterTranslate>(Words(text, theme::captionSize, markInk, align));
    text.SetActive(false);
}

// Along the foot of the tile's photo, where the tile has the room for the
// longest words on every screen.
void HomeMarks(MainSceneRefs& refs, PhotoQualityNotes& notes)
{
    for (std::size_t kind = 0; kind < SLOT_KINDS.size(); ++kind) {
        auto* slot = SlotOf(refs, kind);
        if (!slot)
            continue;
        // The pill is asked for here because these words lie over the photo; the send rows' marks
        // go without it.
        Mark(slot->GetSceneObject(), theme::BottomBand(4 * theme::grid, 0, theme::grid / 2), TextAlign::Center,
            notes, *slot, true);
    }
}

// At the end of each send row's name line, and a line beside the count.
void SendMarks(MainSceneRefs& refs, PhotoQualityNotes& notes)
{
    // Inactive objects are included, so the summary is found even if it is switched off while the
    // scene is being built.
    auto* summary = refs.send ? refs.send->GetComponentInChildren<SendSummary>(IncludeInactive::Yes) : nullptr;
    if (!summary)
        return;
    // The position in previews doubles as the index into SLOT_KINDS, so both must keep the same
    // order and previews must not be the longer one. Otherwise a row would show another slot's
    // warning.
    for (std::size_t kind = 0; kind < summary->previews.size(); ++kind) {
        auto* row = summary->previews[kind].Get();
        auto* slot = SlotOf(refs, kind);
        // The mark spans from 45% of the row's width to two grid steps before its end, in the
        // lowest 40% of its height. With a row 1000 wide and a grid of 8, that is 450 to 984: the
        // width is 550 less 16, and the right edge is shifted by the same 16.
        if (row && slot)
            Mark(*row,
                theme::Placement { .anchorMin = { 0.45f, 0 }, .anchorMax = { 1, 0.4f }, .pivot = theme::right,
                    .position = { -2 * theme::grid, 0 }, .size = { -2 * theme::grid, 0 } },
                TextAlign::Right, notes, *slot);
    }
    auto* count = summary->count.Get();
    if (!count)
        return;
    // The count's parent is used so that the line becomes a sibling of the count, laid across the
    // top of their section.
    auto* section = count->GetSceneObject().Parent();
    auto& holder = section->CreateChild("QualitySummary");
    theme::Place(holder, theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight,
                             .pivot = theme::topRight, .size = { 0, 32 } });
    auto& line = holder.AddComponent<QualitySummary>();
    line.notes = Ref<PhotoQualityNotes>(notes);
    // A kind without a view keeps its empty Ref, which QualitySummary skips.
    for (std::size_t kind = 0; kind < line.slots.size(); ++kind)
        if (auto* slot = SlotOf(refs, kind))
            line.slots[kind] = Ref<ViewBehaviour>(*slot);
    auto& text = holder.CreateChild("Words");
    line.text = Ref<ParameterTranslate>(Words(text, theme::captionSize, markInk, TextAlign::Right));
    text.SetActive(false);
}

}

void BuildQualitySection(MainSceneRefs& refs)
{
    if (!refs.controller)
        return;
    // One PhotoQualityNotes serves the band, the marks and the summary, so they all read their
    // verdicts from the same place. It must exist before the builders below take references to it.
    auto& notes = refs.controller->AddComponent<PhotoQualityNotes>();
    // Tested here because EditBanner throws on a missing screen, whereas the other two return or
    // skip by themselves.
    if (refs.edit)
        EditBanner(refs, notes);
    HomeMarks(refs, notes);
    SendMarks(refs, notes);
}
