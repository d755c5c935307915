#pragma once

#include "engine/core/Input.h"

namespace engine {
class SceneObject;
}
struct MainSceneRefs;

// Enter and Escape on a keyboard, where a person at a desk expects them:
// Escape is the screen's way back or a pop-up's "no", Enter the step the
// screen waits for. Nothing destructive has a key (deleting, resetting,
// retaking, leaving the editing screen).
void BindShortcutKeys(MainSceneRefs& refs);

// The key presses the control on this object (see engine::KeyShortcut).
void AddShortcutKey(engine::SceneObject& control, engine::Key key);
