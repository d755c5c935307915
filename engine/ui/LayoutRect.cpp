/*
 * Resolves anchors, pivot and size delta against the parent's rectangle and writes the result to
 * the object's local position. Reads and setters go through SyncFrame, which asks the parent for
 * its rectangle; that syncs the parent first, and so on up to the root. The last position written
 * is remembered, and a local position that differs from it means other code moved the object.
 */
#include "engine/ui/LayoutRect.h"

#include "engine/core/Engine.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/UiScaler.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {
Vec2 Lerp(Vec2 a, Vec2 b, Vec2 t) { return { a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y }; }
Vec2 Mul(Vec2 a, Vec2 b) { return { a.x * b.x, a.y * b.y }; }

const AspectFitter* ActiveFitter(const SceneObject& o)
{
    auto* f = o.GetComponent<AspectFitter>();
    return f && f->IsActiveAndEnabled() && f->Mode() != AspectMode::None ? f : nullptr;
}
}

void LayoutRect::SetAnchorMin(Vec2 v)
{
    // Adopts a move by other code while the old anchors still define the reference point; after
    // the change it would be measured from the wrong place. The second call re-derives the
    // position from the new anchors. The other setters follow the same order.
    Sync();
    anchorMin_ = v;
    Sync();
}

void LayoutRect::SetAnchorMax(Vec2 v)
{
    Sync();
    anchorMax_ = v;
    Sync();
}

void LayoutRect::SetAnchors(Vec2 min, Vec2 max)
{
    Sync();
    anchorMin_ = min;
    anchorMax_ = max;
    Sync();
}

void LayoutRect::SetPivot(Vec2 v)
{
    Sync();
    pivot_ = v;
    Sync();
}

void LayoutRect::SetSizeDelta(Vec2 v)
{
    Sync();
    sizeDelta_ = v;
    Sync();
}

Vec2 LayoutRect::AnchoredPosition() const
{
    Sync();
    return anchored_;
}

void LayoutRect::SetAnchoredPosition(Vec2 v)
{
    Frame f = SyncFrame();
    anchored_ = v;
    Vec2 pos = ReferencePoint(f) + v;
    auto& o = GetSceneObject();
    Vec3 local = o.LocalPosition();
    o.SetLocalPosition({ pos.x, pos.y, local.z });
    // Recorded so that the next sync does not take this write for an outside move.
    written_ = pos;
    hasWritten_ = true;
}

Vec2 LayoutRect::Size() const { return SizeIn(SyncFrame()); }

void LayoutRect::SetSize(Vec2 size)
{
    Frame f = ParentFrame();
    // In a parent 200 wide with anchors 0 to 0.5 the span is 100, so a width of 150 needs a delta
    // of 50.
    Vec2 span = Mul(anchorMax_ - anchorMin_, { f.parent.width, f.parent.height });
    SetSizeDelta(size - span);
}

void LayoutRect::Stretch()
{
    Sync();
    anchorMin_ = { 0, 0 };
    anchorMax_ = { 1, 1 };
    pivot_ = { 0.5f, 0.5f };
    sizeDelta_ = {};
    SetAnchoredPosition({});
}

Rect LayoutRect::LocalRect() const
{
    Vec2 size = SizeIn(SyncFrame());
    return { -pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y };
}

Affine2 LayoutRect::LocalToWorld() const
{
    Sync();
    return GetSceneObject().LocalToWorld();
}

std::array<Vec3, 4> LayoutRect::GetWorldCorners() const
{
    // Must come before the transform is read: it syncs the object's position and scale.
    Rect r = LocalRect();
    Affine2 m = GetSceneObject().LocalToWorld();
    float z = GetSceneObject().Position().z;
    auto at = [&](float x, float y) {
        Vec2 p = m.Apply({ x, y });
        return Vec3 { p.x, p.y, z };
    };
    return { at(r.x, r.y), at(r.x, r.y + r.height), at(r.x + r.width, r.y + r.height), at(r.x + r.width, r.y) };
}

Vec2 LayoutRect::ScreenToLocal(Vec2 p) const { return LocalToWorld().Inverse().Apply(p); }

bool LayoutRect::ContainsScreenPoint(Vec2 p) const
{
    Affine2 m = LocalToWorld();
    if (m.a * m.d - m.b * m.c == 0)
        return false; // scaled to nothing
    Rect r = LocalRect();
    Vec2 q = m.Inverse().Apply(p);
    return q.x >= r.x && q.x <= r.x + r.width && q.y >= r.y && q.y <= r.y + r.height;
}

LayoutRect* LayoutRect::ParentRect() const
{
    auto* p = GetSceneObject().Parent();
    return p ? p->GetComponent<LayoutRect>() : nullptr;
}

// A parent object without a LayoutRect leaves the rectangle empty at the origin. The screen and a
// UiScaler count only for an object without a parent.
LayoutRect::Frame LayoutRect::ParentFrame() const
{
    Frame f;
    auto& o = GetSceneObject();
    if (auto* p = o.Parent()) {
        if (auto* pr = p->GetComponent<LayoutRect>())
            f.parent = pr->LocalRect();
        return f;
    }
    Vec2 screen = o.GetEngine().Ui().ScreenSize();
    f.parent = { 0, 0, screen.x, screen.y };
    if (auto* scaler = o.GetComponent<UiScaler>(); scaler && scaler->IsActiveAndEnabled()) {
        f.scaledRoot = true;
        f.scale = scaler->ScaleFactor(screen);
    }
    return f;
}

Vec2 LayoutRect::SizeIn(const Frame& f) const
{
    Vec2 parentSize { f.parent.width, f.parent.height };
    // The object's scale multiplies this again: a screen 1920 wide at scale 2 gives 960 units.
    // Anchors, size delta and fitter play no part here.
    if (f.scaledRoot)
        return parentSize * (1.0f / f.scale);
    Vec2 size = Mul(anchorMax_ - anchorMin_, parentSize) + sizeDelta_;
    if (auto* fitter = ActiveFitter(GetSceneObject()))
        size = fitter->Fit(parentSize, size).size;
    return size;
}

Vec2 LayoutRect::ReferencePoint(const Frame& f) const
{
    Vec2 origin { f.parent.x, f.parent.y };
    Vec2 parentSize { f.parent.width, f.parent.height };
    // The local position lies outside the object's own scale, so it stays in screen pixels: pivot
    // 0.5 on a width of 1920 gives 960.
    if (f.scaledRoot)
        return Mul(pivot_, parentSize);
    // Only the flag is wanted, and it depends on the mode alone, so an empty size will do.
    if (auto* fitter = ActiveFitter(GetSceneObject()); fitter && fitter->Fit(parentSize, {}).fillsParent)
        return origin + Mul(pivot_, parentSize);
    return origin + Mul(Lerp(anchorMin_, anchorMax_, pivot_), parentSize);
}

void LayoutRect::Sync() const { SyncFrame(); }

LayoutRect::Frame LayoutRect::SyncFrame() const
{
    auto& o = GetSceneObject();
    Frame f = ParentFrame();
    Vec2 ref = ReferencePoint(f);
    Vec3 local = o.LocalPosition();
    // On the first sync nothing has been written yet, so the object's earlier position is ignored.
    if (hasWritten_ && local.XY() != written_)
        anchored_ = local.XY() - ref;
    bool forced = f.scaledRoot;
    if (auto* fitter = ActiveFitter(o); fitter && fitter->Fit({ f.parent.width, f.parent.height }, {}).fillsParent)
        forced = true;
    // A scaled root or a parent-filling fitter fixes the place, so an offset or outside move is
    // dropped.
    if (forced)
        anchored_ = {};
    Vec2 pos = ref + anchored_;
    if (pos != local.XY())
        o.SetLocalPosition({ pos.x, pos.y, local.z });
    written_ = pos;
    hasWritten_ = true;
    if (f.scaledRoot) {
        Vec3 s = o.LocalScale();
        if (s.x != f.scale || s.y != f.scale)
            o.SetLocalScale({ f.scale, f.scale, s.z });
    }
    return f;
}

}
