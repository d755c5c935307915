/*
 * Moves an element with the pointer: a start claims the shared itemBeingDragged if it is free,
 * drags move only the element that holds it, and its end frees it again.
 */
#include "app/editing/DragAndDropBase.h"

#include "engine/core/SceneObject.h"

using namespace engine;

Ref<SceneObject> DragAndDropBase::itemBeingDragged;

bool DragAndDropBase::IsBeingDragged() const { return itemBeingDragged.Get() == &GetSceneObject(); }

void DragAndDropBase::OnDragStart(Vec2 pointer)
{
    if (itemBeingDragged)
        return;
    itemBeingDragged = Ref<SceneObject>(GetSceneObject());
    startPosition = { pointer.x, pointer.y, 0 };
    transformStartPosition = GetSceneObject().Position();
}

void DragAndDropBase::OnDrag(Vec2 pointer)
{
    if (!IsBeingDragged())
        return;
    Vec3 at { pointer.x, pointer.y, 0 };
    auto& o = GetSceneObject();
    o.SetPosition(o.Position() + (at - startPosition));
    // The next event then adds just its own step: pointer x 10, 14, 20 moves the element by 4,
    // then 6.
    startPosition = at;
}

void DragAndDropBase::OnDragEnd(Vec2)
{
    if (IsBeingDragged())
        itemBeingDragged.Reset();
}

void DragAndDropBase::OnDragValidate(Vec3, Vec3) { }
