#pragma once

#include <map>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Engine;
class DrawList;
class DropDown;
class SceneObject;
class UiElement;

// Routes queued input to the UI controls and collects their draw list.
//
// A press goes to the topmost element under the pointer that takes pointer
// input and is interactable in effect; topmost is drawn last, that is later
// in hierarchy pre-order. Releasing over the pressed element clicks it
// unless a drag started: moving a pressed element that takes drags farther
// than the drag threshold starts one (reported at the press position), and the drag end reaches the element
// even if it went inactive meanwhile, so no drag is left open. An element
// made non-interactable (or whose parent is) during its press or drag gets
// nothing more of it: no move, no drag end, no release, no click. Keys and text
// go to the focused element; Escape there only drops the focus (a text
// field ends its edit). With nothing focused, Enter and Escape press the
// topmost KeyShortcut for them whose control a tap at its centre would
// reach. An open drop-down list takes the next press: on an item it picks
// on release, elsewhere it closes the list; Escape closes it too.
class UiSystem {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem();

    // The screen in pixels, the parent rectangle of root LayoutRects: the
    // device screen's size (which turns with its orientation). The front end
    // sets it when the window changes.
    Vec2 ScreenSize() const;
    void SetScreenSize(Vec2 size);
    float DragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(float pixels) { dragThreshold_ = pixels; }

    // Called in the frame's input step with the input queued since the last frame.
    void Deliver(std::vector<InputEvent>& events);
    // Clears out and fills it with this frame's drawing, back to front.
    void BuildDrawList(DrawList& out);

    // The element the pointer routing picks at a screen point, or none.
    UiElement* ElementAt(Vec2 screen) const;
    // The last pointer position seen, in screen pixels.
    Vec2 PointerPosition() const { return pointerPosition_; }

    UiElement* Focused() const { return focused_.Get(); }
    // Moves the focus; the element losing it is told (a text field ends its edit).
    void SetFocus(UiElement* element);
    // The focused element, while it is usable and takes typed text.
    UiElement* TextTarget() const;
    DropDown* OpenDropDown() const;
    void SetOpenDropDown(DropDown* dropDown);

private:
    struct Pointer {
        Ref<UiElement> pressed;
        Vec2 pressAt {};
        bool dragging { false };
        int listItem { -1 }; // pressed on an item of the open drop-down list
        bool onList { false };
    };
    void OnPointer(const PointerInput& in);
    void OnKey(const KeyInput& in);
    void PressShortcut(Key key);
    void OnText(const TextInput& in);
    bool Usable(const UiElement* e) const;
    void DropUnusableFocus();

    Engine& engine_;
    Vec2 screenSize_ { 1280, 720 }; // while there is no device screen
    float dragThreshold_ { 3 };
    Vec2 pointerPosition_ {};
    std::map<int, Pointer> pointers_;
    Ref<UiElement> focused_;
    Ref<UiElement> openDropDown_;
};

}
