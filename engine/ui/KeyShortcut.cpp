/*
 * Finds the control a key press acts on: the object's first pointer-receiving UI element.
 */
#include "engine/ui/KeyShortcut.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/UiElement.h"

namespace engine {

UiElement* KeyShortcut::Target() const
{
    for (auto* e : GetSceneObject().GetComponents<UiElement>())
        if (e->ReceivesPointer())
            return e;
    return nullptr;
}

}
