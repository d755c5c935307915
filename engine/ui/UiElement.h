#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Input.h"
#include "engine/core/Math.h"

namespace engine {

class LayoutRect;
class Material;
class UiPainter;
class UiSystem;

// Base of the UI controls: something that draws into its object's
// LayoutRect and may take pointer and key input from the UiSystem.
//
// A control takes input and draws undimmed only while it is interactable
// in effect: it and every enabled UI element on its object and its
// ancestors are interactable (a non-interactable panel dims and locks what it holds).
class UiElement : public Component {
public:
    UiElement() = default;
    UiElement(const UiElement&) = default;

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool v) { interactable_ = v; }
    bool InteractableInHierarchy() const;

    // The LayoutRect on this object, or none.
    LayoutRect* Layout() const;

    // Shared drawing parameters. A material holding the bounds "_MinX",
    // "_MaxX", "_MinY" and "_MaxY" (fractions of the rect) makes the image
    // and texture views shade what lies outside them in its main colour.
    const std::shared_ptr<Material>& GetMaterial() const { return material_; }
    void SetMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

    // Whether the pointer routing may pick this element.
    virtual bool ReceivesPointer() const { return false; }
    // An element that blocks the pointer stops presses on it from reaching
    // what lies below (a pop-up's backdrop over the screen's controls).
    bool BlocksPointer() const { return blocksPointer_; }
    void SetBlocksPointer(bool v) { blocksPointer_ = v; }
    virtual bool ReceivesDrag() const { return false; }
    virtual bool Focusable() const { return false; }
    // While focused it wants typed text: the front end opens the system's
    // text input (an on-screen keyboard on a tablet) only then.
    virtual bool TakesText() const { return false; }
    virtual bool HitTest(Vec2 screen) const;

protected:
    friend class UiSystem;

    virtual void Draw(UiPainter&) const { }
    // Drawn after the whole scene (an open drop-down list).
    virtual void DrawOverlay(UiPainter&) const { }

    virtual void OnPointerDown(Vec2) { }
    virtual void OnPointerUp(Vec2) { }
    virtual void OnClick(Vec2) { }
    virtual void OnDragStart(Vec2) { }
    virtual void OnDrag(Vec2) { }
    virtual void OnDragEnd(Vec2) { }

    virtual void OnFocus() { }
    virtual void OnFocusLost() { }
    virtual void OnKey(Key) { }
    virtual void OnText(const std::string&) { }

    // The material's shading over box (see GetMaterial).
    void DrawMaterialBounds(UiPainter&, const LayoutRect&, Rect box) const;

private:
    bool interactable_ { true };
    bool blocksPointer_ { false };
    std::shared_ptr<Material> material_;
};

}
