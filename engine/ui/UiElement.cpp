#include "engine/ui/UiElement.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRect.h"

namespace engine {

bool UiElement::InteractableInHierarchy() const
{
    for (auto* o = &GetSceneObject(); o; o = o->Parent())
        for (auto* e : o->GetComponents<UiElement>())
            if (!e->interactable_)
                return false;
    return true;
}

LayoutRect* UiElement::Layout() const { return GetComponent<LayoutRect>(); }

bool UiElement::HitTest(Vec2 screen) const
{
    auto* r = Layout();
    return r && r->ContainsScreenPoint(screen);
}

}
