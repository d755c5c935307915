/*
 * Drives the main scene through its home, capture and editing screens by touches, keys and direct
 * calls, then checks the slots, the camera streams, the log and the screen orientation. Each test
 * gets a freshly loaded scene from the fixture. The usual way to fill a slot is Capture, which
 * ends on the editing screen, then SaveModifications and one Step, after which the home screen is
 * back. Steps matter throughout: some effects show at once, others only when the next frame has
 * run, and several tests check both sides of that.
 */
#include <gtest/gtest.h>

#include "engine/device/DeviceServices.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ui/DrawList.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { d.Load(); }

    std::string State() const { return d.ScreenShown(); }
    // Counts the streams open now, unlike the camera's OpenCount, which the tests use as a running
    // total.
    std::size_t Streams() { return h.Device().cameras->OpenStreamCount(); }

    // Must stay above d, whose initializer takes a reference to it. Members are destroyed in
    // reverse order, so the driver also goes before the harness it uses.
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

// Follows one photo through the whole round by real touches, checking at each screen what the
// slot, the editor and the camera hold.
TEST_F(ControllerTest, OneSetOfPhotosGoesHomeCaptureEditingHome)
{
    EXPECT_EQ(State(), "HOME");
    for (auto type : allTypeViews)
        EXPECT_FALSE(d.Slot(type).HoldsPhoto()) << TypeViewName(type);

    d.TouchSlot(TypeView::GROSPLAN);
    EXPECT_EQ(State(), "CAPTURE");
    EXPECT_EQ(d.Controller().ViewCurrent(), &d.Slot(TypeView::GROSPLAN));
    // The shot below needs a running preview, so the test stops here if none arrives.
    ASSERT_TRUE(d.WaitForPreview());
    EXPECT_EQ(Streams(), 1u);

    // The button may sit on a child of the named object, so the touch is aimed at the object that
    // carries the button.
    d.Touch(d.Named("TakeHorizontal").GetComponentInChildren<Button>()->GetSceneObject());
    auto& slot = d.Slot(TypeView::GROSPLAN);
    EXPECT_EQ(State(), "EDITING");
    ASSERT_TRUE(slot.HoldsPhoto());
    EXPECT_EQ(slot.Image()->GetPicture()->Name(), "GROSPLAN");
    EXPECT_TRUE(slot.Image()->Enabled());
    EXPECT_TRUE(slot.Croix()->ActiveSelf());
    // The editor shows the slot's own texture, not a copy: the two pointers are equal.
    EXPECT_EQ(d.Editing().Image()->GetTexture(), slot.View().Texture());
    EXPECT_EQ(Streams(), 0u) << "no stream outlives the shot";

    auto shot = slot.View().DataImage();
    d.Editing().SaveModifications();
    h.Step();
    EXPECT_EQ(State(), "HOME");
    EXPECT_TRUE(slot.HoldsPhoto());
    // Compares pointers, not bytes: saving must put new encoded data in the slot even though
    // nothing was edited here.
    EXPECT_NE(slot.View().DataImage(), shot) << "saving encodes the edited photo";
    EXPECT_TRUE(slot.Croix()->ActiveSelf());
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

TEST_F(ControllerTest, AFilledSlotOpensEditingWithoutTheCamera)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    // Taken after the first capture, which opened the camera itself, so only a further opening
    // would change it.
    auto opened = h.Camera().OpenCount();

    d.TouchSlot(TypeView::VISAGE);
    // Several frames, so that a camera opened late would still be noticed.
    h.Step(5);
    EXPECT_EQ(State(), "EDITING");
    EXPECT_EQ(h.Camera().OpenCount(), opened);
    EXPECT_EQ(d.Editing().Image()->GetTexture(), d.Slot(TypeView::VISAGE).View().Texture());
}

// Going back to the camera must not touch the slot: the old texture stays through the preview and
// is replaced only by the shot.
TEST_F(ControllerTest, ARetakeKeepsTheOldPhotoUntilTheNewShot)
{
    d.Capture(TypeView::ECARTEUR);
    auto& slot = d.Slot(TypeView::ECARTEUR);
    auto first = slot.View().Texture();
    // The bytes are copied out, so they can still be compared after the retake has replaced the
    // slot's data.
    auto firstBytes = *slot.View().DataImage();

    d.Editing().RetakePhoto();
    h.Step();
    EXPECT_EQ(State(), "CAPTURE");
    EXPECT_EQ(slot.View().Texture(), first);
    ASSERT_TRUE(d.WaitForPreview());
    EXPECT_EQ(h.Camera().OpenCount(), 2u) << "a new stream for every capture";
    h.Step(2); // the test camera's later frames differ
    EXPECT_EQ(slot.View().Texture(), first);

    d.TakePhoto().TakePhotoAndSave();
    EXPECT_EQ(State(), "EDITING");
    EXPECT_NE(slot.View().Texture(), first);
    EXPECT_NE(*slot.View().DataImage(), firstBytes);
    // The synthetic camera is a test pattern: its photos carry the comment,
    // and every photo the time it was taken.
    ASSERT_TRUE(slot.View().CaptureTime());
    // Encoding the slot's texture again with the same time and comment must give the same bytes,
    // which proves both were written into the photo. A missing time would be missing from this
    // side too and still match, so it is asserted first.
    auto expected = EncodeJpeg(*slot.View().Texture(), 100, { slot.View().CaptureTime(), View::testCameraComment });
    EXPECT_EQ(*slot.View().DataImage(), expected);
    EXPECT_EQ(Streams(), 0u);
}

// The buttons are read before and after a frame, both when a photo is saved and when it is
// deleted, to show that the change comes with the frame and not with the call.
TEST_F(ControllerTest, TransferAndResetFollowTheSlotsFromTheNextFrame)
{
    auto& home = d.HomeController();
    auto* transfer = home.ButtonTransferer();
    auto* reset = home.ButtonReinitialiser();
    EXPECT_FALSE(transfer->Interactable());
    EXPECT_FALSE(reset->Interactable());

    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    EXPECT_FALSE(transfer->Interactable()) << "switched by the home screen's own update";
    h.Step();
    EXPECT_TRUE(transfer->Interactable());
    EXPECT_TRUE(reset->Interactable());

    // The slot has to be chosen first, as ReInitializeItem takes no argument and empties the
    // chosen one.
    home.SetItemDeleteCurrent(&d.Slot(TypeView::VISAGE));
    home.ReInitializeItem();
    EXPECT_TRUE(transfer->Interactable());
    h.Step();
    EXPECT_FALSE(transfer->Interactable());
    EXPECT_FALSE(reset->Interactable());
}

TEST_F(ControllerTest, ResetAsksFirstThenEmptiesEverySlot)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    // A second filled slot, so that a reset which emptied just one would fail.
    d.Capture(TypeView::ECARTEUR2);
    d.Editing().SaveModifications();
    h.Step();
    auto& popUp = d.Named("ResetPopUp");
    // Loading and capturing may have made requests already, so the count is compared with this
    // starting value.
    auto cleanups = h.Device().assets->RequestCount();

    d.Touch(d.HomeController().ButtonReinitialiser()->GetSceneObject());
    EXPECT_TRUE(popUp.ActiveInHierarchy());
    d.Touch(d.Named("No"));
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    EXPECT_TRUE(d.Slot(TypeView::VISAGE).HoldsPhoto());

    d.Touch(d.HomeController().ButtonReinitialiser()->GetSceneObject());
    d.Touch(d.Named("Yes"));
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    for (auto type : allTypeViews) {
        auto& slot = d.Slot(type);
        EXPECT_FALSE(slot.HoldsPhoto()) << TypeViewName(type);
        EXPECT_FALSE(slot.Croix()->ActiveSelf());
        // Emptying brings the slot's first background object back, and the view keeps its type, so
        // the slot can be filled again.
        EXPECT_TRUE(slot.ListObjectsFond().front()->ActiveSelf());
        EXPECT_EQ(slot.View().DataImage(), nullptr);
        EXPECT_EQ(slot.View().TypeView(), type);
    }
    // One request for the whole reset, not one per slot.
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups + 1);
}

using qvtest::Under;

// Takes corner 0 as the lowest and corner 2 as the highest on both axes. The comparisons are
// strict, so boxes that only share an edge, such as 0 to 10 and 10 to 20, do not overlap.
bool Overlap(const SceneObject& a, const SceneObject& b)
{
    auto p = a.GetComponent<LayoutRect>()->GetWorldCorners();
    auto q = b.GetComponent<LayoutRect>()->GetWorldCorners();
    return p[0].x < q[2].x && q[0].x < p[2].x && p[0].y < q[2].y && q[0].y < p[2].y;
}

// Delete asks first, naming the photo; No (and Escape) keeps it; Yes
// empties only that slot. Delete stands beside the photo, not on it.
TEST_F(ControllerTest, DeleteAsksFirstThenEmptiesOnlyItsSlot)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    d.Capture(TypeView::GROSPLAN);
    d.Editing().SaveModifications();
    h.Step();
    auto& popUp = d.Named("DeletePopUp");
    // Checked with both filled and empty slots present, since the cross's place must not depend on
    // the photo.
    for (auto type : allTypeViews)
        EXPECT_FALSE(Overlap(*d.Slot(type).Croix(), d.Slot(type).GetSceneObject())) << TypeViewName(type);

    d.TouchCross(TypeView::GROSPLAN);
    ASSERT_TRUE(popUp.ActiveInHierarchy());
    EXPECT_EQ(Under(popUp, "Message")->GetComponent<Label>()->Text(), "Delete the close-up photo?");
    EXPECT_TRUE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    // Escape has to act as No: the pop-up closes and the photo stays.
    h.Key(Key::Escape);
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    EXPECT_TRUE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());

    d.TouchCross(TypeView::VISAGE);
    EXPECT_EQ(Under(popUp, "Message")->GetComponent<Label>()->Text(), "Delete the face photo?");
    // Looked up under this pop-up because the reset pop-up has buttons with the same names.
    d.Touch(*Under(popUp, "No"));
    EXPECT_TRUE(d.Slot(TypeView::VISAGE).HoldsPhoto());

    d.TouchCross(TypeView::GROSPLAN);
    // The touch on the cross chooses the slot, and Yes then acts on that choice. The earlier
    // touches chose GROSPLAN and then VISAGE, so this also shows that an old choice is replaced.
    EXPECT_EQ(d.HomeController().ItemDeleteCurrent(), &d.Slot(TypeView::GROSPLAN));
    d.Touch(*Under(popUp, "Yes"));
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    EXPECT_FALSE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    EXPECT_TRUE(d.Slot(TypeView::VISAGE).HoldsPhoto());
    EXPECT_EQ(State(), "HOME") << "the cross is not a touch on the slot";
}

// Transfer says why it cannot be used while every slot is empty; its
// dimmed caption still reads (3:1 at least on its dimmed fill).
TEST_F(ControllerTest, ADisabledTransferSaysWhyAndStaysReadable)
{
    h.Step();
    auto& reason = d.Named("TransferReason");
    EXPECT_TRUE(reason.ActiveInHierarchy());
    EXPECT_EQ(reason.GetComponent<Label>()->Text(), "Take at least one photo first");
    DrawList list;
    h.Engine().Ui().BuildDrawList(list);
    auto& transfer = d.HomeController().ButtonTransferer()->GetSceneObject();
    auto box = transfer.GetComponent<LayoutRect>()->GetWorldCorners();
    // The loop keeps the last match of each kind, so of several rectangles inside the button the
    // one drawn last counts. Bounds are widened by 1 to forgive rounding at the edges.
    const DrawCommand* fill = nullptr;
    const DrawCommand* text = nullptr;
    for (auto& c : list.commands) {
        bool inside = c.rect.x >= box[0].x - 1 && c.rect.x + c.rect.width <= box[2].x + 1 && c.rect.y >= box[0].y - 1
            && c.rect.y + c.rect.height <= box[2].y + 1;
        if (inside && c.kind == DrawCommand::Kind::Rect)
            fill = &c;
        if (inside && c.kind == DrawCommand::Kind::Text && c.text == "Transfer")
            text = &c;
    }
    ASSERT_TRUE(fill && text);
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted, so
    // black gives 0 and white 1.
    auto luminance = [](Color c) {
        auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    // Over the screen's light background where the fill is see-through.
    auto over = [](Color top, Color under) {
        return Color { top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
            top.b * top.a + under.b * (1 - top.a), 1 };
    };
    // The order matters: the fill is blended over the screen first, and the text over that result.
    // A fill with alpha 0.25 contributes a quarter of its own colour and leaves three quarters of
    // the background.
    Color back = over(fill->color, { 0.953f, 0.965f, 0.976f, 1 });
    Color ink = over(text->color, back);
    float a = luminance(back), b = luminance(ink);
    // The WCAG contrast ratio, with the lighter colour on top whichever of the two it is. Black on
    // white would give 1.05 / 0.05 = 21.
    EXPECT_GE((std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f), 3.0f);

    d.Capture(TypeView::GROSPLAN);
    d.Editing().SaveModifications();
    h.Step(2);
    EXPECT_FALSE(reason.ActiveInHierarchy());
}

// With a null choice the call must leave the photo alone, ask for no clean-up and log one warning
// rather than an error.
TEST_F(ControllerTest, DeletingWithNoSlotChosenWarnsAndChangesNothing)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    auto cleanups = h.Device().assets->RequestCount();

    d.HomeController().SetItemDeleteCurrent(nullptr);
    d.HomeController().ReInitializeItem();
    EXPECT_TRUE(d.Slot(TypeView::VISAGE).HoldsPhoto());
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups);
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

// Called directly, because the reset button cannot be used while every slot is empty.
TEST_F(ControllerTest, ResetWithEverySlotEmptyStillAsksForACleanUp)
{
    auto cleanups = h.Device().assets->RequestCount();
    d.HomeController().ReInitialize();
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups + 1);
}

// The command is a pointer to a member function, so one test body can run each of the controller's
// rotation calls.
struct OrientationCase {
    const char* name;
    ScreenOrientation before;
    void (Controller::*command)();
    ScreenOrientation after;
};

class ControllerOrientationTest : public ControllerTest, public ::testing::WithParamInterface<OrientationCase> { };

TEST_P(ControllerOrientationTest, TurnsTheScreenAsAsked)
{
    auto& screen = *h.Device().screen;
    // Set after SetUp has loaded the scene, so whatever orientation loading left behind does not
    // decide the case.
    screen.SetOrientation(GetParam().before);
    (d.Controller().*GetParam().command)();
    EXPECT_EQ(screen.CurrentOrientation(), GetParam().after);
}

// The last case starts in LandscapeRight, which is already horizontal, so the command must not
// turn it to LandscapeLeft.
INSTANTIATE_TEST_SUITE_P(Commands, ControllerOrientationTest,
    ::testing::Values(
        OrientationCase { "VerticalFromLandscape", ScreenOrientation::LandscapeLeft, &Controller::ChangeRotationVerticale,
            ScreenOrientation::Portrait },
        OrientationCase { "HorizontalFromPortrait", ScreenOrientation::Portrait, &Controller::ChangeRotationHorizontal,
            ScreenOrientation::LandscapeLeft },
        OrientationCase { "HorizontalKeepsLandscapeRight", ScreenOrientation::LandscapeRight,
            &Controller::ChangeRotationHorizontal, ScreenOrientation::LandscapeRight }),
    [](const auto& info) { return std::string(info.param.name); });

// The change is spread over two frames: the call itself turns nothing, the first frame forces
// landscape, and the second hands the setting to AutoRotation.
TEST_F(ControllerTest, TheCustomRotationTurnsToLandscapeThenLetsTheScreenFollow)
{
    auto& screen = *h.Device().screen;
    screen.SetOrientation(ScreenOrientation::Portrait);
    d.Controller().ChangeRotationCustom();
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait);
    h.Step();
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::LandscapeLeft);
    // The current orientation and the setting are separate: after the first frame the setting is
    // still fixed, and only the next one frees it.
    EXPECT_EQ(screen.OrientationSetting(), ScreenOrientation::LandscapeLeft);
    h.Step();
    EXPECT_EQ(screen.OrientationSetting(), ScreenOrientation::AutoRotation);
}

}
