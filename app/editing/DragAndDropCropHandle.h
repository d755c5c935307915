#pragma once

#include <array>
#include <vector>

#include "app/editing/CropHandleType.h"
#include "app/editing/DragAndDropBase.h"

namespace engine {
class UiElement;
}

// One of the four handles of the crop frame, on one side of its parent's
// rectangle (the displayed photo). It moves along its axis, stays inside
// the rectangle and at least MarginHandles() from the opposite handle, and
// re-centres itself between the two other handles every frame. Its ratio,
// the position along its axis as a fraction of the rectangle, goes into the
// crop display's material as the float named after its side.
//
// Positions are world positions and drags add pointer displacements in
// screen pixels to them: the handles live on screen-space UI, where one
// world unit is one screen pixel (a scaled canvas keeps that, its scale
// being part of the world transform).
class DragAndDropCropHandle : public DragAndDropBase {
public:
    QV_CLONEABLE(DragAndDropCropHandle)

    // Scene values.
    engine::UiElement* ImageCrop() const { return imageCrop.Get(); }
    void SetImageCrop(engine::UiElement* graphic) { imageCrop = engine::Ref<engine::UiElement>(graphic); }
    CropHandleType Type() const { return type; }
    void SetType(CropHandleType t) { type = t; }
    float MarginHandles() const { return marginHandles; }
    void SetMarginHandles(float m) { marginHandles = m; }

    // The active crop handles below this handle's parent (itself included),
    // looked up while none are known.
    std::vector<DragAndDropCropHandle*> Handles();
    bool IsHorizontal() const { return type == CropHandleType::_MinX || type == CropHandleType::_MaxX; }
    float Ratio() const { return ratio; }
    // Also writes the ratio into the crop display's material.
    void SetRatio(float value);

    // At the middle of its side of the parent rectangle, ratio updated.
    void Init();
    // Where the parent rectangle has moved or changed its size since the
    // handle was last placed, the handle goes to where its ratios put it in
    // the new rectangle: the crop stays the same part of the photo when the
    // screen turns, shown or not. True when it moved.
    bool FollowParent();
    // Where its ratio and those of the other two sides put it.
    void PlaceAtRatio();
    void SavePosition();
    // Back to the saved position, ratio updated.
    void RestorePosition();
    engine::SceneObject* GetOppositeHandleTransform();
    // The two edge handles (bottom then top, or left then right), or none
    // unless both exist.
    std::vector<engine::SceneObject*> GetEdgeHandlesTransforms();

    void OnDrag(engine::Vec2 pointer) override;

protected:
    void OnUpdate() override;

private:
    // Left/bottom corner 0, right/top corner 2 of the parent rectangle.
    std::array<engine::Vec3, 4> ParentCorners() const;
    void CheckConstraints();
    static void HandleCanNotBeOutsideParent(engine::Vec3 current, engine::Vec3& next,
        const std::array<engine::Vec3, 4>& corners);
    void HandleCanNotPassOppositeHandle(engine::Vec3 current, engine::Vec3& next, const engine::SceneObject& opposite) const;
    DragAndDropCropHandle* GetOppositeHandle();
    static CropHandleType GetOppositeHandleType(CropHandleType t);
    DragAndDropCropHandle* GetHandleByType(CropHandleType t);
    static std::array<CropHandleType, 2> GetEdgeHandlesTypes(CropHandleType t);
    void UpdateCropShader();
    void UpdateHandlePositionToEdgeMiddle();
    static bool HandleIsOnEdge(const std::vector<engine::SceneObject*>& transforms);

    engine::Ref<engine::UiElement> imageCrop;
    CropHandleType type { CropHandleType::_MinX };
    float marginHandles { 20 };
    std::vector<engine::Ref<DragAndDropCropHandle>> handles;
    float ratio { 0 };
    engine::Vec3 savedPosition {};
    float savedRatio { 0 };
    // The parent's corners 0 and 2 when the handle was last placed.
    std::array<engine::Vec3, 2> placedIn {};
    std::array<engine::Vec3, 2> savedIn {};
    bool placed { false };
};
