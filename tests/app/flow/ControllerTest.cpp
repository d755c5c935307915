#include <gtest/gtest.h>

#include "engine/device/DeviceServices.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/ImageView.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { d.Load(); }

    std::string State() const { return d.ScreenShown(); }
    std::size_t Streams() { return h.Device().cameras->OpenStreamCount(); }

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

TEST_F(ControllerTest, OneSetOfPhotosGoesHomeCaptureEditingHome)
{
    EXPECT_EQ(State(), "HOME");
    for (auto type : allTypeViews)
        EXPECT_FALSE(d.Slot(type).HoldsPhoto()) << TypeViewName(type);

    d.TouchSlot(TypeView::GROSPLAN);
    EXPECT_EQ(State(), "CAPTURE");
    EXPECT_EQ(d.Controller().ViewCurrent(), &d.Slot(TypeView::GROSPLAN));
    ASSERT_TRUE(d.WaitForPreview());
    EXPECT_EQ(Streams(), 1u);

    d.Touch(d.Named("TakeHorizontal").GetComponentInChildren<Button>()->GetSceneObject());
    auto& slot = d.Slot(TypeView::GROSPLAN);
    EXPECT_EQ(State(), "EDITING");
    ASSERT_TRUE(slot.HoldsPhoto());
    EXPECT_EQ(slot.Image()->GetPicture()->Name(), "GROSPLAN");
    EXPECT_TRUE(slot.Image()->Enabled());
    EXPECT_TRUE(slot.Croix()->ActiveSelf());
    EXPECT_EQ(d.Editing().Image()->GetTexture(), slot.View().Texture());
    EXPECT_EQ(Streams(), 0u) << "no stream outlives the shot";

    auto shot = slot.View().DataImage();
    d.Editing().SaveModifications();
    h.Step();
    EXPECT_EQ(State(), "HOME");
    EXPECT_TRUE(slot.HoldsPhoto());
    EXPECT_NE(slot.View().DataImage(), shot) << "saving encodes the edited photo";
    EXPECT_TRUE(slot.Croix()->ActiveSelf());
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

TEST_F(ControllerTest, AFilledSlotOpensEditingWithoutTheCamera)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    auto opened = h.Camera().OpenCount();

    d.TouchSlot(TypeView::VISAGE);
    h.Step(5);
    EXPECT_EQ(State(), "EDITING");
    EXPECT_EQ(h.Camera().OpenCount(), opened);
    EXPECT_EQ(d.Editing().Image()->GetTexture(), d.Slot(TypeView::VISAGE).View().Texture());
}

TEST_F(ControllerTest, ARetakeKeepsTheOldPhotoUntilTheNewShot)
{
    d.Capture(TypeView::ECARTEUR);
    auto& slot = d.Slot(TypeView::ECARTEUR);
    auto first = slot.View().Texture();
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
    EXPECT_EQ(*slot.View().DataImage(), EncodeJpeg(*slot.View().Texture(), 100));
    EXPECT_EQ(Streams(), 0u);
}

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
    d.Capture(TypeView::ECARTEUR2);
    d.Editing().SaveModifications();
    h.Step();
    auto& popUp = d.Named("ResetPopUp");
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
        EXPECT_TRUE(slot.ListObjectsFond().front()->ActiveSelf());
        EXPECT_EQ(slot.View().DataImage(), nullptr);
        EXPECT_EQ(slot.View().TypeView(), type);
    }
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups + 1);
}

TEST_F(ControllerTest, TheCrossDeletesOnlyItsSlot)
{
    d.Capture(TypeView::VISAGE);
    d.Editing().SaveModifications();
    h.Step();
    d.Capture(TypeView::GROSPLAN);
    d.Editing().SaveModifications();
    h.Step();

    d.TouchCross(TypeView::GROSPLAN);
    EXPECT_EQ(d.HomeController().ItemDeleteCurrent(), &d.Slot(TypeView::GROSPLAN));
    EXPECT_FALSE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    EXPECT_TRUE(d.Slot(TypeView::VISAGE).HoldsPhoto());
    EXPECT_EQ(State(), "HOME") << "the cross is not a touch on the slot";
}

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

TEST_F(ControllerTest, ResetWithEverySlotEmptyStillAsksForACleanUp)
{
    auto cleanups = h.Device().assets->RequestCount();
    d.HomeController().ReInitialize();
    EXPECT_EQ(h.Device().assets->RequestCount(), cleanups + 1);
}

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
    screen.SetOrientation(GetParam().before);
    (d.Controller().*GetParam().command)();
    EXPECT_EQ(screen.CurrentOrientation(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Commands, ControllerOrientationTest,
    ::testing::Values(
        OrientationCase { "VerticalFromLandscape", ScreenOrientation::LandscapeLeft, &Controller::ChangeRotationVerticale,
            ScreenOrientation::Portrait },
        OrientationCase { "HorizontalFromPortrait", ScreenOrientation::Portrait, &Controller::ChangeRotationHorizontal,
            ScreenOrientation::LandscapeLeft },
        OrientationCase { "HorizontalKeepsLandscapeRight", ScreenOrientation::LandscapeRight,
            &Controller::ChangeRotationHorizontal, ScreenOrientation::LandscapeRight }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, TheCustomRotationTurnsToLandscapeThenLetsTheScreenFollow)
{
    auto& screen = *h.Device().screen;
    screen.SetOrientation(ScreenOrientation::Portrait);
    d.Controller().ChangeRotationCustom();
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait);
    h.Step();
    EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(screen.OrientationSetting(), ScreenOrientation::LandscapeLeft);
    h.Step();
    EXPECT_EQ(screen.OrientationSetting(), ScreenOrientation::AutoRotation);
}

}
