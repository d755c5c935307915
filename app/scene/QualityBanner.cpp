/*
 * Works out on each Refresh whether the current slot's shot deserves a warning, and brings the
 * band, its words and the photo frame in line with that. The members worded_, layout_ and lowered_
 * remember what was last applied, so a frame without a change does not redo the work. Lay runs
 * only when the band switches between one row and two.
 */
#include "app/scene/QualityBanner.h"

#include "app/editing/PhotoQualityNotes.h"
#include "app/scene/ParameterTranslate.h"
#include "app/scene/Theme.h"
#include "app/slots/PhotoFlow.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"

using namespace engine;

ViewBehaviour* QualityBanner::Slot()
{
    // Null when there is no flow or no current view; Refresh then reads the verdict as OK and
    // hides the band.
    auto* flow = FindPhotoFlow(GetEngine(), flow_);
    return flow ? flow->ViewCurrent() : nullptr;
}

void QualityBanner::Keep()
{
    auto* slot = Slot();
    if (auto* n = notes.Get(); n && slot)
        n->Keep(*slot);
    Refresh();
}

void QualityBanner::Retake()
{
    // The screen's own button is passed as the sender, so its handlers run with the same argument
    // as for a press on it.
    if (auto* b = retake.Get())
        b->onClick.Invoke(b);
}

void QualityBanner::Lay(bool stacked)
{
    const float g = theme::grid;
    auto* band = banner.Get();
    auto* bandRect = band ? band->GetComponent<LayoutRect>() : nullptr;
    if (!bandRect)
        return;
    float h = stacked ? STACKED_HEIGHT : ROW_HEIGHT;
    bandRect->SetSizeDelta({ bandRect->SizeDelta().x, h });
    const float buttonHeight = ROW_HEIGHT - 2 * g;
    // Keep at the far end, Retake before it; both along the band's foot.
    auto place = [&](LayoutRect* r, float fromRight) {
        if (!r)
            return;
        r->SetAnchors({ 1, 0 }, { 1, 0 });
        r->SetPivot({ 1, 0 });
        r->SetSizeDelta({ BUTTON_WIDTH, buttonHeight });
        r->SetAnchoredPosition({ -fromRight, g });
    };
    place(keepButton.Get(), 2 * g);
    // Keep's margin of two grid steps, Keep's width, and one step between the buttons.
    place(retakeButton.Get(), 3 * g + BUTTON_WIDTH);
    if (auto* w = words.Get()) {
        // After the accent stripe at the start.
        const float start = 3 * g;
        if (stacked) {
            w->SetAnchors({ 0, 1 }, { 1, 1 });
            w->SetPivot({ 0, 1 });
            w->SetSizeDelta({ -(start + 2 * g), STACKED_HEIGHT - ROW_HEIGHT });
            w->SetAnchoredPosition({ start, 0 });
        } else {
            w->SetAnchors({ 0, 0 }, { 1, 1 });
            w->SetPivot({ 0, 0.5f });
            // Takes off the start, both buttons and five steps: three are used by the buttons'
            // margin and gap, which leaves two between the words and Retake.
            w->SetSizeDelta({ -(start + 2 * BUTTON_WIDTH + 5 * g), 0 });
            w->SetAnchoredPosition({ start, 0 });
        }
    }
}

void QualityBanner::Refresh()
{
    auto* slot = Slot();
    auto* n = notes.Get();
    PhotoVerdict verdict = n && slot && n->Warns(*slot) ? n->VerdictOf(*slot) : PhotoVerdict::OK;
    bool show = verdict != PhotoVerdict::OK;
    // worded_ outlives hiding, so the same warning coming back needs no new text.
    if (show && verdict != worded_)
        if (auto* m = message.Get())
            m->Show(PhotoQualityNotes::WarningLabel(verdict), {}, false);
    if (show)
        worded_ = verdict;
    // Laid out also while hidden, so that it stands where it will show.
    int layout = 0;
    // A width of 800 is stacked and 820 is a row; without a parent rect it stays a row.
    if (auto* band = banner.Get())
        if (auto* area = band->Parent() ? band->Parent()->GetComponent<LayoutRect>() : nullptr)
            layout = area->Size().x < ROW_WIDTH ? 1 : 0;
    if (layout != layout_) {
        layout_ = layout;
        Lay(layout == 1);
    }
    shown_ = show;
    if (auto* b = banner.Get(); b && b->ActiveSelf() != show)
        b->SetActive(show);
    // The frame's top edge goes down by the band and comes back up.
    float lowered = show ? (layout_ == 1 ? STACKED_HEIGHT : ROW_HEIGHT) : 0;
    if (auto* frame = photoFrame.Get(); frame && lowered != lowered_) {
        // Only the difference is applied, so repeated frames do not add up. Going from row to
        // stacked, 72 to 120, takes 48 off the height and moves the frame down 24; hiding then
        // gives back 120 and 60.
        float by = lowered - lowered_;
        lowered_ = lowered;
        Vec2 size = frame->SizeDelta();
        Vec2 at = frame->AnchoredPosition();
        frame->SetSizeDelta({ size.x, size.y - by });
        frame->SetAnchoredPosition({ at.x, at.y - by / 2 });
    }
}
