#pragma once

#include "engine/core/Component.h"
#include "engine/core/Input.h"

namespace engine {

class UiElement;

// Lets a key press the control on its object as a tap would: Escape for a
// screen's way back or a pop-up's "no", Enter for the step a screen waits
// for. The UiSystem gives a key that no focused control takes to the
// topmost shortcut whose control a tap could reach at that moment, so a
// pop-up's shortcut wins over the screen's behind it, and a pop-up without
// one keeps the key from reaching what it covers.
class KeyShortcut : public Component {
public:
    QV_CLONEABLE(KeyShortcut)

    Key TriggerKey() const { return key_; }
    void SetTriggerKey(Key key) { key_ = key; }

    // The first control on the object that takes taps, or none.
    UiElement* Target() const;

private:
    Key key_ { Key::Unknown };
};

}
