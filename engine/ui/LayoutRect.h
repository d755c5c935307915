#pragma once

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class AspectFitter;

// The rectangle of a UI element inside its parent's rectangle.
//
// Anchors are fractions of the parent rectangle; the size is the anchors'
// span plus SizeDelta(); the pivot is a fraction of the own rectangle, and
// AnchoredPosition() places the pivot relative to the anchors' reference
// point. The parent rectangle is the parent object's LayoutRect, or the
// screen for a root (a root carrying a UiScaler covers the screen in its
// scaled units). A parent without a LayoutRect counts as an empty rectangle
// at its origin.
//
// The pivot sits at the scene object's local position, so rotation and scale
// of the object (and its ancestors) apply to the rectangle, and code that
// moves the object by its position moves the rectangle. The anchored
// position follows such moves: whenever the rectangle is read, a changed
// local position is adopted as the new anchored position, and otherwise the
// local position is re-derived (so a resized parent moves its children).
// A new rect starts at its anchored position (0, 0 until set), wherever its
// object stood before.
class LayoutRect : public Component {
public:
    QV_CLONEABLE(LayoutRect)

    Vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vec2 v);
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 v);
    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 v);
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 v);

    // The rectangle's size in its own units (before the object's scale).
    Vec2 Size() const;
    // Sets the size delta that gives this size with the current anchors.
    void SetSize(Vec2 size);
    // Fills the parent: anchors 0..1, no size delta, centred.
    void Stretch();

    // The rectangle in its own units with the pivot at the origin.
    Rect LocalRect() const;
    // The world transform of the own units (the object's, after layout).
    Affine2 LocalToWorld() const;
    // 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; z is the
    // object's world z.
    std::array<Vec3, 4> GetWorldCorners() const;
    bool ContainsScreenPoint(Vec2 p) const;
    // A screen point in the own units (pivot at the origin).
    Vec2 ScreenToLocal(Vec2 p) const;

    // The parent's rectangle, or none for a root or a parent without one.
    LayoutRect* ParentRect() const;

    // Brings the object's position (and, for a scaled root, its scale) in
    // line with the layout. Every read above does this first.
    void Sync() const;

protected:
    void RefreshTransform() const override { Sync(); }

private:
    struct Frame {
        Rect parent {}; // the parent rectangle in the parent's own units
        bool scaledRoot { false };
        float scale { 1 };
        const AspectFitter* fitter { nullptr }; // active, on this object
        bool fillsParent { false };
    };
    Frame ParentFrame() const;
    // Sync, giving the parent frame it used: each read asks the parent once,
    // so a read costs one pass up the tree.
    Frame SyncFrame() const;
    Vec2 SizeIn(const Frame& f) const;
    Vec2 ReferencePoint(const Frame& f) const;

    Vec2 anchorMin_ { 0.5f, 0.5f };
    Vec2 anchorMax_ { 0.5f, 0.5f };
    Vec2 pivot_ { 0.5f, 0.5f };
    Vec2 sizeDelta_ { 100, 100 };
    mutable Vec2 anchored_ {};
    mutable Vec2 written_ {};
    mutable bool hasWritten_ { false };
};

}
