#include "app/editing/ProcessPhotoController.h"

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhoto.h"
#include "app/editing/SaveImageCrop.h"
#include "app/editing/UndoRedo.h"
#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/gfx/Material.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Button.h"
#include "lib/ui/TextTranslate.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"

#include "app/slots/PhotoFlow.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/View.h"
#include "app/slots/ViewBehaviour.h"

using namespace engine;

namespace {

void RequestAssetCleanup(Engine& engine, AssetCleanup::Pools pools = AssetCleanup::Pools::Trim)
{
    if (engine.Device().assets)
        engine.Device().assets->Request(pools);
}


}

PhotoFlow* ProcessPhotoController::Controller() { return FindPhotoFlow(GetEngine(), controller); }

SaveImageCrop* ProcessPhotoController::ImageCrop()
{
    if (!imageCrop)
        if (auto* view = image.Get())
            imageCrop = Ref<SaveImageCrop>(view->GetComponent<SaveImageCrop>());
    return imageCrop.Get();
}

std::vector<DragAndDropCropHandle*> ProcessPhotoController::Handles()
{
    std::vector<DragAndDropCropHandle*> live;
    for (auto& h : handles)
        if (auto* p = h.Get())
            live.push_back(p);
    if (!handles.empty() || !image)
        return live;
    for (auto* h : image->GetSceneObject().GetComponentsInChildren<DragAndDropCropHandle>(IncludeInactive::Yes)) {
        handles.emplace_back(h);
        live.push_back(h);
    }
    return live;
}

TexturePtr ProcessPhotoController::Shown() const
{
    auto* view = image.Get();
    return view ? view->GetTexture() : nullptr;
}

void ProcessPhotoController::Show(TexturePtr texture)
{
    if (auto* view = image.Get())
        view->SetTexture(std::move(texture));
}

void ProcessPhotoController::SetMaterialColor(Color c)
{
    if (auto* view = image.Get(); view && view->GetMaterial())
        view->GetMaterial()->SetMainColor(c);
}

void ProcessPhotoController::SetHistoryButtons(const std::vector<Button*>& undo, const std::vector<Button*>& redo)
{
    undoButtons.clear();
    redoButtons.clear();
    for (auto* b : undo)
        undoButtons.emplace_back(b);
    for (auto* b : redo)
        redoButtons.emplace_back(b);
    UpdateHistoryButtons();
}

void ProcessPhotoController::SetTitle(TextTranslate* t) { title = Ref<TextTranslate>(t); }

void ProcessPhotoController::UpdateHistoryButtons()
{
    auto& history = UndoRedo::Instance();
    for (auto& b : undoButtons)
        if (auto* p = b.Get())
            p->SetInteractable(history.CanUndo());
    for (auto& b : redoButtons)
        if (auto* p = b.Get())
            p->SetInteractable(history.CanRedo());
}

void ProcessPhotoController::OnUpdate() { UpdateHistoryButtons(); }

bool ProcessPhotoController::HasEdits() const
{
    return cropping || imageOriginal || UndoRedo::Instance().StateCount() > 0;
}

void ProcessPhotoController::Init()
{
    EndActivities();
    auto* c = Controller();
    ViewBehaviour* slot = c ? c->ViewCurrent() : nullptr;
    if (auto* t = title.Get(); t && slot) {
        t->SetLabel(SlotKindOf(slot->TypeView()).labelKey);
        t->CheckLanguage();
    }
    TexturePtr texture = slot ? slot->View().Texture() : nullptr;
    Show(texture);
    if (auto* view = image.Get(); view && texture)
        if (auto* fitter = view->GetComponent<AspectFitter>())
            fitter->SetAspectRatio(float(texture->Width()) / float(texture->Height()));
    ActivateTools();
    GetSceneObject().SetActive(true);
    StartRoutine(SetUpHandles());
}

Routine ProcessPhotoController::SetUpHandles()
{
    // One frame on, the photo's rectangle has its new aspect ratio.
    co_await NextFrame {};
    for (auto* h : Handles())
        h->Init();
}

void ProcessPhotoController::ActivateTools()
{
    auto* c = Controller();
    bool vertical = c && c->ViewCurrent() && c->ViewCurrent()->IsVertical();
    if (auto* o = toolsVertical.Get())
        o->SetActive(vertical);
    if (auto* o = tools.Get())
        o->SetActive(!vertical);
}

void ProcessPhotoController::HideHandles()
{
    SetMaterialColor(colorValidate);
    ActivateCropHandles(false);
}

void ProcessPhotoController::ActivateCropHandles(bool active)
{
    for (auto* h : Handles())
        h->GetSceneObject().SetActive(active);
}

void ProcessPhotoController::EndActivities()
{
    if (cropping) {
        cropping = false;
        HideHandles();
    }
    imageOriginal.reset();
    if (auto* s = slider.Get())
        s->SetValue(0, Notify::No);
}

void ProcessPhotoController::InitCrop()
{
    // A second press while cropping would save a second snapshot that no
    // cancel removes.
    if (cropping)
        return;
    auto* crop = ImageCrop();
    TexturePtr shown = Shown();
    if (!crop || !shown)
        return;
    SetMaterialColor(colorCrop);
    ActivateCropHandles(true);
    // The frame shows the bounds in effect, also those an undo or a flip
    // wrote while the handles were hidden.
    for (auto* h : Handles())
        h->PlaceAtRatio();
    for (auto* h : Handles())
        h->SavePosition();
    UndoRedo::Instance().SaveState(shown, *crop);
    cropping = true;
}

void ProcessPhotoController::ValidateCrop()
{
    cropping = false;
    HideHandles();
}

void ProcessPhotoController::CancelCrop()
{
    // Without a crop under way there is no saved position and no snapshot of
    // this crop to take back.
    if (!cropping)
        return;
    cropping = false;
    for (auto* h : Handles())
        h->RestorePosition();
    HideHandles();
    UndoRedo::Instance().RemoveLastState();
}

void ProcessPhotoController::InitProcessBrightness() { InitProcessMode(Mode::BRIGHTNESS); }

void ProcessPhotoController::InitProcessContrast() { InitProcessMode(Mode::CONTRAST); }

void ProcessPhotoController::InitProcessMode(Mode mode)
{
    auto* crop = ImageCrop();
    TexturePtr shown = Shown();
    if (!crop || !shown)
        return;
    // The photo as shown, a preview under way included: switching from
    // brightness to contrast keeps the brightness seen, with its own snapshot.
    imageOriginal = ProcessPhoto::Clone(shown);
    currentMode = mode;
    UndoRedo::Instance().SaveState(shown, *crop);
    RequestAssetCleanup(GetEngine());
}

void ProcessPhotoController::UpdateValueSlider(Slider& s)
{
    // No kept copy: the adjustment has ended (the slider's reset to 0 lands here too).
    if (imageOriginal) {
        if (currentMode == Mode::CONTRAST)
            Show(ProcessPhoto::UpdateContrast(imageOriginal, s.Value()));
        else if (currentMode == Mode::BRIGHTNESS)
            Show(ProcessPhoto::UpdateBrightness(imageOriginal, s.Value()));
    }
    // The previous preview's buffer stays pooled for the next step; leaving
    // the screen trims the pool.
    RequestAssetCleanup(GetEngine(), AssetCleanup::Pools::Keep);
}

void ProcessPhotoController::FinishBrightnessContrast(Slider& s)
{
    imageOriginal.reset();
    s.SetValue(0);
    RequestAssetCleanup(GetEngine());
}

void ProcessPhotoController::CancelProcessBrightnessContrast()
{
    // Accepted or cancelled already (a double press): the photo shown is the
    // one to keep and the newest snapshot belongs to an earlier edit.
    if (!imageOriginal)
        return;
    Show(imageOriginal);
    UndoRedo::Instance().RemoveLastState();
    imageOriginal.reset();
    RequestAssetCleanup(GetEngine());
}

void ProcessPhotoController::Undo()
{
    auto* crop = ImageCrop();
    TexturePtr shown = Shown();
    if (!crop || !shown)
        return;
    UndoRedoApplyState(UndoRedo::Instance().Undo(shown, *crop));
}

void ProcessPhotoController::Redo() { UndoRedoApplyState(UndoRedo::Instance().Redo()); }

void ProcessPhotoController::UndoRedoApplyState(const UndoRedoState* state)
{
    auto* crop = ImageCrop();
    if (state && image && crop)
        state->Apply(*image, *crop);
}

void ProcessPhotoController::Mirror()
{
    auto* crop = ImageCrop();
    TexturePtr shown = Shown();
    // Not while a crop or an adjustment waits for its confirm or cancel.
    if (!crop || !shown || cropping || imageOriginal)
        return;
    UndoRedo::Instance().SaveState(shown, *crop);
    Show(ProcessPhoto::Mirror(shown));
    auto* left = crop->ButtonCropLeft();
    auto* right = crop->ButtonCropRight();
    if (left && right) {
        float l = left->Ratio(), r = right->Ratio();
        left->SetRatio(1 - r);
        right->SetRatio(1 - l);
        for (auto* h : Handles())
            h->PlaceAtRatio();
    }
    RequestAssetCleanup(GetEngine());
}

void ProcessPhotoController::SaveModifications()
{
    auto* crop = ImageCrop();
    if (!crop)
        return;
    EndActivities();
    TexturePtr t = crop->GetTexture();
    UndoRedo::Instance().Clear();
    if (auto* c = Controller())
        c->FinishProcessPhoto(t);
    t.reset();
    Show(nullptr);
    RequestAssetCleanup(GetEngine());
}

void ProcessPhotoController::RetakePhoto()
{
    EndActivities();
    UndoRedo::Instance().Clear();
    // Nothing of this photo stays on the screen while the camera runs.
    Show(nullptr);
    RequestAssetCleanup(GetEngine());
    if (auto* c = Controller())
        c->RetakePhoto();
}
