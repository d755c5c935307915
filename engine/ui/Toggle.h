#pragma once

#include "engine/core/Ref.h"
#include "engine/gfx/Color.h"
#include "engine/ui/Listeners.h"
#include "engine/ui/UiElement.h"

namespace engine {

class ToggleGroup;

// An on/off switch; a click flips it. In a group, turning one on turns the
// group's others off, and a click cannot turn off the group's last toggle
// unless the group allows switching off. Code may always turn a toggle off.
class Toggle : public UiElement {
public:
    QV_CLONEABLE(Toggle)
    void RemapRefs(const CloneMap& map) override;

    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on, Notify notify = Notify::Yes);

    ToggleGroup* Group() const { return group_.Get(); }
    // Joins the group (leaving the previous one); nullptr leaves.
    void SetGroup(ToggleGroup* group);

    Listeners<bool> onValueChanged;

    Color BoxColor() const { return box_; }
    void SetBoxColor(Color c) { box_ = c; }
    Color CheckColor() const { return check_; }
    void SetCheckColor(Color c) { check_ = c; }

    bool ReceivesPointer() const override { return true; }

protected:
    void OnEnable() override;
    void OnDestroy() override;
    void Draw(UiPainter&) const override;
    void OnClick(Vec2) override;

private:
    bool isOn_ { false };
    Ref<ToggleGroup> group_;
    Color box_ { Color::White() };
    Color check_ { 0.2f, 0.45f, 0.85f, 1 };
};

}
