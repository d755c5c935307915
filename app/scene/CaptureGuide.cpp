/*
 * Keeps the capture screen's title, hints, outlines and landscape layout in step with the slot
 * being photographed, by checking on every update instead of waiting for events. A pass arranges
 * the landscape layout, switches the turn hints, relabels the texts if the Controller's current
 * slot has changed kind, and last fits each overlay to its preview. The setters supply the scene
 * objects; where one is absent, the step that needs it is skipped or its outline stays hidden.
 * Layout, labels and outline textures are redone only when what they depend on changes.
 */
#include "app/scene/CaptureGuide.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/capture/TakePhoto.h"
#include "app/flow/Controller.h"
#include "app/scene/Theme.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/Screen.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

const char* CaptureGuide::TitleKey(TypeView type) { return SlotKindOf(type).labelKey; }
const char* CaptureGuide::HintKey(TypeView type) { return SlotKindOf(type).captureHintKey; }
GuideShape CaptureGuide::Shape(TypeView type) { return SlotKindOf(type).guide; }

void CaptureGuide::SetTakePhoto(TakePhoto* t) { takePhoto = Ref<TakePhoto>(t); }
void CaptureGuide::SetTitle(TextTranslate* t) { title = Ref<TextTranslate>(t); }

void CaptureGuide::AddOverlay(SceneObject* guide, TextTranslate* hint)
{
    // Both lists must grow together, because Fit finds an overlay's drawn record by the overlay's
    // index.
    overlays.push_back({ Ref<SceneObject>(guide), Ref<TextTranslate>(hint) });
    drawn.emplace_back();
}

::Controller* CaptureGuide::Controller()
{
    // Looked up on first use and kept; while nothing is found, each call searches again.
    if (!controller)
        if (auto* o = GetEngine().FindWithTag("CONTROLLER"))
            controller = Ref<::Controller>(o->GetComponent<::Controller>());
    return controller.Get();
}

void CaptureGuide::SetLandscapeLayout(SceneObject* area, SceneObject* column, SceneObject* hint)
{
    previewArea = Ref<SceneObject>(area);
    shutterColumn = Ref<SceneObject>(column);
    turnHint = Ref<SceneObject>(hint);
}

void CaptureGuide::SetPortraitTurnHint(SceneObject* hint, SceneObject* preview)
{
    portraitTurnHint = Ref<SceneObject>(hint);
    portraitPreview = Ref<SceneObject>(preview);
}

void CaptureGuide::FitPortraitHint(SceneObject& hint)
{
    auto* rect = hint.GetComponent<LayoutRect>();
    // A null rect gives a null parent, so the check below covers both.
    auto* parent = rect ? rect->ParentRect() : nullptr;
    auto* preview = portraitPreview.Get() ? portraitPreview->GetComponent<LayoutRect>() : nullptr;
    if (!parent || !preview)
        return;
    // The preview is turned: its on-screen left is its leftmost corner.
    auto corners = preview->GetWorldCorners();
    float screenLeft = corners[0].x;
    for (const auto& c : corners)
        screenLeft = std::min(screenLeft, c.x);
    // Distance from the parent's left edge to the preview, in the parent's own units, since
    // corners are in screen coordinates and SizeDelta is not.
    float room = parent->ScreenToLocal({ screenLeft, corners[0].y }).x - parent->LocalRect().x;
    // Pinned at the foot's left, so its offset is its margin from the edge.
    float width = std::clamp(room - rect->AnchoredPosition().x - 2 * theme::grid, portraitHintMinWidth, portraitHintMaxWidth);
    // Differences of half a unit or less are ignored, so rounding in the conversion doesn't resize
    // the hint on every update.
    if (std::fabs(rect->SizeDelta().x - width) > 0.5f)
        rect->SetSizeDelta({ width, rect->SizeDelta().y });
}

bool CaptureGuide::HeldLandscape() const
{
    // The device's orientation decides where there is a screen service; otherwise the component's
    // own rectangle does, with a square or a missing one counting as landscape.
    if (auto* screen = GetEngine().Device().screen.get())
        return IsLandscape(screen->DeviceOrientation());
    auto* rect = GetComponent<LayoutRect>();
    return !rect || rect->LocalRect().width >= rect->LocalRect().height;
}

void CaptureGuide::ShowTurnHints()
{
    // Without a camera there is nothing to frame, so nothing to turn for.
    auto* t = takePhoto.Get();
    bool camera = t && t->WebcamTexture();
    bool landscape = HeldLandscape();
    // At most one of the two is switched on, and neither without a camera. Each sits inside its
    // own layout, so it is seen only while that layout shows.
    for (auto [hint, show] : { std::pair { turnHint.Get(), camera && !landscape },
             std::pair { portraitTurnHint.Get(), camera && landscape } })
        if (hint && hint->ActiveSelf() != show)
            hint->SetActive(show);
    if (auto* hint = portraitTurnHint.Get(); hint && hint->ActiveSelf())
        FitPortraitHint(*hint);
}

void CaptureGuide::ArrangeLandscape()
{
    auto* screen = GetComponent<LayoutRect>();
    auto* area = previewArea.Get() ? previewArea->GetComponent<LayoutRect>() : nullptr;
    auto* column = shutterColumn.Get() ? shutterColumn->GetComponent<LayoutRect>() : nullptr;
    if (!screen || !area || !column)
        return;
    Rect r = screen->LocalRect();
    int tall = r.height > r.width ? 1 : 0;
    // arrangedTall starts at -1, which matches neither 0 nor 1, so the first pass with all three
    // rectangles present always arranges.
    if (tall == arrangedTall)
        return;
    arrangedTall = tall;
    constexpr float header = theme::headerHeight;
    if (tall) {
        // The shutter under the preview, the turn hint between them.
        constexpr float row = 2 * theme::touch + 6 * theme::grid;
        area->SetAnchors({ 0, 0 }, { 1, 1 });
        area->SetPivot({ 0.5f, 1 });
        area->SetAnchoredPosition({ 0, -header });
        // BuildCaptureScreen puts the turn hint's foot at the same height as row, so the two
        // expressions have to change together.
        area->SetSizeDelta({ 0, -(header + row + turnHintHeight) });
        column->SetAnchors({ 0, 0 }, { 1, 0 });
        column->SetPivot({ 0.5f, 0 });
        column->SetAnchoredPosition({ 0, 0 });
        column->SetSizeDelta({ 0, row });
    } else {
        // A margin from the screen's edges and from the header; the shutter
        // column keeps the right.
        area->SetAnchors({ 0, 0 }, { 1, 1 });
        area->SetPivot({ 0, 0 });
        area->SetAnchoredPosition({ previewMargin, previewMargin });
        // On a screen 1280 wide the area is 1280 - 280 = 1000 wide and runs from 24 to 1024,
        // exactly where the 256 wide column begins.
        area->SetSizeDelta({ -(shutterColumnWidth + previewMargin), -(header + 2 * previewMargin) });
        column->SetAnchors({ 1, 0 }, { 1, 1 });
        column->SetPivot({ 1, 0 });
        column->SetAnchoredPosition({ 0, 0 });
        column->SetSizeDelta({ shutterColumnWidth, -header });
    }
}

void CaptureGuide::OnUpdate()
{
    ArrangeLandscape();
    ShowTurnHints();
    auto* c = Controller();
    // Without a current slot the last kind stays on show. Show has to run before Fit, which reads
    // shown and shownType.
    if (auto* slot = c ? c->ViewCurrent() : nullptr; slot && (!shown || slot->TypeView() != shownType))
        Show(slot->TypeView());
    auto* t = takePhoto.Get();
    bool camera = t && t->WebcamTexture();
    for (auto& overlay : overlays)
        Fit(overlay, camera);
}

void CaptureGuide::Show(TypeView type)
{
    shown = true;
    shownType = type;
    if (auto* t = title.Get()) {
        t->SetLabel(TitleKey(type));
        t->CheckLanguage();
    }
    for (auto& overlay : overlays)
        if (auto* hint = overlay.hint.Get()) {
            hint->SetLabel(HintKey(type));
            hint->CheckLanguage();
        }
}

void CaptureGuide::Fit(Overlay& overlay, bool cameraShown)
{
    auto* guide = overlay.guide.Get();
    auto* preview = guide ? guide->Parent() : nullptr;
    if (!preview)
        return;
    // Set before the hierarchy check, which also depends on the guide's own flag. Until a first
    // slot has been shown, shownType is only a default and no outline appears.
    guide->SetActive(cameraShown && shown);
    // The other layout's outline is drawn when that layout shows, not before.
    if (!guide->ActiveInHierarchy())
        return;
    auto* previewRect = preview->GetComponent<LayoutRect>();
    auto* rect = guide->GetComponent<LayoutRect>();
    auto* view = guide->GetComponent<TextureView>();
    if (!previewRect || !rect || !view)
        return;
    // Upright on the screen over the preview's own area: a quarter-turned
    // preview is covered by the outline turned back, its sides swapped.
    guide->SetRotation(0);
    Rect local = previewRect->LocalRect();
    // The remainder lies between -90 and 90: 90 and 270 both give a magnitude of 90 and count as
    // quarter turns, while 180 gives 0 and 350 gives 10. An 800 by 450 preview turned by 90 gets a
    // 450 by 800 outline.
    bool quarter = std::fabs(std::remainder(preview->Rotation(), 180.0f)) > 45.0f;
    rect->SetAnchors({ 0.5f, 0.5f }, { 0.5f, 0.5f });
    rect->SetPivot({ 0.5f, 0.5f });
    rect->SetAnchoredPosition({ 0, 0 });
    rect->SetSizeDelta(quarter ? Vec2 { local.height, local.width } : Vec2 { local.width, local.height });

    // Drawn at the pixel size it takes on the screen, so the line stays crisp.
    auto corners = rect->GetWorldCorners();
    int width = int(std::lround(std::fabs(corners[2].x - corners[0].x)));
    int height = int(std::lround(std::fabs(corners[2].y - corners[0].y)));
    // The index comes from the address, so overlay must be an element of overlays itself, never a
    // copy.
    auto& d = drawn[std::size_t(&overlay - overlays.data())];
    GuideShape shape = Shape(shownType);
    // Too small to draw; the previous texture and its record stay as they are until a usable size
    // comes.
    if (width < 8 || height < 8)
        return;
    if (view->GetTexture() && d.shape == shape && d.width == width && d.height == height)
        return;
    d = { shape, width, height };
    view->SetTexture(MakeGuideTexture(shape, width, height));
}
