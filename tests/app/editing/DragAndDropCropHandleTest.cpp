#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/editing/DragAndDropCropHandle.h"
#include "engine/gfx/Material.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// A 400 x 300 photo at (100, 100) on a screen-space UI, its four handles
// placed by Init: left (100, 250), right (500, 250), bottom (300, 100),
// top (300, 400).
struct Frame : ::testing::Test {
    Frame()
    {
        h.Engine().Ui().SetScreenSize({ 1280, 720 });
        photo = &h.Create("photo");
        auto& r = photo->AddComponent<LayoutRect>();
        r.SetAnchors({ 0, 0 }, { 0, 0 });
        r.SetPivot({ 0, 0 });
        r.SetSizeDelta({ 400, 300 });
        r.SetAnchoredPosition({ 100, 100 });
        image = &photo->AddComponent<TextureView>();
        image->SetMaterial(std::make_shared<Material>());
        const CropHandleType types[] = { CropHandleType::_MinX, CropHandleType::_MaxX, CropHandleType::_MinY,
            CropHandleType::_MaxY };
        for (int i = 0; i < 4; ++i) {
            auto& o = h.Create(CropHandleTypeName(types[i]), photo);
            o.AddComponent<LayoutRect>().SetSizeDelta({ 60, 60 });
            handles[i] = &o.AddComponent<DragAndDropCropHandle>();
            handles[i]->SetType(types[i]);
            handles[i]->SetImageCrop(image);
        }
        h.Step();
        for (auto* hd : handles)
            hd->Init();
    }
    Vec2 At(int i) { return handles[i]->GetSceneObject().Position().XY(); }
    float Bound(const char* side) { return image->GetMaterial()->GetFloat(side); }

    qvtest::SceneHarness h;
    SceneObject* photo { nullptr };
    TextureView* image { nullptr };
    DragAndDropCropHandle* handles[4] {}; // left, right, bottom, top
};

TEST_F(Frame, InitPutsEachHandleMidSideAndTheBoundsOverTheWholePhoto)
{
    EXPECT_EQ(At(0), (Vec2 { 100, 250 }));
    EXPECT_EQ(At(1), (Vec2 { 500, 250 }));
    EXPECT_EQ(At(2), (Vec2 { 300, 100 }));
    EXPECT_EQ(At(3), (Vec2 { 300, 400 }));
    EXPECT_EQ(Bound("_MinX"), 0);
    EXPECT_EQ(Bound("_MaxX"), 1);
    EXPECT_EQ(Bound("_MinY"), 0);
    EXPECT_EQ(Bound("_MaxY"), 1);
    EXPECT_EQ(handles[1]->Handles().size(), 4u);
}

struct DragCase {
    const char* name;
    int handle;
    Vec2 by;       // pointer displacement from the handle's centre
    Vec2 expected; // where the handle stands after the drag's frames
    float ratio;
};

const DragCase dragCases[] = {
    // Stops the margin (20) short of the right handle.
    { "leftPastTheRightHandle", 0, { 500, 0 }, { 480, 250 }, 0.95f },
    // The rectangle gives the bottom, then the opposite handle's margin wins.
    { "topBelowTheBottom", 3, { 0, -400 }, { 300, 120 }, 20.0f / 300 },
    { "leftPastTheLeftSide", 0, { -50, 0 }, { 100, 250 }, 0 },
    // Across its axis too while dragged, then back midway between the
    // bottom and top handles; the ratio depends on x alone.
    { "leftDiagonally", 0, { 100, 80 }, { 200, 250 }, 0.25f },
    { "rightWithinTheFrame", 1, { -100, 0 }, { 400, 250 }, 0.75f },
    // Ends 5 short of the right handle, inside its margin: pushed back to 20.
    { "leftIntoTheRightHandlesMargin", 0, { 395, 0 }, { 480, 250 }, 0.95f },
    { "bottomIntoTheTopHandlesMargin", 2, { 0, 290 }, { 300, 380 }, 280.0f / 300 },
};

class FrameDrag : public Frame, public ::testing::WithParamInterface<DragCase> { };

TEST_P(FrameDrag, KeepsTheHandleInsideAndClearOfItsOpposite)
{
    const auto& c = GetParam();
    Vec2 from = At(c.handle);
    h.Drag(from, from + c.by);
    h.Step();
    EXPECT_NEAR(At(c.handle).x, c.expected.x, 1e-3);
    EXPECT_NEAR(At(c.handle).y, c.expected.y, 1e-3);
    EXPECT_NEAR(handles[c.handle]->Ratio(), c.ratio, 1e-5);
    EXPECT_NEAR(Bound(CropHandleTypeName(handles[c.handle]->Type())), c.ratio, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameDrag, ::testing::ValuesIn(dragCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, ASecondDragWhileOneIsUnderWayIsIgnoredForItsWholeLength)
{
    Vec2 left = At(0), right = At(1);
    h.Press(left, 0);
    h.Move(left + Vec2 { 50, 0 }, 0);
    h.Press(right, 1);
    h.Move(right + Vec2 { -30, 0 }, 1);
    h.Release(left + Vec2 { 50, 0 }, 0);
    h.Move(right + Vec2 { -60, 0 }, 1);
    h.Release(right + Vec2 { -60, 0 }, 1);
    EXPECT_EQ(At(0), (Vec2 { 150, 250 }));
    EXPECT_EQ(At(1), right) << "started while the left one was dragged";
    EXPECT_EQ(DragAndDropBase::ItemBeingDragged(), nullptr);
    // The next drag of it is accepted again.
    h.Drag(right, right + Vec2 { -40, 0 });
    EXPECT_EQ(At(1), (Vec2 { 460, 250 }));
}

TEST_F(Frame, RestorePositionBringsTheHandleAndItsRatioBack)
{
    h.Drag(At(2), At(2) + Vec2 { 0, 90 });
    h.Step();
    handles[2]->SavePosition();
    float saved = handles[2]->Ratio();
    h.Drag(At(2), At(2) + Vec2 { 0, 60 });
    h.Step();
    ASSERT_NE(handles[2]->Ratio(), saved);
    handles[2]->RestorePosition();
    EXPECT_EQ(At(2), (Vec2 { 300, 190 }));
    EXPECT_FLOAT_EQ(handles[2]->Ratio(), saved);
    EXPECT_FLOAT_EQ(Bound("_MinY"), 0.3f);
}

// The frame changed size during the crop (the screen turned): Cancel
// brings back the share of the photo saved, not the old screen position.
TEST_F(Frame, RestoreAfterTheFrameChangedSizeBringsTheSavedRatioBack)
{
    h.Drag(At(2), At(2) + Vec2 { 0, 90 });
    h.Step();
    handles[2]->SavePosition();
    ASSERT_NEAR(handles[2]->Ratio(), 0.3f, 1e-5);
    h.Drag(At(2), At(2) + Vec2 { 0, 60 });
    h.Step();
    auto* r = photo->GetComponent<LayoutRect>();
    r->SetSizeDelta({ 300, 600 });
    r->SetAnchoredPosition({ 50, 20 });
    h.Step();
    handles[2]->RestorePosition();
    EXPECT_NEAR(handles[2]->Ratio(), 0.3f, 1e-5);
    EXPECT_NEAR(Bound("_MinY"), 0.3f, 1e-5);
    EXPECT_NEAR(At(2).y, 20 + 0.3f * 600, 1e-3);
    h.Step();
    EXPECT_NEAR(handles[2]->Ratio(), 0.3f, 1e-5) << "the next frame reads the same ratio from where it stands";
}

TEST_F(Frame, RatioWrittenOnAnInactiveHandleStaysAndDoesNotMoveIt)
{
    handles[1]->GetSceneObject().SetActive(false);
    handles[1]->SetRatio(0.6f);
    h.Step(2);
    EXPECT_FLOAT_EQ(handles[1]->Ratio(), 0.6f);
    EXPECT_FLOAT_EQ(Bound("_MaxX"), 0.6f);
    EXPECT_EQ(At(1), (Vec2 { 500, 250 }));
    // An active one turns its position back into its ratio the next frame.
    handles[0]->SetRatio(0.4f);
    h.Step();
    EXPECT_FLOAT_EQ(handles[0]->Ratio(), 0);
}

// Resized (the screen turned) after Init, without a new Init: each handle
// keeps its ratio in the new rectangle, hidden or shown, dragged or not.
TEST_F(Frame, HandlesKeepTheirRatiosWhenTheRectangleChanges)
{
    h.Drag(At(0), At(0) + Vec2 { 100, 0 });
    h.Step();
    ASSERT_NEAR(handles[0]->Ratio(), 0.25f, 1e-5);
    handles[1]->GetSceneObject().SetActive(false);
    auto* r = photo->GetComponent<LayoutRect>();
    r->SetSizeDelta({ 300, 600 });
    r->SetAnchoredPosition({ 50, 20 });
    h.Step();
    EXPECT_NEAR(At(0).x, 50 + 0.25f * 300, 1e-3);
    EXPECT_NEAR(At(0).y, 20 + 300, 1e-3);
    EXPECT_NEAR(handles[0]->Ratio(), 0.25f, 1e-5);
    EXPECT_FLOAT_EQ(handles[1]->Ratio(), 1);
    handles[1]->GetSceneObject().SetActive(true);
    h.Step();
    EXPECT_FLOAT_EQ(handles[1]->Ratio(), 1) << "shown again where its ratio says";
    EXPECT_EQ(At(1).x, 350);
    EXPECT_EQ(At(3), (Vec2 { 50 + 0.5f * (0.25f + 1) * 300, 620 }));
}

TEST_F(Frame, HandlesFollowTheRectangleWhenItGrows)
{
    photo->GetComponent<LayoutRect>()->SetSizeDelta({ 800, 300 });
    for (auto* hd : handles)
        hd->Init();
    EXPECT_EQ(At(1), (Vec2 { 900, 250 }));
    h.Drag(At(1), At(1) + Vec2 { -400, 0 });
    h.Step();
    EXPECT_NEAR(handles[1]->Ratio(), 0.5f, 1e-5);
}

}
