/*
 * Holds an on/off state and keeps it in step with an optional group. Turning on goes to the group,
 * which turns the others off through their own SetIsOn, before this toggle tells its listeners.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/CloneMap.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void Toggle::SetIsOn(bool on, Notify notify)
{
    if (on == isOn_)
        return;
    // Set before the group is told, so listeners of the toggles going off already find this one
    // on.
    isOn_ = on;
    if (on)
        if (auto* g = group_.Get())
            g->NotifyToggleOn(*this, notify);
    if (notify == Notify::Yes)
        onValueChanged.Invoke(this, isOn_);
}

void Toggle::SetGroup(ToggleGroup* group)
{
    if (auto* old = group_.Get(); old && old != group)
        old->UnregisterToggle(*this);
    group_ = Ref<ToggleGroup>(group);
    if (group) {
        group->RegisterToggle(*this);
        if (isOn_)
            group->NotifyToggleOn(*this);
    }
}

void Toggle::RemapRefs(const CloneMap& map) { map.Remap(group_); }

void Toggle::OnEnable()
{
    // A clone joins its group here: its own copy of a group cloned with it,
    // or its original's group outside the clone.
    if (auto* g = group_.Get()) {
        // A toggle that is enabled again is still listed; joining anew while on would turn the
        // others off.
        auto members = g->Toggles();
        if (std::find(members.begin(), members.end(), this) == members.end())
            SetGroup(g);
    }
}

void Toggle::OnDestroy()
{
    if (auto* g = group_.Get())
        g->UnregisterToggle(*this);
}

void Toggle::OnClick(Vec2)
{
    if (isOn_ && group_ && !group_->AllowSwitchOff())
        return;
    SetIsOn(!isOn_);
}

void Toggle::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect rect = r->LocalRect();
    // A 100 by 20 rect gives a 20 by 20 box at its left edge, with a 12 by 12 mark inset by 4.
    float side = std::min(rect.width, rect.height);
    Rect box { rect.x, rect.y + (rect.height - side) * 0.5f, side, side };
    p.FillRect(*r, box, box_);
    if (isOn_) {
        float inset = side * 0.2f;
        p.FillRect(*r, { box.x + inset, box.y + inset, side - 2 * inset, side - 2 * inset }, check_);
    }
}

}
