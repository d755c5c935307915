#pragma once

#include "app/slots/PhotoFlow.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Texture.h"

namespace engine {
class SceneObject;
}
class ProcessPhotoController;
class TakePhoto;
class ViewBehaviour;

// Moves the application between home, capture and editing, on the object
// tagged "CONTROLLER". That object stays active on every screen, so the
// routines started here (the capture's Init, the orientation routine) go on
// while screens are switched.
class Controller : public engine::Component, public PhotoFlow {
public:
    QV_CLONEABLE(Controller)

    // Scene values.
    engine::SceneObject* Home() const { return home.Get(); }
    void SetHome(engine::SceneObject* o);
    ::TakePhoto* TakePhoto() const { return takePhoto.Get(); }
    void SetTakePhoto(::TakePhoto* t);
    ::ProcessPhotoController* ProcessPhoto() const { return processPhoto.Get(); }
    void SetProcessPhoto(::ProcessPhotoController* p);

    // The slot being captured or edited.
    ViewBehaviour* ViewCurrent() const override { return viewCurrent.Get(); }
    void SetViewCurrent(ViewBehaviour* v);

    // A touch on a slot: editing for a filled slot, capture for an empty one.
    void StartTakePhoto(ViewBehaviour& viewTarget);
    // The shutter's upright photo: fills the slot and opens editing.
    void FinishTakePhoto(engine::TexturePtr photo) override;
    // From editing: capture again; the slot keeps its photo until the shot.
    void RetakePhoto() override;
    // From editing: the edited photo replaces the slot's, then home.
    void FinishProcessPhoto(engine::TexturePtr texture) override;
    // The capture screen's way back: the capture's Init stops for good and
    // home shows again, the slot as it was.
    void CancelTakePhoto() override;
    engine::Component& RoutineHost() override { return *this; }

    // Orientation commands for controls.
    void ChangeRotationCustom();
    void ChangeRotationVerticale();
    void ChangeRotationHorizontal();

private:
    void StartCapture();
    engine::Routine ChangeRotationRoutine();

    engine::Ref<engine::SceneObject> home;
    engine::Ref<::TakePhoto> takePhoto;
    engine::Ref<::ProcessPhotoController> processPhoto;
    engine::Ref<ViewBehaviour> viewCurrent;
    engine::RoutineHandle initRoutine;
};
