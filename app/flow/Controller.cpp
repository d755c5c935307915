/*
 * Switches between home, capture and editing around one piece of shared state, the current slot. A
 * touch stores the slot and leads to editing or to capture; the finished photo is written into
 * that slot and editing opens on it; the edited texture goes back into the same slot and home is
 * shown. FinishTakePhoto and FinishProcessPhoto therefore need a slot set beforehand, normally by
 * StartTakePhoto. The running start of the capture is kept in initRoutine, which a new capture or
 * a cancel stops.
 */
#include "app/flow/Controller.h"

#include <stdexcept>

#include "app/capture/ChangeRotation.h"
#include "app/capture/TakePhoto.h"
// Before the editing screen header, whose inline setters need them whole.
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/editing/PhotoQualityNotes.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/device/DeviceServices.h"

using namespace engine;

void Controller::SetHome(engine::SceneObject* o) { home = Ref<SceneObject>(o); }
void Controller::SetTakePhoto(::TakePhoto* t) { takePhoto = Ref<::TakePhoto>(t); }
void Controller::SetProcessPhoto(::ProcessPhotoController* p) { processPhoto = Ref<::ProcessPhotoController>(p); }
void Controller::SetViewCurrent(ViewBehaviour* v) { viewCurrent = Ref<ViewBehaviour>(v); }

namespace {

// Turns an empty reference into a std::logic_error that names the missing part, instead of a null
// dereference. The home object is tested with Get() instead, because the flow goes on without it.
template<class T>
T& Required(const Ref<T>& ref, const char* what)
{
    if (!ref)
        throw std::logic_error(std::string("The controller has no ") + what);
    return *ref;
}

void RequestAssetCleanup(Engine& engine)
{
    if (auto& assets = engine.Device().assets)
        assets->Request();
}

}

void Controller::StartTakePhoto(ViewBehaviour& viewTarget)
{
    if (auto* h = home.Get())
        h->SetActive(false);
    // Stored before the branch: whichever screen follows, its finishing call writes into this
    // slot.
    SetViewCurrent(&viewTarget);
    if (viewTarget.HoldsPhoto()) {
        Required(processPhoto, "editing screen").Init();
        return;
    }
    StartCapture();
}

void Controller::StartCapture()
{
    // A capture still starting is replaced, never run twice.
    initRoutine.Stop();
    initRoutine = StartRoutine(Required(takePhoto, "capture screen").Init());
}

void Controller::FinishTakePhoto(TexturePtr photo)
{
    // Looked up before the photo is moved, so a missing slot throws with nothing changed.
    auto& slot = Required(viewCurrent, "current slot");
    slot.SetTexture(std::move(photo));
    slot.ActivateImage(true);
    // Checked before editing opens, which warns about what the check found.
    if (auto* notes = GetSceneObject().GetComponent<PhotoQualityNotes>())
        notes->Check(slot);
    auto& editing = Required(processPhoto, "editing screen");
    editing.GetSceneObject().SetActive(true);
    editing.Init();
    RequestAssetCleanup(GetEngine());
}

void Controller::RetakePhoto()
{
    // viewCurrent is left as it is, so the next photo lands in the same slot.
    Required(processPhoto, "editing screen").GetSceneObject().SetActive(false);
    StartCapture();
}

void Controller::FinishProcessPhoto(TexturePtr texture)
{
    Required(viewCurrent, "current slot").SetTexture(std::move(texture));
    if (auto* p = processPhoto.Get())
        p->GetSceneObject().SetActive(false);
    if (auto* h = home.Get())
        h->SetActive(true);
}

void Controller::CancelTakePhoto()
{
    initRoutine.Stop();
    if (auto* h = home.Get())
        h->SetActive(true);
}

void Controller::ChangeRotationCustom() { (void)StartRoutine(ChangeRotationRoutine()); }

Routine Controller::ChangeRotationRoutine()
{
    // The waits put the two orientation changes in separate frames, the horizontal one first and
    // automatic rotation a frame later.
    co_await NextFrame {};
    ChangeRotation::ChangeHorizontal();
    co_await NextFrame {};
    ChangeRotation::ChangeAutoRotation();
}

void Controller::ChangeRotationVerticale() { ChangeRotation::ChangeVertical(); }

void Controller::ChangeRotationHorizontal() { ChangeRotation::ChangeHorizontal(); }
