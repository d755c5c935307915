#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
class SceneObject;
}
class ViewBehaviour;

// The home screen: empties every slot or one chosen slot, and lets the
// transfer and reset controls be used only while a slot holds a photo.
class HomeController : public engine::Component {
public:
    QV_CLONEABLE(HomeController)

    // Scene values.
    std::vector<ViewBehaviour*> ViewsBehaviour() const;
    void SetViewsBehaviour(const std::vector<ViewBehaviour*>& slots);
    engine::Button* ButtonTransferer() const { return buttonTransferer.Get(); }
    void SetButtonTransferer(engine::Button* b);
    engine::Button* ButtonReinitialiser() const { return buttonReinitialiser.Get(); }
    void SetButtonReinitialiser(engine::Button* b);
    // Shown while the transfer control cannot be used, saying why.
    void SetTransferReason(engine::SceneObject* o);

    // The slot chosen for deletion (set by the slot's cross mark).
    ViewBehaviour* ItemDeleteCurrent() const { return itemDeleteCurrent.Get(); }
    void SetItemDeleteCurrent(ViewBehaviour* v);

    // Empties every slot.
    void ReInitialize();
    // Empties the chosen slot; with none chosen it warns and changes nothing.
    void ReInitializeItem();

protected:
    void OnUpdate() override;

private:
    bool CheckOneImage() const;

    std::vector<engine::Ref<ViewBehaviour>> viewsBehaviour;
    engine::Ref<engine::Button> buttonTransferer;
    engine::Ref<engine::Button> buttonReinitialiser;
    engine::Ref<ViewBehaviour> itemDeleteCurrent;
    engine::Ref<engine::SceneObject> transferReason;
};
