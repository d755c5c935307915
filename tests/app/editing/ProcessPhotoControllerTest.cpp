/*
 * Drives the photo editing screen inside the real main scene and checks what it shows, what it
 * hands to the slot and what it leaves in the undo history. EditScreen::Open builds the scene,
 * gives a slot a plain grey photo and opens the editor on it; each test then calls the editor's
 * actions in the order a user would and reads back one grey value, the crop bounds on the material
 * and the snapshot count. The history is a single shared instance, so Open empties it before a
 * test counts anything. Frames advance only through the harness, which matters wherever crop
 * handles and their ratios must agree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhoto.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/editing/SaveImageCrop.h"
#include "app/editing/UndoRedo.h"
#include "app/capture/TakePhoto.h"
#include "app/flow/Controller.h"
#include "app/slots/ViewBehaviour.h"
#include "app/scene/MainScene.h"
#include "engine/device/DeviceServices.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/PixelPool.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// The main scene's editing screen opened by the application controller on
// a 1280 x 960 photo of one grey (100) in a slot of its own.
struct EditScreen : ::testing::Test {
    // May be called again within one test: it reloads the scene and replaces every pointer below,
    // so anything fetched from an earlier call must not be used afterwards. The slot needs its
    // texture and must be the controller's current view before Init, which shows that texture.
    void Open(bool vertical = false, Vec2 screen = { 1280, 800 })
    {
        h.Engine().Ui().SetScreenSize(screen);
        h.Engine().LoadScene(BuildMainScene);
        h.Step();
        auto* root = h.Engine().FindWithTag("CONTROLLER");
        controller = root->GetComponent<Controller>();
        if (!controller)
            controller = &root->AddComponent<Controller>();
        // Inactive objects are searched too, so the editor is found whether or not the scene
        // starts with it switched on.
        edit = h.Engine().FindByName("Canvas")->GetComponentInChildren<ProcessPhotoController>(IncludeInactive::Yes);
        controller->SetProcessPhoto(edit);
        auto& capture = h.Create("capture");
        capture.SetActive(false);
        controller->SetTakePhoto(&capture.AddComponent<TakePhoto>());
        auto& slotObject = h.Create("slot");
        slot = &slotObject.AddComponent<ViewBehaviour>();
        slot->SetImage(&h.Create("slotImage", &slotObject).AddComponent<ImageView>());
        slot->SetIsVertical(vertical);
        photo = Grey(100);
        slot->SetTexture(photo);
        controller->SetViewCurrent(slot);
        edit->Init();
        h.Step();
        slider = edit->ValueSlider();
        // Comes last, so snapshots left by an earlier test or an earlier Open do not count.
        UndoRedo::Instance().Clear();
    }
    static TexturePtr Grey(std::uint8_t v)
    {
        auto t = std::make_shared<Texture>(1280, 960);
        auto d = t->Data();
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = (i % 4 == 3) ? 255 : v;
        return t;
    }
    // One byte stands for the whole photo because every pixel has the same grey. A missing texture
    // gives -1, which no byte can equal.
    static int GreyOf(const TexturePtr& t) { return t ? int(t->Data()[0]) : -1; }
    TexturePtr Shown() { return edit->Image()->GetTexture(); }
    float Bound(const char* side) { return edit->Image()->GetMaterial()->GetFloat(side); }
    void Slide(float v) { slider->SetValue(v); }
    UndoRedo& History() { return UndoRedo::Instance(); }

    qvtest::SceneHarness h;
    Controller* controller { nullptr };
    ProcessPhotoController* edit { nullptr };
    ViewBehaviour* slot { nullptr };
    Slider* slider { nullptr };
    TexturePtr photo;
};

TEST_F(EditScreen, OpensOnTheSlotsTextureFittedWithTheWholePhotoAsBounds)
{
    Open();
    EXPECT_EQ(Shown(), slot->View().Texture()) << "that very texture";
    EXPECT_FLOAT_EQ(edit->Image()->GetComponent<AspectFitter>()->AspectRatio(), 1280.0f / 960.0f);
    EXPECT_EQ(Bound("_MinX"), 0);
    EXPECT_EQ(Bound("_MaxX"), 1);
    EXPECT_EQ(Bound("_MinY"), 0);
    EXPECT_EQ(Bound("_MaxY"), 1);
    // The handles stand on the fitted photo's sides.
    auto c = edit->Image()->Layout()->GetWorldCorners();
    // Corners 0 and 2 lie diagonally opposite, so their differences are the displayed width and
    // height. The aspect ratio must hold on screen, not just in the fitter's setting.
    EXPECT_NEAR((c[2].x - c[0].x) / (c[2].y - c[0].y), 1280.0f / 960.0f, 1e-3);
    EXPECT_NEAR(edit->ImageCrop()->ButtonCropRight()->GetSceneObject().Position().x, c[2].x, 1e-3);
}

TEST_F(EditScreen, ShowsTheToolBarOfTheSlotsOrientation)
{
    for (bool vertical : { false, true }) {
        SCOPED_TRACE(vertical ? "vertical" : "landscape");
        Open(vertical);
        EXPECT_EQ(edit->ToolsVertical()->ActiveSelf(), vertical);
        EXPECT_EQ(edit->Tools()->ActiveSelf(), !vertical);
    }
}

TEST_F(EditScreen, EachPreviewComesFromTheKeptCopy)
{
    Open();
    edit->InitProcessBrightness();
    Slide(0.3f);
    Slide(0.5f);
    // Only the last slider value counts: 100 / 255 + 0.5 is about 0.89 of full scale. Had the
    // second step started from the first preview, the sum would be about 1.19, beyond white.
    EXPECT_EQ(GreyOf(Shown()), Texture::Quantise(100.0f / 255 + 0.5f));
    EXPECT_EQ(GreyOf(edit->ImageOriginal()), 100);
}

// Switching from one adjustment to the other starts from the photo as it is
// shown, so the first one's preview is kept, with a snapshot of each start.
TEST_F(EditScreen, ContrastAfterABrightnessPreviewKeepsTheBrightness)
{
    Open();
    edit->InitProcessBrightness();
    Slide(0.2f);
    int brightened = GreyOf(Shown());
    ASSERT_GT(brightened, 100);
    edit->InitProcessContrast();
    EXPECT_EQ(GreyOf(edit->ImageOriginal()), brightened);
    // Close enough to zero to leave the stored byte unchanged, yet it still asks for a contrast
    // preview. That preview must therefore show the brightened grey and not the first photo's 100.
    Slide(0.0001f);
    EXPECT_EQ(GreyOf(Shown()), brightened);
    // One snapshot for each Init call. The first undo below returns to the start of the contrast,
    // already brightened, and the second to the start of the brightness.
    EXPECT_EQ(History().StateCount(), 2u);
    edit->FinishBrightnessContrast(*slider);
    edit->Undo();
    EXPECT_EQ(GreyOf(Shown()), brightened);
    edit->Undo();
    EXPECT_EQ(GreyOf(Shown()), 100);
}

// The flip is an edit like the others: undone, redone, saved into the slot,
// and the crop bounds flip with the photo.
TEST_F(EditScreen, MirrorFlipsThePhotoAndItsCropAsOneStepOfTheHistory)
{
    Open();
    auto marked = Grey(100);
    // Byte offsets of the red channel in the first row: pixel 400 and its mirror place, 1280 - 1 -
    // 400 = 879.
    constexpr std::size_t at = 400 * 4, mirrored = (1280 - 1 - 400) * 4;
    marked->Data()[at] = 7;
    marked->Apply();
    edit->Image()->SetTexture(marked);
    // No frame runs between this write and the flip, since an active handle would turn its
    // position back into its ratio. Flipping swaps the sides and takes each from 1: the left bound
    // becomes 1 - 1 = 0 and the right one 1 - 0.25 = 0.75.
    for (auto* hd : edit->Handles())
        if (hd->Type() == CropHandleType::_MinX)
            hd->SetRatio(0.25f);
    edit->Mirror();
    auto flipped = Shown();
    ASSERT_NE(flipped, marked);
    EXPECT_EQ(flipped->Data()[mirrored], 7);
    EXPECT_EQ(flipped->Data()[at], 100);
    EXPECT_EQ(marked->Data()[at], 7) << "the photo shown before is left as it was";
    EXPECT_FLOAT_EQ(Bound("_MinX"), 0);
    EXPECT_FLOAT_EQ(Bound("_MaxX"), 0.75f);
    edit->Undo();
    EXPECT_EQ(Shown()->Data()[at], 7);
    EXPECT_FLOAT_EQ(Bound("_MinX"), 0.25f);
    edit->Redo();
    EXPECT_EQ(Shown()->Data()[mirrored], 7);
    EXPECT_FLOAT_EQ(Bound("_MaxX"), 0.75f);
    edit->SaveModifications();
    auto saved = slot->View().Texture();
    ASSERT_TRUE(saved);
    // 0.75 * 1280 = 960. The cut starts at column 0 and keeps the first row, so pixel 879 is still
    // inside it and at the same offset.
    EXPECT_EQ(saved->Width(), 960);
    EXPECT_EQ(saved->Data()[mirrored], 7);
}

// Every pixel goes to its mirror place, whatever the width (vector bodies
// and the pixels left over).
TEST(ProcessPhotoMirror, EachPixelGoesToItsMirrorPlace)
{
    for (int w : { 1, 3, 4, 7, 8, 17, 33 }) {
        auto t = std::make_shared<Texture>(w, 2);
        auto d = t->Data();
        // 7 is odd, so the byte values repeat only after 256 bytes. The widest row has 33 * 4 =
        // 132, so no two bytes in a row are equal, and a misplaced pixel or swapped channel cannot
        // go unnoticed.
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = std::uint8_t(i * 7 + 1);
        auto m = ProcessPhoto::Mirror(t);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(m->Data()[std::size_t((y * w + x) * 4 + c)], d[std::size_t((y * w + (w - 1 - x)) * 4 + c)])
                        << "width " << w << " pixel " << x << "," << y;
    }
    EXPECT_THROW(ProcessPhoto::Mirror(nullptr), std::invalid_argument);
}

TEST_F(EditScreen, ASecondCropPressWhileCroppingSavesNoSecondSnapshot)
{
    Open();
    edit->InitCrop();
    edit->InitCrop();
    // The single cancel below must bring the count back to zero, so a second snapshot here would
    // outlive the crop it belonged to.
    EXPECT_EQ(History().StateCount(), 1u);
    edit->CancelCrop();
    EXPECT_EQ(History().StateCount(), 0u);
}

// The screen turned while the photo is open: an untouched crop still saves
// the whole photo, and a dragged one keeps the part of the photo it marked.
struct TurnCase {
    const char* name;
    std::vector<Vec2> screens; // the first one opens the photo
    std::size_t cropAt;        // the crop starts before this turn (screens.size(): after the last)
    bool drag;
};

// With two screens, cropAt 1 starts the crop on the first screen and then turns it, while cropAt 2
// makes the turn first and crops afterwards.
const TurnCase turnCases[] = {
    { "portraitToLandscape", { { 800, 1280 }, { 1280, 800 } }, 2, false },
    { "landscapeToPortrait", { { 1280, 800 }, { 800, 1280 } }, 2, false },
    { "thereAndBack", { { 800, 1280 }, { 1280, 800 }, { 800, 1280 } }, 3, false },
    { "whileTheHandlesShow", { { 800, 1280 }, { 1280, 800 } }, 1, false },
    { "twiceWhileTheHandlesShow", { { 1280, 800 }, { 800, 1280 }, { 1280, 800 } }, 1, false },
    { "draggedThenTurned", { { 800, 1280 }, { 1280, 800 } }, 1, true },
    { "turnedThenDragged", { { 800, 1280 }, { 1280, 800 } }, 2, true },
    { "draggedThenTurnedTwice", { { 1280, 800 }, { 800, 1280 }, { 1280, 800 } }, 1, true },
};

class EditScreenTurn : public EditScreen, public ::testing::WithParamInterface<TurnCase> { };

TEST_P(EditScreenTurn, TheCropMarksTheSamePartOfThePhoto)
{
    const auto& c = GetParam();
    Open(false, c.screens.front());
    h.Step();
    float left = 0;
    // Returns nothing, as the fatal assertion inside it requires. Without a drag, left stays 0,
    // which is then the bound expected of an untouched crop.
    auto startCrop = [&] {
        edit->InitCrop();
        h.Step();
        if (!c.drag)
            return;
        DragAndDropCropHandle* handle = nullptr;
        for (auto* hd : edit->Handles())
            if (hd->Type() == CropHandleType::_MinX)
                handle = hd;
        // The displayed width depends on the current screen, so the quarter to drag is measured
        // now and not worked out from the photo's 1280 pixels.
        auto corners = edit->Image()->Layout()->GetWorldCorners();
        Vec2 at = handle->GetSceneObject().Position().XY();
        h.Drag(at, at + Vec2 { 0.25f * (corners[2].x - corners[0].x), 0 });
        h.Step();
        // The ratio actually reached is kept, not the nominal 0.25, so the later comparison
        // measures only what the turns changed.
        left = handle->Ratio();
        ASSERT_NEAR(left, 0.25f, 0.01f);
    };
    for (std::size_t i = 1; i < c.screens.size(); ++i) {
        if (i == c.cropAt)
            startCrop();
        h.Engine().Ui().SetScreenSize(c.screens[i]);
        h.Step(2);
    }
    // The loop starts a crop only ahead of a turn, so one due after the last turn is started here.
    if (c.cropAt >= c.screens.size())
        startCrop();
    edit->ValidateCrop();
    for (const char* side : { "_MinX", "_MaxX", "_MinY", "_MaxY" }) {
        EXPECT_GE(Bound(side), 0) << side;
        EXPECT_LE(Bound(side), 1) << side;
    }
    EXPECT_NEAR(Bound("_MinX"), left, 1e-4);
    edit->SaveModifications();
    auto saved = slot->View().Texture();
    ASSERT_TRUE(saved);
    // Only the left handle is ever dragged, so the height stays whole. For a ratio of 0.25 the
    // width is 1280 - 320 = 960, with one pixel allowed for rounding of the handle's position.
    EXPECT_EQ(saved->Height(), 960);
    if (c.drag)
        EXPECT_NEAR(saved->Width(), 1280 - int(left * 1280), 1);
    else
        EXPECT_EQ(saved->Width(), 1280);
}

INSTANTIATE_TEST_SUITE_P(Sequences, EditScreenTurn, ::testing::ValuesIn(turnCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditScreen, AcceptingKeepsTheAdjustedPhotoAndOneSnapshotOfTheOneBefore)
{
    Open();
    edit->InitProcessContrast();
    Slide(1);
    edit->FinishBrightnessContrast(*slider);
    // At full contrast the grey moves away from the middle by its own distance from it: about 0.39
    // - 0.11 = 0.28. Read after the finish, this also shows that putting the slider back to 0 does
    // not undo the result.
    EXPECT_EQ(GreyOf(Shown()), Texture::Quantise(100.0f / 255 + (100.0f / 255 - 0.5f)));
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(edit->ImageOriginal(), nullptr);
    ASSERT_EQ(History().StateCount(), 1u);
    edit->Undo();
    EXPECT_EQ(GreyOf(Shown()), 100);
}

TEST_F(EditScreen, CancellingAnAdjustmentShowsTheKeptCopyAndDropsItsSnapshot)
{
    Open();
    edit->InitProcessBrightness();
    Slide(0.4f);
    edit->CancelProcessBrightnessContrast();
    EXPECT_EQ(GreyOf(Shown()), 100);
    EXPECT_EQ(History().StateCount(), 0u);
}

// A cancel with nothing under way: no photo lost, no handle thrown, no
// unrelated snapshot removed.
struct IdleCancelCase {
    const char* name;
    void (*before)(ProcessPhotoController&, Slider&);
    void (*cancel)(ProcessPhotoController&);
};

// Each row first brings the editor to a state with nothing to cancel, then cancels. The lambdas
// capture nothing, which lets them convert to the plain function pointers above.
const IdleCancelCase idleCancelCases[] = {
    { "cropCancelWithoutACrop", [](ProcessPhotoController&, Slider&) { },
        [](ProcessPhotoController& e) { e.CancelCrop(); } },
    { "adjustmentCancelAfterItWasAccepted",
        [](ProcessPhotoController& e, Slider& s) {
            e.InitProcessBrightness();
            s.SetValue(0.2f);
            e.FinishBrightnessContrast(s);
        },
        [](ProcessPhotoController& e) { e.CancelProcessBrightnessContrast(); } },
    { "adjustmentCancelledTwice",
        [](ProcessPhotoController& e, Slider& s) {
            e.InitProcessBrightness();
            s.SetValue(0.2f);
            e.CancelProcessBrightnessContrast();
        },
        [](ProcessPhotoController& e) { e.CancelProcessBrightnessContrast(); } },
};

class EditScreenIdleCancel : public EditScreen, public ::testing::WithParamInterface<IdleCancelCase> { };

TEST_P(EditScreenIdleCancel, ChangesNothing)
{
    Open();
    // An earlier crop, accepted: its snapshot must survive.
    edit->InitCrop();
    auto* left = edit->ImageCrop()->ButtonCropLeft();
    Vec2 from = left->GetSceneObject().Position().XY();
    // Moves the handle off the photo's edge, so a cancel that wrongly reset it would change both
    // its position and the bound.
    h.Drag(from, from + Vec2 { 100, 0 });
    edit->ValidateCrop();
    GetParam().before(*edit, *slider);
    TexturePtr shown = Shown();
    // Two entries when the adjustment was accepted, the crop's and its own; otherwise just the
    // crop's.
    std::size_t entries = History().StateCount();
    Vec3 where = left->GetSceneObject().Position();
    float minX = Bound("_MinX");
    GetParam().cancel(*edit);
    // A frame is run so that a handle or bound changed only on the next update is noticed as well.
    h.Step();
    EXPECT_EQ(Shown(), shown);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(History().StateCount(), entries);
    EXPECT_EQ(left->GetSceneObject().Position(), where);
    EXPECT_FLOAT_EQ(Bound("_MinX"), minX);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditScreenIdleCancel, ::testing::ValuesIn(idleCancelCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditScreen, CancellingACropPutsTheHandlesBackAndDropsItsSnapshot)
{
    Open();
    edit->InitCrop();
    ASSERT_EQ(History().StateCount(), 1u);
    auto* top = edit->ImageCrop()->ButtonCropTop();
    Vec3 start = top->GetSceneObject().Position();
    h.Drag(start.XY(), start.XY() + Vec2 { 0, -120 });
    // Makes sure the drag took effect; otherwise the checks after the cancel would pass without
    // anything having been restored.
    ASSERT_LT(Bound("_MaxY"), 1);
    edit->CancelCrop();
    EXPECT_EQ(top->GetSceneObject().Position(), start);
    EXPECT_FLOAT_EQ(Bound("_MaxY"), 1);
    EXPECT_EQ(History().StateCount(), 0u);
    EXPECT_FALSE(top->GetSceneObject().ActiveSelf());
}

TEST_F(EditScreen, SavingHandsOverThePixelsInsideTheBoundsAndEmptiesTheHistory)
{
    for (bool cropped : { false, true }) {
        SCOPED_TRACE(cropped ? "cropped" : "whole");
        Open();
        if (cropped) {
            edit->InitCrop();
            // Ratios are written directly, and ValidateCrop follows without a frame in between,
            // because a visible handle recomputes its ratio from where it stands. Half of each
            // side leaves 640 x 480.
            for (auto* hd : { edit->ImageCrop()->ButtonCropLeft(), edit->ImageCrop()->ButtonCropBottom() })
                hd->SetRatio(0.5f);
            edit->ValidateCrop();
        }
        edit->SaveModifications();
        const TexturePtr& saved = slot->View().Texture();
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->Width(), cropped ? 640 : 1280);
        EXPECT_EQ(saved->Height(), cropped ? 480 : 960);
        // Holds for the uncropped pass too: even bounds of 0 to 1 produce a copy instead of
        // handing back the slot's own photo.
        EXPECT_NE(saved, photo) << "a new texture";
        EXPECT_EQ(History().StateCount(), 0u);
        EXPECT_EQ(Shown(), nullptr);
    }
}

TEST_F(EditScreen, LeavingFreesEverySnapshotKeptCopyAndPreview)
{
    for (bool retake : { false, true }) {
        SCOPED_TRACE(retake ? "retake" : "save");
        Open();
        edit->InitCrop();
        edit->ValidateCrop();
        edit->InitProcessBrightness();
        // Weak pointers watch the textures without keeping them alive. The fixture still holds the
        // slot's photo, so the kept copy and the snapshot can expire only if they are textures of
        // their own.
        std::weak_ptr<Texture> kept = edit->ImageOriginal();
        std::weak_ptr<Texture> preview;
        for (int i = 1; i <= 100; ++i) {
            // Neighbouring steps always differ, so the slider has a new value to report each time.
            Slide(float(i % 10) / 20);
            if (i == 50)
                preview = Shown();
        }
        EXPECT_TRUE(preview.expired()) << "an earlier preview is gone at once";
        preview = Shown();
        std::weak_ptr<Texture> snapshot = History().StateAt(0)->Texture();
        // Left with the adjustment still under way.
        if (retake)
            edit->RetakePhoto();
        else
            edit->SaveModifications();
        EXPECT_TRUE(kept.expired());
        EXPECT_TRUE(snapshot.expired());
        EXPECT_TRUE(retake ? preview.expired() : true);
        EXPECT_EQ(edit->ImageOriginal(), nullptr);
        EXPECT_EQ(slider->Value(), 0);
        EXPECT_EQ(History().StateCount(), 0u);
    }
}

// Each step asks for a clean-up; the buffer of the preview it replaces is
// the next step's, not pages the system must zero again, until the screen
// is left.
TEST_F(EditScreen, SliderStepsReuseTheReplacedPreviewsBufferAndLeavingTrimsThePool)
{
    Open();
    edit->InitProcessBrightness();
    Slide(0.1f);
    // The second step replaces the first preview, which leaves one buffer of the right size in the
    // pool before the counters are read.
    Slide(0.2f);
    auto cleanups = h.Device().assets->RequestCount();
    auto before = PixelPool::GetStats();
    // Starts at 0.4 after the 0.2 above and then alternates, so all ten steps change the value.
    // Each must take the pooled buffer and give back the one it replaces: ten reuses, ten clean-up
    // requests and no new system memory.
    for (int i = 0; i < 10; ++i)
        Slide(i % 2 ? 0.3f : 0.4f);
    auto after = PixelPool::GetStats();
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups + 10);
    EXPECT_EQ(after.systemBytes, before.systemBytes);
    EXPECT_EQ(after.reused - before.reused, 10u);

    edit->SaveModifications();
    auto saved = PixelPool::GetStats();
    // The same size as a preview, so a buffer left in the pool would be taken here and raise the
    // reuse count.
    auto next = std::make_shared<Texture>(1280, 960);
    EXPECT_EQ(PixelPool::GetStats().reused, saved.reused) << "a preview's buffer was still pooled";
}

TEST_F(EditScreen, NoKeptCopyReachesTheNextPhoto)
{
    Open();
    edit->InitProcessBrightness();
    Slide(0.3f);
    edit->RetakePhoto();
    // The next photo comes in; a late slider notification must not bring the old one back.
    TexturePtr next = Grey(30);
    slot->SetTexture(next);
    edit->Init();
    h.Step();
    // No adjustment is under way on the new photo, so moving the slider must compute nothing and
    // leave the very same texture shown.
    Slide(0.1f);
    EXPECT_EQ(Shown(), next);
}

TEST_F(EditScreen, UndoOnAnEmptyHistoryChangesNothing)
{
    Open();
    TexturePtr shown = Shown();
    // Open has just cleared the history and nothing has been edited since, so there is no step in
    // either direction.
    edit->Undo();
    edit->Redo();
    EXPECT_EQ(Shown(), shown);
}

}
