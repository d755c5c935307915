/*
 * Empties the photo slots, all at once or the chosen one, and on each update works out from the
 * slots what the controls may do. Slots, buttons and hint are held as Ref handles, read anew with
 * Get at each use, and a null result is passed over. Both ways of emptying end in a cleanup
 * request to the device's asset service, which is left out when there is none.
 */
#include "app/flow/HomeController.h"

#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/Button.h"

using namespace engine;

void HomeController::SetButtonTransferer(engine::Button* b) { buttonTransferer = Ref<Button>(b); }
void HomeController::SetButtonReinitialiser(engine::Button* b) { buttonReinitialiser = Ref<Button>(b); }
void HomeController::SetItemDeleteCurrent(ViewBehaviour* v) { itemDeleteCurrent = Ref<ViewBehaviour>(v); }

namespace {

void Empty(ViewBehaviour& slot)
{
    slot.ActivateImage(false);
    slot.Dispose();
}

void RequestAssetCleanup(Engine& engine)
{
    if (auto& assets = engine.Device().assets)
        assets->Request();
}

}

std::vector<ViewBehaviour*> HomeController::ViewsBehaviour() const
{
    // A Ref that yields null stays in the result as a null pointer, so positions match the stored
    // ones.
    std::vector<ViewBehaviour*> out;
    for (auto& v : viewsBehaviour)
        out.push_back(v.Get());
    return out;
}

void HomeController::SetViewsBehaviour(const std::vector<ViewBehaviour*>& slots)
{
    viewsBehaviour.clear();
    for (auto* s : slots)
        viewsBehaviour.emplace_back(s);
}

void HomeController::ReInitialize()
{
    for (auto& v : viewsBehaviour)
        if (auto* slot = v.Get())
            Empty(*slot);
    RequestAssetCleanup(GetEngine());
}

void HomeController::ReInitializeItem()
{
    auto* slot = itemDeleteCurrent.Get();
    if (!slot) {
        Log::Warning("No slot chosen to delete", this);
        return;
    }
    Empty(*slot);
    RequestAssetCleanup(GetEngine());
}

bool HomeController::CheckOneImage() const
{
    for (auto& v : viewsBehaviour)
        if (auto* slot = v.Get(); slot && slot->HoldsPhoto())
            return true;
    return false;
}

void HomeController::OnUpdate()
{
    bool any = CheckOneImage();
    if (auto* b = buttonTransferer.Get())
        b->SetInteractable(any);
    if (auto* b = buttonReinitialiser.Get())
        b->SetInteractable(any);
    // The hint must be the opposite of any, so equal values mean it is in the wrong state: with a
    // photo held and the hint still shown, SetActive(false) follows.
    if (auto* o = transferReason.Get(); o && o->ActiveSelf() == any)
        o->SetActive(!any);
}

void HomeController::SetTransferReason(engine::SceneObject* o) { transferReason = engine::Ref<engine::SceneObject>(o); }
