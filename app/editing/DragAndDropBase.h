#pragma once

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/ui/Draggable.h"

namespace engine {
class SceneObject;
}

// A UI element that follows drags. One element is dragged at a time in the
// whole application: a drag that starts while another element is being
// dragged is ignored for its whole length.
class DragAndDropBase : public engine::Draggable {
public:
    QV_CLONEABLE(DragAndDropBase)

    // The element being dragged now, or none.
    static engine::SceneObject* ItemBeingDragged() { return itemBeingDragged.Get(); }

    void OnDragStart(engine::Vec2 pointer) override;
    void OnDrag(engine::Vec2 pointer) override;
    void OnDragEnd(engine::Vec2 pointer) override;
    // A place for a subclass to accept a drop; nothing calls it.
    virtual void OnDragValidate(engine::Vec3 currentPosition, engine::Vec3 movement);

protected:
    bool IsBeingDragged() const;

    static engine::Ref<engine::SceneObject> itemBeingDragged;
    engine::Vec3 startPosition {};
    engine::Vec3 transformStartPosition {};
};
