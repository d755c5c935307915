/*
 * Keeps one side of a crop frame as both a world position and a ratio of the parent rectangle, and
 * sends the ratio to the crop material. A drag changes the position, CheckConstraints limits it,
 * and UpdateCropShader derives the ratio from it. When the parent rectangle changes the flow
 * reverses: FollowParent computes the position from the ratio. Handles find each other through
 * Handles() to keep their margin and to stay centred on their side. Init has to run before a
 * handle follows its parent.
 */
#include "app/editing/DragAndDropCropHandle.h"

#include "engine/core/SceneObject.h"
#include "engine/gfx/Material.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiElement.h"

using namespace engine;

// The stored list is searched again only when none of its handles is alive, so a sibling added or
// activated later is not picked up while an old one remains. Inactive handles are left out of the
// search.
std::vector<DragAndDropCropHandle*> DragAndDropCropHandle::Handles()
{
    std::vector<DragAndDropCropHandle*> live;
    for (auto& h : handles)
        if (auto* p = h.Get())
            live.push_back(p);
    if (!live.empty())
        return live;
    handles.clear();
    if (auto* parent = GetSceneObject().Parent())
        for (auto* h : parent->GetComponentsInChildren<DragAndDropCropHandle>(IncludeInactive::No)) {
            handles.emplace_back(h);
            live.push_back(h);
        }
    return live;
}

void DragAndDropCropHandle::SetRatio(float value)
{
    // Stored even when there is no image or material to receive it, as placement depends on it.
    ratio = value;
    if (auto* graphic = imageCrop.Get(); graphic && graphic->GetMaterial())
        graphic->GetMaterial()->SetFloat(CropHandleTypeName(type), value);
}

// Index 0 is used as the lower left corner and index 2 as the upper right. Without a parent
// rectangle all four are the same point, which gives a span of zero in UpdateCropShader.
std::array<Vec3, 4> DragAndDropCropHandle::ParentCorners() const
{
    auto* parent = GetSceneObject().Parent();
    auto* rect = parent ? parent->GetComponent<LayoutRect>() : nullptr;
    if (!rect) {
        Vec3 at = parent ? parent->Position() : Vec3 {};
        return { at, at, at, at };
    }
    return rect->GetWorldCorners();
}

// Puts the handle in the middle of its own side, the uncropped state: the closing UpdateCropShader
// then gives 0 for a min side and 1 for a max side.
void DragAndDropCropHandle::Init()
{
    auto corners = ParentCorners();
    Vec3 min = corners[0], max = corners[2];
    Vec3 centre = (min + max) * 0.5f;
    Vec3 at;
    switch (type) {
    case CropHandleType::_MinX: at = { min.x, centre.y, centre.z }; break;
    case CropHandleType::_MaxX: at = { max.x, centre.y, centre.z }; break;
    case CropHandleType::_MinY: at = { centre.x, min.y, centre.z }; break;
    case CropHandleType::_MaxY: at = { centre.x, max.y, centre.z }; break;
    }
    GetSceneObject().SetPosition(at);
    placedIn = { min, max };
    placed = true;
    UpdateCropShader();
}

// Returns true if the rectangle had changed and the handle was placed anew. Before Init it does
// nothing.
bool DragAndDropCropHandle::FollowParent()
{
    auto corners = ParentCorners();
    std::array<Vec3, 2> now { corners[0], corners[2] };
    if (!placed || now == placedIn)
        return false;
    PlaceAtRatio();
    return true;
}

void DragAndDropCropHandle::PlaceAtRatio()
{
    // Before Init the ratios are not yet the photo's.
    if (!placed)
        return;
    auto corners = ParentCorners();
    placedIn = { corners[0], corners[2] };
    placed = true;
    Vec3 min = placedIn[0], max = placedIn[1];
    // Across its axis the handle stands midway between the other two.
    float across = 0.5f;
    // Uses the neighbours' ratios, not their positions, because they may not have followed the new
    // rectangle yet. Ratios of 0.2 and 0.6 put this handle at 0.4 across.
    if (auto edges = GetEdgeHandlesTypes(type); GetHandleByType(edges[0]) && GetHandleByType(edges[1]))
        across = 0.5f * (GetHandleByType(edges[0])->Ratio() + GetHandleByType(edges[1])->Ratio());
    Vec3 at = GetSceneObject().Position();
    at.z = (min.z + max.z) * 0.5f;
    if (IsHorizontal()) {
        // With the parent from 100 to 500, a ratio of 0.25 gives 200.
        at.x = min.x + ratio * (max.x - min.x);
        at.y = min.y + across * (max.y - min.y);
    } else {
        at.y = min.y + ratio * (max.y - min.y);
        at.x = min.x + across * (max.x - min.x);
    }
    GetSceneObject().SetPosition(at);
}

void DragAndDropCropHandle::SavePosition()
{
    // Brings the handle up to date first, so that the position, ratio and rectangle saved below
    // belong together.
    FollowParent();
    savedPosition = GetSceneObject().Position();
    savedRatio = ratio;
    savedIn = placedIn;
}

void DragAndDropCropHandle::RestorePosition()
{
    FollowParent();
    if (placed && savedIn != placedIn) {
        // Saved in another rectangle: the ratio is what holds.
        ratio = savedRatio;
        // Makes the recorded rectangle differ from the present one, so the FollowParent call below
        // sees a change and places the handle by the restored ratio.
        placedIn = savedIn;
        FollowParent();
    } else {
        GetSceneObject().SetPosition(savedPosition);
    }
    UpdateCropShader();
}

void DragAndDropCropHandle::OnDrag(Vec2 pointer)
{
    if (!IsBeingDragged())
        return;
    // After a resize the drag's two start values belong to the old rectangle, so both are taken
    // again here.
    if (FollowParent()) {
        // The drag goes on from here, not from where the old rectangle had it.
        transformStartPosition = GetSceneObject().Position();
        startPosition = { pointer.x, pointer.y, 0 };
    }
    // The whole displacement since the drag began, so the constraints never
    // make the handle lag behind the finger.
    Vec3 at { pointer.x, pointer.y, 0 };
    // Unlike the base class, startPosition stays fixed. A handle starting at 100 with the pointer
    // at 10 is put at 140 for pointer 50; if it is held at 120, pointer 25 brings it to 115 at
    // once.
    GetSceneObject().SetPosition(transformStartPosition + (at - startPosition));
    CheckConstraints();
}

void DragAndDropCropHandle::OnUpdate()
{
    // Must come before UpdateCropShader: an old position measured against a new rectangle would
    // overwrite the ratio with a wrong one. The centring last moves the handle across its axis and
    // so leaves the ratio alone.
    FollowParent();
    UpdateCropShader();
    UpdateHandlePositionToEdgeMiddle();
}

// Both checks test the unlimited position and write to next, so a later one overrides an earlier
// one on the same axis.
void DragAndDropCropHandle::CheckConstraints()
{
    auto corners = ParentCorners();
    SceneObject* opposite = GetOppositeHandleTransform();
    Vec3 current = GetSceneObject().Position();
    Vec3 next = current;
    HandleCanNotBeOutsideParent(current, next, corners);
    // After the rectangle, so the margin to the opposite handle wins.
    if (opposite)
        HandleCanNotPassOppositeHandle(current, next, *opposite);
    GetSceneObject().SetPosition(next);
}

// Limits x and y whatever the handle's type, and leaves z as it was.
void DragAndDropCropHandle::HandleCanNotBeOutsideParent(Vec3 current, Vec3& next, const std::array<Vec3, 4>& corners)
{
    float left = corners[0].x, bottom = corners[0].y, right = corners[2].x, top = corners[2].y;
    if (current.x < left)
        next.x = left;
    if (current.x > right)
        next.x = right;
    if (current.y < bottom)
        next.y = bottom;
    if (current.y > top)
        next.y = top;
}

// Keeps marginHandles between opposite sides, along the handle's own axis. With _MaxX at 300 and a
// margin of 20, a _MinX handle dragged to 290 is put back to 280.
void DragAndDropCropHandle::HandleCanNotPassOppositeHandle(Vec3 current, Vec3& next, const SceneObject& opposite) const
{
    Vec3 o = opposite.Position();
    float m = marginHandles;
    switch (type) {
    case CropHandleType::_MinX:
        if (current.x > o.x - m)
            next.x = o.x - m;
        break;
    case CropHandleType::_MaxX:
        if (current.x < o.x + m)
            next.x = o.x + m;
        break;
    case CropHandleType::_MinY:
        if (current.y > o.y - m)
            next.y = o.y - m;
        break;
    case CropHandleType::_MaxY:
        if (current.y < o.y + m)
            next.y = o.y + m;
        break;
    }
}

CropHandleType DragAndDropCropHandle::GetOppositeHandleType(CropHandleType t)
{
    switch (t) {
    case CropHandleType::_MinX: return CropHandleType::_MaxX;
    case CropHandleType::_MaxX: return CropHandleType::_MinX;
    case CropHandleType::_MinY: return CropHandleType::_MaxY;
    case CropHandleType::_MaxY: return CropHandleType::_MinY;
    }
    return t;
}

// Gives the first match, or nullptr when that side has no live handle; callers must check.
DragAndDropCropHandle* DragAndDropCropHandle::GetHandleByType(CropHandleType t)
{
    for (auto* h : Handles())
        if (h->type == t)
            return h;
    return nullptr;
}

DragAndDropCropHandle* DragAndDropCropHandle::GetOppositeHandle() { return GetHandleByType(GetOppositeHandleType(type)); }

SceneObject* DragAndDropCropHandle::GetOppositeHandleTransform()
{
    auto* h = GetOppositeHandle();
    return h ? &h->GetSceneObject() : nullptr;
}

// The two sides that bound this handle's travel across its axis, min first.
std::array<CropHandleType, 2> DragAndDropCropHandle::GetEdgeHandlesTypes(CropHandleType t)
{
    if (t == CropHandleType::_MinX || t == CropHandleType::_MaxX)
        return { CropHandleType::_MinY, CropHandleType::_MaxY };
    return { CropHandleType::_MinX, CropHandleType::_MaxX };
}

// Gives both neighbours or an empty list, which is what HandleIsOnEdge tells apart by size.
std::vector<SceneObject*> DragAndDropCropHandle::GetEdgeHandlesTransforms()
{
    auto types = GetEdgeHandlesTypes(type);
    auto* first = GetHandleByType(types[0]);
    auto* second = GetHandleByType(types[1]);
    if (!first || !second)
        return {};
    return { &first->GetSceneObject(), &second->GetSceneObject() };
}

bool DragAndDropCropHandle::HandleIsOnEdge(const std::vector<SceneObject*>& transforms) { return transforms.size() == 2; }

void DragAndDropCropHandle::UpdateCropShader()
{
    auto corners = ParentCorners();
    Vec3 min = corners[0], max = corners[2];
    Vec3 at = GetSceneObject().Position();
    float span = IsHorizontal() ? max.x - min.x : max.y - min.y;
    // A rectangle with no extent yet (before its first layout) gives no
    // fraction; the ratio stays rather than turning into NaN.
    if (span == 0) {
        // Sends the kept value again, so the material still receives it.
        SetRatio(ratio);
        return;
    }
    // The inverse of the placing in PlaceAtRatio: 200 between 100 and 500 gives 0.25.
    SetRatio(IsHorizontal() ? (at.x - min.x) / span : (at.y - min.y) / span);
}

// Centres the handle between its two neighbours' positions, so it follows while one of them is
// dragged. If either is missing it stays where it is.
void DragAndDropCropHandle::UpdateHandlePositionToEdgeMiddle()
{
    auto edges = GetEdgeHandlesTransforms();
    Vec3 at = GetSceneObject().Position();
    if (HandleIsOnEdge(edges)) {
        if (IsHorizontal())
            at.y = 0.5f * (edges[1]->Position().y + edges[0]->Position().y);
        else
            at.x = 0.5f * (edges[0]->Position().x + edges[1]->Position().x);
    }
    GetSceneObject().SetPosition(at);
}
