#pragma once

#include "engine/ui/UiElement.h"

namespace engine {

// Base of elements that follow drags. The UI system calls the three
// handlers with the pointer position in screen pixels: the drag start with
// the position where the pointer went down, so a dragged element can follow
// the whole movement; the drag end always arrives, even when the element
// went inactive during the drag.
class Draggable : public UiElement {
public:
    Draggable() = default;
    Draggable(const Draggable&) = default;

    bool ReceivesPointer() const override { return true; }
    bool ReceivesDrag() const override { return true; }

    void OnDragStart(Vec2) override { }
    void OnDrag(Vec2) override { }
    void OnDragEnd(Vec2) override { }
};

}
