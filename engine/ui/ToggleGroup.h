#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Listeners.h"

namespace engine {

class Toggle;

// Keeps at most one of its toggles on.
class ToggleGroup : public Component {
public:
    ToggleGroup() = default;
    // A copy starts with no toggles; its own toggles join it as they are enabled.
    ToggleGroup(const ToggleGroup& other);
    QV_CLONEABLE(ToggleGroup)

    bool AllowSwitchOff() const { return allowSwitchOff_; }
    void SetAllowSwitchOff(bool v) { allowSwitchOff_ = v; }

    // Use Toggle::SetGroup; these keep the membership list.
    void RegisterToggle(Toggle& t);
    void UnregisterToggle(Toggle& t);
    // Turns every other toggle of the group off.
    void NotifyToggleOn(Toggle& t, Notify notify = Notify::Yes);

    // The group's toggles in the order they joined, living ones only.
    std::vector<Toggle*> Toggles() const;
    // Those that are on, in the same order.
    std::vector<Toggle*> ActiveToggles() const;
    bool AnyTogglesOn() const { return !ActiveToggles().empty(); }
    void SetAllTogglesOff(Notify notify = Notify::Yes);

private:
    std::vector<Ref<Toggle>> toggles_;
    bool allowSwitchOff_ { false };
};

}
