#pragma once

#include "engine/core/Ref.h"
#include "engine/gfx/Texture.h"

namespace engine {
class Component;
class Engine;
}
class ViewBehaviour;

// What capture and editing ask of the coordinator on the object tagged
// "CONTROLLER". They reach it through this, never through the coordinator's
// own header, so the coordinator can stand above them.
class PhotoFlow {
public:
    // The slot being captured or edited.
    virtual ViewBehaviour* ViewCurrent() const = 0;
    // The shutter's upright photo: fills the slot and opens editing.
    virtual void FinishTakePhoto(engine::TexturePtr photo) = 0;
    // The capture screen's way back.
    virtual void CancelTakePhoto() = 0;
    // From editing: the edited photo replaces the slot's, then home.
    virtual void FinishProcessPhoto(engine::TexturePtr texture) = 0;
    // From editing: capture again.
    virtual void RetakePhoto() = 0;
    // A component that stays active on every screen, for routines that must
    // outlive the screen that starts them.
    virtual engine::Component& RoutineHost() = 0;

protected:
    ~PhotoFlow() = default;
};

// The flow on the object tagged "CONTROLLER", remembered in `cached` while
// it lives; none when there is no such object.
PhotoFlow* FindPhotoFlow(engine::Engine& engine, engine::Ref<engine::Component>& cached);
