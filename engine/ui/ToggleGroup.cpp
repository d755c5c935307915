/*
 * Keeps the member toggles in joining order and turns the others off when one goes on. Turning off
 * runs through Toggle::SetIsOn(false), which does not report back to the group, so the two classes
 * call each other without a loop.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/ui/Toggle.h"

namespace engine {

ToggleGroup::ToggleGroup(const ToggleGroup& other)
    : Component(other)
    , allowSwitchOff_(other.allowSwitchOff_)
{
}

void ToggleGroup::RegisterToggle(Toggle& t)
{
    std::erase_if(toggles_, [](const Ref<Toggle>& r) { return r.IsNone(); });
    if (std::find(toggles_.begin(), toggles_.end(), &t) == toggles_.end())
        toggles_.emplace_back(&t);
}

void ToggleGroup::UnregisterToggle(Toggle& t)
{
    std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return r.IsNone() || r.Get() == &t; });
}

void ToggleGroup::NotifyToggleOn(Toggle& on, Notify notify)
{
    // ActiveToggles returns a list of its own, so a listener that makes a toggle join or leave
    // does not upset this loop.
    for (auto* t : ActiveToggles())
        if (t != &on)
            t->SetIsOn(false, notify);
}

std::vector<Toggle*> ToggleGroup::Toggles() const
{
    std::vector<Toggle*> out;
    for (auto& r : toggles_)
        if (auto* t = r.Get(); t && !t->IsDestroyed())
            out.push_back(t);
    return out;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const
{
    std::vector<Toggle*> out;
    for (auto* t : Toggles())
        if (t->IsOn())
            out.push_back(t);
    return out;
}

void ToggleGroup::SetAllTogglesOff(Notify notify)
{
    for (auto* t : ActiveToggles())
        t->SetIsOn(false, notify);
}

}
