/*
 * Drives the photo capture screen from a touched slot through the preview to a saved photo or back
 * home, and checks what is left behind. The fixture loads the scene with a synthetic camera and
 * known anti-aliasing and rotation flags, so a restored value can be told from a changed one.
 * Parameterised suites vary the slot, the screen, the stage of the capture and how the tablet is
 * held. Cameras are swapped before the slot is touched, and frame data is read before the shot,
 * which closes the stream. The layout tests build their own harness and compare boxes in world
 * coordinates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "engine/device/CameraChoice.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/GstCameras.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/LayoutRect.h"
#include "lib/utils/ScreenUtilities.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;
using Tamrix::Lib::Utils::ScreenAutoRotationParams;
using Tamrix::Lib::Utils::ScreenUtilities;

namespace {

// The two sides differ so that a quarter turn shows in the photo's size: 640 x 480 becomes 480 x
// 640.
constexpr int camW = 640;
constexpr int camH = 480;
// Flags that no lock would leave, so a restore shows.
constexpr ScreenAutoRotationParams startFlags { true, false, true, true };

class TakePhotoTest : public ::testing::Test {
protected:
    // The camera is put in place before the scene loads. Anti-aliasing and flags are set
    // afterwards, so the capture meets exactly these values when a slot is touched, and the tests
    // can expect 4 and startFlags back.
    void Load(int w, int hgt, ScreenOrientation o)
    {
        SyntheticCameraOptions options;
        options.devices = { { "Camera", false, { { camW, camH, 30 } } } };
        h.UseSyntheticCamera(options);
        d.Load(w, hgt, o);
        h.Device().quality->SetAntiAliasing(4);
        ScreenUtilities::SetScreenRotation(startFlags);
    }
    // Counts the camera streams still open; after a shot or Back it must be 0.
    std::size_t Streams() { return h.Device().cameras->OpenStreamCount(); }

    // The driver is built from the harness, so h must stay declared before d. Members are
    // destroyed in reverse order, which lets d go first.
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
};

struct CaptureCase {
    const char* name;
    TypeView slot; // VISAGE is the portrait slot
    ScreenOrientation orientation;
    // Where the frame's pixel (x, y) lands in the photo, W x H the frame's size.
    int (*photoX)(int x, int y, int w, int h);
    // Both functions take the frame's coordinates and size, although the result is a position in
    // the photo, whose sides are swapped for the portrait slot.
    int (*photoY)(int x, int y, int w, int h);
    // Expected local rotation of the horizontal preview in degrees. The portrait rows leave it at
    // 0 because the vertical branch checks the parent's rotation instead.
    float previewRotation;
};

class TakePhotoCaptureTest : public TakePhotoTest, public ::testing::WithParamInterface<CaptureCase> { };

int Same(int x, int, int, int) { return x; }
int SameY(int, int y, int, int) { return y; }
// Half turn: both axes are mirrored, so frame (0, 0) lands at (639, 479) and (17, 5) at (622,
// 474).
int HalfX(int x, int, int w, int) { return w - 1 - x; }
int HalfY(int, int y, int, int h) { return h - 1 - y; }
// Quarter turn clockwise: frame (x, y) goes to (y, W - 1 - x).
int QuarterX(int, int y, int, int) { return y; }
// Frame pixel (17, 5) lands at (5, 622) in the 480 x 640 photo.
int QuarterY(int x, int, int w, int) { return w - 1 - x; }
// Half turn, then a quarter turn: frame (x, y) goes to (H - 1 - y, x).
int ThreeQuarterX(int, int y, int, int h) { return h - 1 - y; }
// Frame pixel (17, 5) lands at (474, 17) in the 480 x 640 photo.
int ThreeQuarterY(int x, int, int, int) { return x; }

TEST_P(TakePhotoCaptureTest, TurnsThePhotoUprightAndGivesTheScreenItsFlagsBack)
{
    const auto& c = GetParam();
    bool portraitScreen = c.orientation == ScreenOrientation::Portrait;
    Load(portraitScreen ? 800 : 1280, portraitScreen ? 1280 : 800, c.orientation);
    auto& take = d.TakePhoto();
    bool vertical = d.Slot(c.slot).IsVertical();
    // The expectations below branch on this flag, so a scene whose slots are set up differently
    // must stop here instead of failing in confusing ways later.
    ASSERT_EQ(vertical, c.slot == TypeView::VISAGE) << "the scene makes only the face portrait";

    d.TouchSlot(c.slot);
    ASSERT_TRUE(d.WaitForPreview());
    // Load set 4; the capture switches anti-aliasing off while the preview runs.
    EXPECT_EQ(h.Device().quality->AntiAliasing(), 0);
    EXPECT_EQ(h.Logs().Contains("IsVertical"), vertical);
    // Locked to the orientation at hand.
    auto locked = ScreenUtilities::GetScreenRotationParams();
    EXPECT_EQ(locked.autorotateToPortrait, portraitScreen);
    EXPECT_EQ(locked.autorotateToLandscapeRight, c.orientation == ScreenOrientation::LandscapeRight);
    EXPECT_FALSE(locked.autorotateToPortraitUpsideDown);

    if (vertical) {
        auto& preview = *take.ImageWebCamTargetVertical();
        // The parent carries the quarter turn, so the preview's own width runs along the screen's
        // vertical.
        EXPECT_EQ(preview.GetSceneObject().Parent()->LocalRotation(), -90);
        // The parent's share of the reference height, turned.
        float s = (1 - preview.GetSceneObject().Parent()->GetComponent<LayoutRect>()->AnchorMin().y) * 800.0f;
        // The width is the parent's height share and the height follows the camera's 4:3 shape. An
        // anchor minimum of 0.2, for example, would leave 0.8 of 800, giving 640 x 480.
        EXPECT_EQ(preview.GetComponent<LayoutRect>()->SizeDelta(), (Vec2 { s, s * camH / camW }));
        EXPECT_TRUE(d.Named("TakeVertical").ActiveSelf());
        EXPECT_FALSE(d.Named("TakeHorizontal").ActiveSelf());
    } else {
        auto& preview = *take.ImageWebCamTargetHorizontal();
        EXPECT_EQ(preview.GetSceneObject().LocalRotation(), c.previewRotation);
        EXPECT_FLOAT_EQ(preview.GetComponent<AspectFitter>()->AspectRatio(), float(camW) / float(camH));
        EXPECT_TRUE(d.Named("TakeHorizontal").ActiveSelf());
    }
    // The preview must show the very stream the photo is read from, not a second one opened beside
    // it.
    EXPECT_EQ((vertical ? take.ImageWebCamTargetVertical() : take.ImageWebCamTargetHorizontal())->GetCameraStream(),
        take.WebcamTexture());

    // Copied just before the shot with no step in between, so that the photo and this copy can be
    // compared byte by byte.
    auto frame = take.WebcamTexture()->GetPixels();
    take.TakePhotoAndSave();
    auto photo = d.Slot(c.slot).View().Texture();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->Width(), vertical ? camH : camW);
    EXPECT_EQ(photo->Height(), vertical ? camW : camH);
    // The corners show which way the frame was turned or mirrored; (17, 5) adds a point inside
    // whose two coordinates differ.
    for (auto [x, y] : { std::pair { 0, 0 }, { camW - 1, 0 }, { 0, camH - 1 }, { camW - 1, camH - 1 }, { 17, 5 } }) {
        int px = c.photoX(x, y, camW, camH);
        int py = c.photoY(x, y, camW, camH);
        // Rows follow each other with four bytes a pixel, so (17, 5) starts at (5 * 640 + 17) * 4
        // = 12868. The photo's index below uses the photo's own width, which is 480 after a
        // quarter turn.
        auto* expected = &frame[(std::size_t(y) * camW + std::size_t(x)) * 4];
        auto* got = &photo->Data()[(std::size_t(py) * std::size_t(photo->Width()) + std::size_t(px)) * 4];
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), std::vector<std::uint8_t>(expected, expected + 4))
            << "frame pixel " << x << "," << y;
    }

    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), locked == startFlags ? locked : startFlags);
    // Closing the stream and hiding the capture happen within the shot itself, so they are checked
    // before the next step. Only anti-aliasing needs another frame.
    EXPECT_EQ(Streams(), 0u);
    EXPECT_FALSE(d.Capture().ActiveSelf());
    EXPECT_EQ(h.Device().quality->AntiAliasing(), 0) << "back one frame after the shot";
    h.Step();
    EXPECT_EQ(h.Device().quality->AntiAliasing(), 4);
}

// Landscape right alone adds a half turn. A landscape slot is otherwise copied as it is, even on a
// portrait screen, while the portrait slot gets a quarter turn on the other two screens.
INSTANTIATE_TEST_SUITE_P(SlotsAndScreens, TakePhotoCaptureTest,
    ::testing::Values(
        CaptureCase { "LandscapeSlotLandscapeLeft", TypeView::GROSPLAN, ScreenOrientation::LandscapeLeft, Same, SameY, 0 },
        CaptureCase { "LandscapeSlotLandscapeRight", TypeView::ECARTEUR, ScreenOrientation::LandscapeRight, HalfX, HalfY, 180 },
        CaptureCase { "LandscapeSlotPortrait", TypeView::ECARTEUR2, ScreenOrientation::Portrait, Same, SameY, 0 },
        CaptureCase { "PortraitSlotLandscapeLeft", TypeView::VISAGE, ScreenOrientation::LandscapeLeft, QuarterX, QuarterY, 0 },
        CaptureCase { "PortraitSlotLandscapeRight", TypeView::VISAGE, ScreenOrientation::LandscapeRight, ThreeQuarterX,
            ThreeQuarterY, 0 },
        CaptureCase { "PortraitSlotPortrait", TypeView::VISAGE, ScreenOrientation::Portrait, QuarterX, QuarterY, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// A screen size and the stream height that the capture should request for it.
struct RequestCase {
    int screenW, screenH;
    int height;
};

class TakePhotoRequestTest : public TakePhotoTest, public ::testing::WithParamInterface<RequestCase> { };

TEST_P(TakePhotoRequestTest, AsksForTheScreensShapeAt1280Wide)
{
    auto [w, hgt, expected] = GetParam();
    Load(w, hgt, w > hgt ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait);
    d.TouchSlot(TypeView::GROSPLAN);
    ASSERT_TRUE(d.WaitForPreview());
    // This looks at what was asked for, not at what came: the synthetic camera offers just the 640
    // x 480 mode.
    auto stream = h.Camera().LastOpened();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->RequestedWidth(), 1280);
    EXPECT_EQ(stream->RequestedHeight(), expected);
    EXPECT_EQ(stream->RequestedFrameRate(), 30);
}

// The height is 1280 * screenH / screenW with the fraction dropped. For 1080 x 2340 that is
// 2773.3, so 2773; for 2340 x 1080 it is 590.8, so 590, which also rules out rounding.
INSTANTIATE_TEST_SUITE_P(Screens, TakePhotoRequestTest,
    ::testing::Values(RequestCase { 1080, 2340, 2773 }, RequestCase { 2340, 1080, 590 }, RequestCase { 1280, 800, 800 }));

TEST_F(TakePhotoTest, TheShutterIsRefusedUntilInitHasEnded)
{
    Load(1280, 800, ScreenOrientation::LandscapeLeft);
    auto& take = d.TakePhoto();
    // Looked up before the slot is touched, when the capture's objects may still be inactive, so
    // the search has to include those.
    auto* shutter = d.Named("TakeHorizontal").GetComponentInChildren<Button>(IncludeInactive::Yes);
    d.TouchSlot(TypeView::GROSPLAN);
    // Step until the stream exists but still reports its start size.
    for (int i = 0; i < 20 && !take.WebcamTexture(); ++i)
        h.Step();
    // The loop gives up after 20 steps, so a stream that never appears fails here instead of
    // hanging the run.
    ASSERT_TRUE(take.WebcamTexture());
    ASSERT_LE(take.WebcamTexture()->Width(), 16);
    EXPECT_FALSE(take.CanTakePhoto());
    EXPECT_FALSE(shutter->Interactable());

    // Both ways to the shutter are tried, the direct call and the touch on the button. Neither may
    // fill the slot or close the capture.
    take.TakePhotoAndSave();
    d.Touch(shutter->GetSceneObject());
    EXPECT_FALSE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    EXPECT_TRUE(d.Capture().ActiveSelf());
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags) << "nothing restored that was never saved";

    ASSERT_TRUE(d.WaitForPreview());
    h.Step();
    // The same button now works, and one touch on it both fills the slot and leaves the flags as
    // Load set them.
    EXPECT_TRUE(shutter->Interactable());
    d.Touch(shutter->GetSceneObject());
    EXPECT_TRUE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);
}

TEST_F(TakePhotoTest, WithNoCameraTheScreenSaysSoAndTheShutterDoesNothing)
{
    // The driver's own Load is used here because the fixture's would install the synthetic camera
    // over this choice.
    h.Device().cameras = MakeCameras("none");
    d.Load();
    d.TouchSlot(TypeView::GROSPLAN);
    h.Step(5);
    EXPECT_TRUE(h.Logs().Contains("There is no webcam"));
    EXPECT_TRUE(d.Named("NoCamera").ActiveInHierarchy());
    EXPECT_FALSE(d.TakePhoto().CanTakePhoto());
    // Called directly, past the disabled state of any button, so the method itself has to refuse.
    // The capture stays open and the slot stays empty.
    d.TakePhoto().TakePhotoAndSave();
    EXPECT_TRUE(d.Capture().ActiveSelf());
    EXPECT_FALSE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
}

TEST_F(TakePhotoTest, APermissionGrantedLaterLetsTheCaptureGoOn)
{
    Load(1280, 800, ScreenOrientation::LandscapeLeft);
    // The request is left without an answer, so the capture keeps waiting. It has to be set up
    // before the touch that starts the capture.
    auto& permissions = h.DenyPermissions(PermissionAnswer::None);
    d.TouchSlot(TypeView::GROSPLAN);
    h.Step(30);
    EXPECT_TRUE(d.Named("WaitingPermission").ActiveInHierarchy());
    // The camera must not be opened before the permission is there, however many frames pass.
    EXPECT_EQ(h.Camera().OpenCount(), 0u);
    // The slot is not touched again: the waiting capture has to notice the new state by itself and
    // go on to the preview.
    permissions.SetState(TakePhoto::cameraPermission, PermissionState::Granted);
    ASSERT_TRUE(d.WaitForPreview());
    EXPECT_FALSE(d.Named("WaitingPermission").ActiveInHierarchy());
}

// Back from each stage of the capture: home again, slot untouched, camera
// gone, flags as before, anti-aliasing back, and nothing of Init later.
enum class Stage { NoCamera, WaitingPermission, StartingCamera, Preview };

const char* StageName(Stage s)
{
    switch (s) {
    case Stage::NoCamera: return "NoCamera";
    case Stage::WaitingPermission: return "WaitingPermission";
    case Stage::StartingCamera: return "StartingCamera";
    case Stage::Preview: return "Preview";
    }
    // Reached only for a value outside the enum, as the switch handles all four stages.
    return "?";
}

class TakePhotoBackTest : public TakePhotoTest, public ::testing::WithParamInterface<Stage> { };

TEST_P(TakePhotoBackTest, LeavesForHomeAndNothingOfTheCaptureRunsLater)
{
    Load(1280, 800, ScreenOrientation::LandscapeLeft);
    auto stage = GetParam();
    if (stage == Stage::NoCamera)
        h.UseNoCamera();
    if (stage == Stage::WaitingPermission)
        h.DenyPermissions(PermissionAnswer::None);
    auto& take = d.TakePhoto();
    d.TouchSlot(TypeView::GROSPLAN);
    // Brings the capture to the wanted stage and stops there. StartingCamera ends at the first
    // step that has a stream, without waiting for the preview; the first two stages have no stream
    // to wait for.
    switch (stage) {
    case Stage::NoCamera:
    case Stage::WaitingPermission:
        h.Step(5);
        break;
    case Stage::StartingCamera:
        for (int i = 0; i < 20 && !take.WebcamTexture(); ++i)
            h.Step();
        ASSERT_TRUE(take.WebcamTexture());
        break;
    case Stage::Preview:
        ASSERT_TRUE(d.WaitForPreview());
        break;
    }

    // The checks that follow come without a step, so the stream must be closed and the flags must
    // be right as soon as the touch is handled.
    d.Touch(d.Named("Back"));
    EXPECT_TRUE(d.Home().ActiveSelf());
    EXPECT_FALSE(d.Capture().ActiveSelf());
    EXPECT_EQ(Streams(), 0u);
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);

    // Granting the permission after leaving is the hardest case: an Init still waiting for it
    // would now carry on and open the camera.
    if (stage == Stage::WaitingPermission)
        h.Device().permissions->SetState(TakePhoto::cameraPermission, PermissionState::Granted);
    // Both counts are taken after Back, so whatever is opened or logged during the 30 steps below
    // shows as a difference.
    auto opened = stage == Stage::NoCamera ? 0u : h.Camera().OpenCount();
    auto logs = h.Logs().Entries().size();
    h.Step(30);
    // Checked after the steps and not right after Back, since anti-aliasing may return a frame
    // later, as it does after a shot.
    EXPECT_EQ(h.Device().quality->AntiAliasing(), 4);
    EXPECT_FALSE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    EXPECT_FALSE(d.Capture().ActiveSelf());
    EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);
    if (stage != Stage::NoCamera) {
        EXPECT_EQ(h.Camera().OpenCount(), opened);
    }
    EXPECT_EQ(h.Logs().Entries().size(), logs) << "no step of Init ran after Back";
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);

    // And the slot can still be filled.
    if (stage != Stage::NoCamera) {
        // Leaving must not spoil the next visit, so a full capture follows in the same scene.
        // Without a camera there is nothing to repeat.
        d.TouchSlot(TypeView::GROSPLAN);
        ASSERT_TRUE(d.WaitForPreview());
        take.TakePhotoAndSave();
        EXPECT_TRUE(d.Slot(TypeView::GROSPLAN).HoldsPhoto());
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, TakePhotoBackTest,
    ::testing::Values(Stage::NoCamera, Stage::WaitingPermission, Stage::StartingCamera, Stage::Preview),
    [](const auto& info) { return std::string(StageName(info.param)); });

}

namespace {

// Back in each frame of Init, then straight back into the capture: the
// stale Init must do nothing more (it would lock the screen and save the
// locked flags as the ones to give back), and the new one ends as usual.
TEST_F(TakePhotoTest, BackInAnyFrameOfInitLeavesNothingOfThatInitBehind)
{
    Load(1280, 800, ScreenOrientation::LandscapeLeft);
    // A first undisturbed run measures how many frames Init takes here, so the loop below needs no
    // fixed number. The limit of 60 ends the wait if the shutter never becomes ready.
    int initFrames = 0;
    d.TouchSlot(TypeView::GROSPLAN);
    while (!d.TakePhoto().CanTakePhoto() && initFrames < 60) {
        h.Step();
        ++initFrames;
    }
    // With fewer frames the loop would hardly reach the middle of Init, which is where it matters.
    ASSERT_GT(initFrames, 2);
    d.Touch(d.Named("Back"));
    h.Step();
    ASSERT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);

    // k = 0 goes back before any step, and k = initFrames goes back when Init has just finished;
    // both ends belong to the range.
    for (int k = 0; k <= initFrames; ++k) {
        SCOPED_TRACE("Back after " + std::to_string(k) + " frames");
        d.TouchSlot(TypeView::GROSPLAN);
        h.Step(k);
        d.TakePhoto().Back();
        EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);
        EXPECT_EQ(Streams(), 0u);
        // Touched again with no step after Back, so an Init that was not stopped would run side by
        // side with the new one from the next frame on.
        d.TouchSlot(TypeView::GROSPLAN);
        ASSERT_TRUE(d.WaitForPreview());
        d.TakePhoto().Back();
        // Gives leftovers of either Init a few frames to do harm before the flags and streams are
        // checked.
        h.Step(3);
        EXPECT_EQ(ScreenUtilities::GetScreenRotationParams(), startFlags);
        EXPECT_EQ(Streams(), 0u);
        EXPECT_EQ(d.ScreenShown(), "HOME");
    }
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

// The preview shows the camera's pixels as they are, with no tint.
TEST_F(TakePhotoTest, ThePreviewShowsTheFramesOwnPixels)
{
    Load(1280, 800, ScreenOrientation::LandscapeLeft);
    d.TouchSlot(TypeView::GROSPLAN);
    ASSERT_TRUE(d.WaitForPreview());
    h.Step();
    auto frame = d.TakePhoto().WebcamTexture()->GetPixels();
    DrawList list;
    h.Engine().Ui().BuildDrawList(list);
    const DrawCommand* preview = nullptr;
    // The preview is recognised by its texture's width of 640. The loop does not stop at a match,
    // so the last such command in the list wins.
    for (auto& c : list.commands)
        if (c.kind == DrawCommand::Kind::Texture && c.texture && c.texture->Width() == camW)
            preview = &c;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->color, Color::White());
    // Each channel is multiplied by the command's colour and turned back into a byte, then
    // compared with the raw frame. For (320, 240) the frame index is (240 * 640 + 320) * 4 =
    // 615680. Alpha is not compared.
    for (auto [x, y] : { std::pair { 0, 0 }, { 320, 240 }, { camW - 1, camH - 1 } }) {
        auto px = preview->texture->GetPixel(x, y);
        std::size_t i = (std::size_t(y) * camW + std::size_t(x)) * 4;
        EXPECT_EQ(Texture::Quantise(px.r * preview->color.r), frame[i]) << x << "," << y;
        EXPECT_EQ(Texture::Quantise(px.g * preview->color.g), frame[i + 1]) << x << "," << y;
        EXPECT_EQ(Texture::Quantise(px.b * preview->color.b), frame[i + 2]) << x << "," << y;
    }
}

// Held in the hand, a camera sees the world turned with the device; the
// capture turns it back. So the world's test pattern comes out upright in
// the photo however the tablet is held (two F5 presses: landscape right).
struct HeldCase {
    const char* name;
    TypeView slot;
    ScreenOrientation held;
};

class TakePhotoHeldTest : public TakePhotoTest, public ::testing::WithParamInterface<HeldCase> { };

TEST_P(TakePhotoHeldTest, TheTestPatternComesOutUpright)
{
    const auto& c = GetParam();
    bool portrait = !IsLandscape(c.held);
    SyntheticCameraOptions options;
    options.devices = { { "Test camera", false, { { camW, camH, 30 } } } };
    // The camera gets a function instead of a value, so it can follow the orientation that is set
    // on the device after loading. It captures the fixture, which owns the harness and so has to
    // outlive the camera.
    options.heldAs = [this] { return h.Device().screen->DeviceOrientation(); };
    h.UseSyntheticCamera(options);
    d.Load(portrait ? 800 : 1280, portrait ? 1280 : 800, c.held);
    // Set before the slot is touched, so that the capture starts with the tablet already held this
    // way.
    h.Device().screen->SetDeviceOrientation(c.held);
    d.TouchSlot(c.slot);
    ASSERT_TRUE(d.WaitForPreview());
    // The pattern depends on the frame number, counted from 0, so the latest frame is FrameCount()
    // - 1. It has to be read before the shot closes the stream.
    auto n = d.TakePhoto().WebcamTexture()->FrameCount() - 1;
    d.TakePhoto().TakePhotoAndSave();
    auto photo = d.Slot(c.slot).View().Texture();
    ASSERT_TRUE(photo);
    EXPECT_TRUE(d.Slot(c.slot).View().FromTestCamera()) << "the pattern's photo is marked as such";
    // Unlike the capture test, no mapping is applied: photo pixel (x, y) must equal pattern pixel
    // (x, y), because the camera's turn and the capture's turn cancel out.
    for (auto [x, y] : { std::pair { 0, 0 }, { 5, 17 }, { photo->Width() - 1, photo->Height() - 1 } }) {
        auto expected = SyntheticCameraStream::PatternPixel(x, y, n);
        auto* got = &photo->Data()[(std::size_t(y) * std::size_t(photo->Width()) + std::size_t(x)) * 4];
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), std::vector<std::uint8_t>(expected.begin(), expected.end()))
            << "photo pixel " << x << "," << y;
    }
}

// Together with the turns listed for the capture test, these rows cover no turn, a half turn and a
// quarter turn.
const HeldCase heldCases[] = {
    { "landscapeLeft", TypeView::GROSPLAN, ScreenOrientation::LandscapeLeft },
    { "landscapeRight", TypeView::GROSPLAN, ScreenOrientation::LandscapeRight },
    { "portraitFace", TypeView::VISAGE, ScreenOrientation::Portrait },
};

INSTANTIATE_TEST_SUITE_P(Held, TakePhotoHeldTest, ::testing::ValuesIn(heldCases),
    [](const auto& info) { return std::string(info.param.name); });

}

namespace {

// A real camera pipeline that cannot start, or ends mid-preview, is "no
// camera" for the person holding the tablet: the screen says so, the
// shutter cannot be used, the stream is let go, and the log has one line.
class TakePhotoCameraLost : public TakePhotoTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(TakePhotoCameraLost, ShowsNoCameraWithOneLogLine)
{
    // Where the variable CI is "true", a missing GStreamer fails the test, so such a run cannot
    // pass by skipping it. Elsewhere the test is skipped.
    if (!GstCameras::Available()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string_view(ci) == "true")
            FAIL() << "GStreamer is not available (scripts/setup.sh installs it)";
        GTEST_SKIP() << "GStreamer is not available";
    }
    d.Load(1280, 800, ScreenOrientation::LandscapeLeft);
    // Replaces the cameras after loading but before the touch, which is when the capture opens its
    // stream.
    h.Device().cameras = GstCameras::FromDescription(GetParam());
    d.TouchSlot(TypeView::GROSPLAN);
    auto& noCamera = d.Named("NoCamera");
    // A real pipeline runs in its own time and not by harness steps, so the wait is limited by a
    // clock. The short sleep in each round leaves the pipeline time to work.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!noCamera.ActiveInHierarchy() && std::chrono::steady_clock::now() < deadline) {
        h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(noCamera.ActiveInHierarchy());
    // A few more frames, so that a warning repeated on each frame would break the count of one
    // below.
    h.Step(3);
    EXPECT_EQ(d.TakePhoto().WebcamTexture(), nullptr);
    EXPECT_EQ(Streams(), 0u);
    EXPECT_FALSE(d.TakePhoto().CanTakePhoto());
    // Shutters in the hidden layout count too, hence the search through inactive objects; other
    // buttons, such as Back, may stay usable.
    for (auto* shutter : d.Capture().GetComponentsInChildren<Button>(IncludeInactive::Yes)) {
        if (shutter->GetSceneObject().Name() == "Shutter") {
            EXPECT_FALSE(shutter->Interactable());
        }
    }
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
    d.Touch(d.Named("Back"));
    EXPECT_EQ(d.ScreenShown(), "HOME");
}

// The first source names a device that does not exist, so it cannot start. The second starts,
// delivers 20 buffers and then ends its stream.
INSTANTIATE_TEST_SUITE_P(Sources, TakePhotoCameraLost,
    ::testing::Values("v4l2src device=/nonexistent/video99", "videotestsrc is-live=true num-buffers=20"),
    [](const auto& info) { return info.index == 0 ? std::string("doesNotStart") : std::string("endsMidPreview"); });

}

namespace {

// Corners 0 and 2 lie opposite each other. The size is their plain difference, so this suits
// objects that are not turned; for the turned portrait preview the tests sort the corners
// themselves.
Rect WorldBox(const SceneObject& o)
{
    auto c = o.GetComponent<LayoutRect>()->GetWorldCorners();
    return { c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y };
}

// Looks at direct children only and returns null when none has the name, so deeper objects are
// reached by chaining calls.
SceneObject* ChildNamed(SceneObject& parent, std::string_view name)
{
    for (auto& c : parent.Children())
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

// Each photo says how to hold the tablet while it is held the other way,
// and stops saying so once it is turned, though the locked screen keeps its
// layout (the window's title then says the tablet and the screen differ).
struct HoldCase {
    const char* name;
    // Window size, which has to fit the screen orientation below.
    int w, h;
    ScreenOrientation screen;
    TypeView slot;
    // Turned to this after the preview shows; the screen stays locked.
    std::optional<ScreenOrientation> turnedTo;
    // Which of the two hints should be visible; both are false when the tablet is already held the
    // right way.
    bool sayLandscape, sayPortrait;
};

// The expected hint follows how the tablet is held at the end, not the locked screen. A close-up
// wants landscape and a face wants portrait, and landscape right counts as landscape in the last
// row.
const HoldCase holds[] = {
    { "closeupUpright", 800, 1280, ScreenOrientation::Portrait, TypeView::GROSPLAN, {}, true, false },
    { "closeupUprightThenTurned", 800, 1280, ScreenOrientation::Portrait, TypeView::GROSPLAN,
        ScreenOrientation::LandscapeLeft, false, false },
    { "closeupLandscape", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::GROSPLAN, {}, false, false },
    { "closeupLandscapeThenUpright", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::GROSPLAN,
        ScreenOrientation::Portrait, true, false },
    { "faceLandscape", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::VISAGE, {}, false, true },
    { "faceLandscapeThenUpright", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::VISAGE,
        ScreenOrientation::Portrait, false, false },
    { "faceUpright", 800, 1280, ScreenOrientation::Portrait, TypeView::VISAGE, {}, false, false },
    { "faceUprightThenTurned", 800, 1280, ScreenOrientation::Portrait, TypeView::VISAGE,
        ScreenOrientation::LandscapeRight, false, true },
};

class TakePhotoHold : public TakePhotoTest, public ::testing::WithParamInterface<HoldCase> { };

TEST_P(TakePhotoHold, SaysHowToHoldTheTabletUntilItIsHeldSo)
{
    const auto& c = GetParam();
    // The body works on this local harness and driver. The fixture's h and d load no scene in this
    // test, so a check made through them would say nothing about it.
    qvtest::SceneHarness harness;
    qvtest::MainSceneDriver driver(harness);
    SyntheticCameraOptions options;
    options.devices = { { "Camera", false, { { camW, camH, 30 } } } };
    harness.UseSyntheticCamera(options);
    driver.Load(c.w, c.h, c.screen);
    driver.TouchSlot(c.slot);
    ASSERT_TRUE(driver.WaitForPreview());
    harness.Step();
    auto& screen = *harness.Engine().Device().screen;
    if (c.turnedTo) {
        screen.SetDeviceOrientation(*c.turnedTo);
        harness.Step();
        EXPECT_EQ(screen.CurrentOrientation(), c.screen) << "the capture keeps the screen's rotation";
    }
    auto* landscapeHint = ChildNamed(driver.Named("TakeHorizontal"), "TurnHint");
    auto* portraitHint = ChildNamed(driver.Named("TakeVertical"), "TurnHint");
    ASSERT_TRUE(landscapeHint && portraitHint);
    // Each layout has its own hint, and only one layout is shown. Asking for activity in the whole
    // hierarchy makes a hint inside the hidden layout count as not shown.
    EXPECT_EQ(landscapeHint->ActiveInHierarchy(), c.sayLandscape);
    EXPECT_EQ(portraitHint->ActiveInHierarchy(), c.sayPortrait);
    if (c.sayPortrait) {
        // Clear of the preview and of the shutter.
        Rect hint = WorldBox(*portraitHint);
        for (const SceneObject* other : { &driver.TakePhoto().ImageWebCamTargetVertical()->GetSceneObject(),
                 ChildNamed(driver.Named("TakeVertical"), "ShutterBar") }) {
            // The portrait preview is turned, so corner 0 need not be its lower left; sorting the
            // corners gives the true edges.
            auto q = other->GetComponent<LayoutRect>()->GetWorldCorners();
            float x0 = std::min(q[0].x, q[2].x), x1 = std::max(q[0].x, q[2].x);
            float y0 = std::min(q[0].y, q[2].y), y1 = std::max(q[0].y, q[2].y);
            // Two boxes are apart when one lies wholly left, right, below or above the other. Half
            // a unit of overlap is allowed for rounding: a hint ending at 100.4 still clears an
            // edge at 100.
            bool apart = hint.x + hint.width <= x0 + 0.5f || hint.x >= x1 - 0.5f || hint.y + hint.height <= y0 + 0.5f
                || hint.y >= y1 - 0.5f;
            EXPECT_TRUE(apart) << other->Name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, TakePhotoHold, ::testing::ValuesIn(holds),
    [](const auto& info) { return std::string(info.param.name); });

// A landscape photo with the tablet upright takes the whole width, the hint
// under it; on a landscape screen the preview keeps a margin from the
// screen's edges. The test camera banner stands within the preview either
// way, centred on it.
TEST_F(TakePhotoTest, TheLandscapePreviewUsesTheWidthItHasAndCarriesTheBannerWithin)
{
    struct Shape { int w, h; ScreenOrientation o; bool upright; };
    // Each shape gets a fresh harness, so nothing carries over from the first round to the second.
    for (Shape s : { Shape { 800, 1280, ScreenOrientation::Portrait, true }, Shape { 1280, 800, ScreenOrientation::LandscapeLeft, false } }) {
        SCOPED_TRACE(s.upright ? "upright" : "turned");
        qvtest::SceneHarness harness;
        qvtest::MainSceneDriver driver(harness);
        SyntheticCameraOptions options;
        options.devices = { { "Camera", false, { { camW, camH, 30 } } } };
        harness.UseSyntheticCamera(options);
        SceneValues values;
        // The badge is asked for through the values given to Load, so it has to be set before that
        // call.
        values.showTestCameraBadge = true;
        driver.Load(s.w, s.h, s.o, values);
        driver.TouchSlot(TypeView::GROSPLAN);
        ASSERT_TRUE(driver.WaitForPreview());
        harness.Step();
        auto& horizontal = driver.Named("TakeHorizontal");
        auto* hint = ChildNamed(horizontal, "TurnHint");
        ASSERT_TRUE(hint);
        Rect preview = WorldBox(driver.TakePhoto().ImageWebCamTargetHorizontal()->GetSceneObject());
        if (s.upright) {
            EXPECT_NEAR(preview.width, float(s.w), 1.0f) << "the whole width";
            // World y grows upwards: the hint's foot must not fall below the screen, and its top
            // must not rise above the preview's lower edge.
            EXPECT_GE(WorldBox(*hint).y + 0.5f, 0.0f);
            EXPECT_LE(WorldBox(*hint).y + WorldBox(*hint).height, preview.y + 0.5f) << "the hint is under the preview";
        } else {
            EXPECT_GE(preview.x, 16.0f) << "clear of the left edge";
            EXPECT_GE(preview.y, 16.0f) << "clear of the foot";
        }
        // The badge hangs two levels down, under the preview's "Guide" child, so it is found in
        // two lookups.
        auto* badge = ChildNamed(*ChildNamed(driver.TakePhoto().ImageWebCamTargetHorizontal()->GetSceneObject(), "Guide"), "TestCameraBadge");
        ASSERT_TRUE(badge);
        Rect b = WorldBox(*badge);
        // Compares the two centres: a preview from 0 to 800 wants the badge's middle between 399
        // and 401. The checks after it keep the badge inside the left, right and upper edges.
        EXPECT_NEAR(b.x + b.width / 2, preview.x + preview.width / 2, 1.0f);
        EXPECT_GE(b.x, preview.x - 0.5f);
        EXPECT_LE(b.x + b.width, preview.x + preview.width + 0.5f);
        EXPECT_LE(b.y + b.height, preview.y + preview.height + 0.5f);
    }
}

// The portrait preview's banner is no wider than the preview it marks.
TEST_F(TakePhotoTest, ThePortraitPreviewCarriesTheBannerWithin)
{
    // The face photo keeps its portrait preview on both screens, so the banner is checked on each.
    for (auto [w, hgt, o] : { std::tuple { 1280, 800, ScreenOrientation::LandscapeLeft },
             std::tuple { 800, 1280, ScreenOrientation::Portrait } }) {
        qvtest::SceneHarness harness;
        qvtest::MainSceneDriver driver(harness);
        SyntheticCameraOptions options;
        options.devices = { { "Camera", false, { { camW, camH, 30 } } } };
        harness.UseSyntheticCamera(options);
        SceneValues values;
        values.showTestCameraBadge = true;
        driver.Load(w, hgt, o, values);
        driver.TouchSlot(TypeView::VISAGE);
        ASSERT_TRUE(driver.WaitForPreview());
        harness.Step();
        auto q = driver.TakePhoto().ImageWebCamTargetVertical()->Layout()->GetWorldCorners();
        // The preview's quarter turn may swap which corner is left or lower, so the edges come
        // from the smaller and larger coordinates.
        float x0 = std::min(q[0].x, q[2].x), x1 = std::max(q[0].x, q[2].x);
        float y1 = std::max(q[0].y, q[2].y);
        auto* badge = ChildNamed(*ChildNamed(driver.TakePhoto().ImageWebCamTargetVertical()->GetSceneObject(), "Guide"), "TestCameraBadge");
        ASSERT_TRUE(badge);
        Rect b = WorldBox(*badge);
        EXPECT_GE(b.x, x0 - 0.5f) << w << "x" << hgt;
        EXPECT_LE(b.x + b.width, x1 + 0.5f) << w << "x" << hgt;
        EXPECT_LE(b.y + b.height, y1 + 0.5f) << w << "x" << hgt;
        EXPECT_NEAR(b.x + b.width / 2, (x0 + x1) / 2, 1.0f);
    }
}

}
