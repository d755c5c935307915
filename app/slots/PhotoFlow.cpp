/*
 * Searches by tag only while the cached reference is empty, keeping the flow as a component and
 * cross-casting back on return.
 */
#include "app/slots/PhotoFlow.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

PhotoFlow* FindPhotoFlow(engine::Engine& engine, engine::Ref<engine::Component>& cached)
{
    if (!cached)
        if (auto* o = engine.FindWithTag("CONTROLLER"))
            cached = engine::Ref<engine::Component>(dynamic_cast<engine::Component*>(o->GetComponent<PhotoFlow>()));
    return dynamic_cast<PhotoFlow*>(cached.Get());
}
