/*
 * Takes one photo from opening the camera to handing over the picture; the orientation of the
 * controller's current slot picks the layout, the preview and the turns. Init is a routine that
 * spreads the start over several frames, while OnUpdate attaches the stream to the preview and
 * drops it when it fails. They share webcamTexture, ready and rotationSaved: the shutter needs the
 * first two, and Back uses the third to tell whether there is a rotation to give back.
 * TakePhotoAndSave and Back each end a capture, and Init has to run again before the next one.
 */
#include "app/capture/TakePhoto.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/capture/ChangeRotation.h"
#include "app/slots/PhotoFlow.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiScaler.h"
#include "lib/utils/Config.h"
#include "lib/utils/ScreenUtilities.h"

using namespace engine;

void TakePhoto::SetTakeHorizontal(engine::SceneObject* o) { takeHorizontal = Ref<SceneObject>(o); }
void TakePhoto::SetTakeVertical(engine::SceneObject* o) { takeVertical = Ref<SceneObject>(o); }
void TakePhoto::SetWaitingPermissionObject(engine::SceneObject* o) { waitingPermission = Ref<SceneObject>(o); }
void TakePhoto::SetNoCameraObject(engine::SceneObject* o) { noCamera = Ref<SceneObject>(o); }
using Tamrix::Lib::Utils::ScreenUtilities;

namespace {

// 1280 / (width / height) in single precision, truncated toward zero; a
// screen without a shape leaves the height to the camera.
int RequestedHeight(int screenWidth, int screenHeight)
{
    // A 2048 x 1024 screen has ratio 2 and asks for 1280 / 2 = 640 rows; a 1024 x 2048 screen has
    // ratio 0.5 and asks for 2560.
    float ratio = float(screenWidth) / float(screenHeight);
    float h = float(Vardel::Lib::Utils::Config::RESOLUTION_PHOTO_WIDTH) / ratio;
    // Tested before the cast, because converting NaN, infinity or a float beyond the range of int
    // is undefined. A 0 x 0 screen gives 0 / 0 = NaN and so returns 0.
    if (!std::isfinite(h) || h < 0 || h > 65536.0f)
        return 0;
    return int(h);
}

}

// The controller reference, the anti-aliasing level and ready keep their defaults as well, so the
// copy's shutter is refused until its own Init has run.
TakePhoto::TakePhoto(const TakePhoto& other)
    : Component(other)
    , imageWebCamTargetHorizontal(other.imageWebCamTargetHorizontal)
    , imageWebCamTargetVertical(other.imageWebCamTargetVertical)
    , takeHorizontal(other.takeHorizontal)
    , takeVertical(other.takeVertical)
    , shutters(other.shutters)
    , waitingPermission(other.waitingPermission)
    , noCamera(other.noCamera)
{
}

void TakePhoto::SetImageWebCamTargetHorizontal(TextureView* v) { imageWebCamTargetHorizontal = Ref<TextureView>(v); }
void TakePhoto::SetImageWebCamTargetVertical(TextureView* v) { imageWebCamTargetVertical = Ref<TextureView>(v); }

void TakePhoto::SetShutters(const std::vector<Button*>& buttons)
{
    shutters.clear();
    for (auto* b : buttons)
        shutters.emplace_back(b);
    // Newly attached buttons take the present state at once instead of keeping their own until the
    // next change.
    UpdateShutters();
}

void TakePhoto::OnCreate()
{
    // Read before Init sets the level to 0; RestoreAntialiasing gives this value back when a
    // capture ends.
    if (auto& q = GetEngine().Device().quality)
        antialliasingStart = q->AntiAliasing();
    UpdateShutters();
}

PhotoFlow* TakePhoto::Controller() { return FindPhotoFlow(GetEngine(), controller); }

// Without a controller or a current slot the answer is false, so the horizontal layout and preview
// are used.
bool TakePhoto::IsVerticalSlot()
{
    auto* c = Controller();
    auto* slot = c ? c->ViewCurrent() : nullptr;
    return slot && slot->IsVertical();
}

TextureView* TakePhoto::CurrentPreview()
{
    return IsVerticalSlot() ? imageWebCamTargetVertical.Get() : imageWebCamTargetHorizontal.Get();
}

bool TakePhoto::CanTakePhoto() const { return ready && webcamTexture != nullptr; }

// Has to run after a change of ready or webcamTexture, since the buttons only hold the state last
// given to them.
void TakePhoto::UpdateShutters()
{
    bool usable = CanTakePhoto();
    for (auto& s : shutters)
        if (auto* b = s.Get())
            b->SetInteractable(usable);
}

// Passing null hides both objects.
void TakePhoto::ShowStatus(SceneObject* shown)
{
    for (auto* o : { waitingPermission.Get(), noCamera.Get() })
        if (o)
            o->SetActive(o == shown);
}

void TakePhoto::OnUpdate()
{
    // ReleaseCamera empties webcamTexture, so this branch runs once per failed stream. ready may
    // stay true, yet CanTakePhoto turns false with the stream gone.
    if (webcamTexture && webcamTexture->HasFailed()) {
        // Logged by the stream; for the person it is no camera.
        ReleaseCamera();
        ShowStatus(noCamera.Get());
        UpdateShutters();
        return;
    }
    if (!webcamTexture || !webcamTexture->DidUpdateThisFrame())
        return;
    // The stream is attached only once a new frame has arrived, and the comparison avoids setting
    // it again every frame.
    if (auto* preview = CurrentPreview(); preview && preview->GetCameraStream() != webcamTexture)
        preview->SetCameraStream(webcamTexture);
}

Routine TakePhoto::Init()
{
    // Runs on the controller; this component may go while it waits.
    Ref<TakePhoto> self(this);
    // Cleared before the first wait, so that the shutter is refused and Back restores no rotation
    // until this run has got that far.
    ready = false;
    rotationSaved = false;
    UpdateShutters();
    ShowStatus(waitingPermission.Get());

    ActivateObject(true);
    (void)StartRoutine(ChangeAntialiasing(GetEngine(), 0));
    {
        auto permission = StartRoutine(RequestCameraAuthorization());
        co_await permission;
    }
    // The capture may have been left during the wait, so this test follows each wait in Init. self
    // comes first because GetSceneObject is called on this component.
    if (!self || !GetSceneObject().ActiveInHierarchy())
        co_return;
    ShowStatus(nullptr);

    auto& device = GetEngine().Device();
    int screenWidth = device.screen ? device.screen->Width() : 0;
    int screenHeight = device.screen ? device.screen->Height() : 0;
    if (!device.cameras || device.cameras->Devices().empty()) {
        Log::Warning("There is no webcam", this);
        ShowStatus(noCamera.Get());
    } else {
        // Failure comes in two ways: Open or Play throws, or Play returns with HasFailed set. Both
        // empty webcamTexture and Init goes on, so ready becomes true at the end but CanTakePhoto
        // stays false.
        try {
            webcamTexture = device.cameras->Open(Vardel::Lib::Utils::Config::RESOLUTION_PHOTO_WIDTH,
                RequestedHeight(screenWidth, screenHeight), frameRate);
            webcamTexture->Play();
            if (webcamTexture->HasFailed()) {
                webcamTexture.reset();
                ShowStatus(noCamera.Get());
            }
        } catch (const std::exception& e) {
            // A camera listed but not usable is, for the person holding the
            // tablet, no camera.
            Log::Exception(e, this);
            webcamTexture.reset();
            ShowStatus(noCamera.Get());
        }
        if (webcamTexture) {
            // UpdateWebcamAspectRatio needs the real frame size: a start frame of 16 x 16 would
            // give the preview the ratio 1.
            auto started = StartRoutine(BugIosAndAndroid());
            co_await started;
            if (!self || !GetSceneObject().ActiveInHierarchy())
                co_return;
        }
    }

    InitRotation();
    UpdateWebcamAspectRatio();
    co_await NextFrame {};
    if (!self || !GetSceneObject().ActiveInHierarchy())
        co_return;
    // Has to come before ready, because TakePhotoAndSave restores autoRotationParams without
    // testing rotationSaved.
    LockScreenRotation();
    ready = true;
    UpdateShutters();
}

// Only the layout matching the current slot is switched; the other one keeps its state.
void TakePhoto::ActivateObject(bool active)
{
    GetSceneObject().SetActive(active);
    auto* layout = IsVerticalSlot() ? takeVertical.Get() : takeHorizontal.Get();
    if (layout)
        layout->SetActive(active);
}

Routine TakePhoto::RequestCameraAuthorization()
{
    auto& permissions = GetEngine().Device().permissions;
    if (!permissions)
        co_return;
    permissions->RequestUserPermission(cameraPermission);
    // Polls once a frame and ends only when the permission is granted.
    while (!permissions->HasUserAuthorizedPermission(cameraPermission))
        co_await NextFrame {};
}

Routine TakePhoto::BugIosAndAndroid()
{
    co_await NextFrame {};
    // OnUpdate may release the stream between two frames, so both loops test the pointer on each
    // pass, and both end when the stream fails.
    while (webcamTexture && !webcamTexture->IsPlaying() && !webcamTexture->HasFailed())
        co_await NextFrame {};
    while (webcamTexture && !webcamTexture->HasFailed() && webcamTexture->Width() <= startFrameSize) {
        // Some devices deliver their real size only once frames are read.
        if (webcamTexture->DidUpdateThisFrame())
            (void)webcamTexture->GetPixels();
        co_await EndOfFrame {};
    }
}

// SaveWebcamTexture makes its turns from the same slot and screen orientation, so a change here
// needs a matching change there, or the photo would no longer look like its preview.
void TakePhoto::InitRotation()
{
    if (IsVerticalSlot()) {
        Log::Info("IsVertical", this);
        if (auto* v = imageWebCamTargetVertical.Get(); v && v->GetSceneObject().Parent())
            v->GetSceneObject().Parent()->SetLocalRotation(-90);
        return;
    }
    if (auto* h = imageWebCamTargetHorizontal.Get()) {
        auto& screen = GetEngine().Device().screen;
        bool right = screen && screen->CurrentOrientation() == ScreenOrientation::LandscapeRight;
        // Zero is written too, which undoes a half turn left by an earlier capture.
        h->GetSceneObject().SetLocalRotation(right ? 180.0f : 0.0f);
    }
}

void TakePhoto::UpdateWebcamAspectRatio()
{
    if (!webcamTexture)
        return;
    float w = float(webcamTexture->Width());
    float h = float(webcamTexture->Height());
    if (!IsVerticalSlot()) {
        if (auto* view = imageWebCamTargetHorizontal.Get())
            if (auto* fitter = view->GetComponent<AspectFitter>())
                fitter->SetAspectRatio(w / h);
        return;
    }
    auto* view = imageWebCamTargetVertical.Get();
    auto* rect = view ? view->GetComponent<LayoutRect>() : nullptr;
    auto* parent = view ? view->GetSceneObject().Parent() : nullptr;
    auto* parentRect = parent ? parent->GetComponent<LayoutRect>() : nullptr;
    auto* scaler = GetComponent<UiScaler>();
    if (!rect || !parentRect || !scaler)
        throw std::logic_error("The portrait preview needs a rect, a parent rect and the screen's UI scaler");
    // The parent turns the view by a quarter, so the rect's width runs up the screen. With anchor
    // 0.25 and reference height 1080, s is 0.75 * 1080 = 810, and a 1280 x 720 frame gives the
    // size 810 x 455.625.
    float a = parentRect->AnchorMin().y;
    float s = (1 - a) * scaler->ReferenceResolution().y;
    rect->SetSizeDelta({ s, s * (h / w) });
}

void TakePhoto::LockScreenRotation()
{
    // Read before the lock, so that what is restored later is the state the screen had without it.
    autoRotationParams = ScreenUtilities::GetScreenRotationParams();
    rotationSaved = true;
    auto& screen = GetEngine().Device().screen;
    ScreenUtilities::AllowOnlyScreenOrientation(screen ? screen->CurrentOrientation() : ScreenOrientation::AutoRotation);
}

void TakePhoto::RestoreScreenRotation() { ScreenUtilities::SetScreenRotation(autoRotationParams); }

// Static and given the engine, so the routine does not depend on a TakePhoto that may be gone one
// frame later.
Routine TakePhoto::ChangeAntialiasing(Engine& engine, int value)
{
    co_await NextFrame {};
    if (auto& q = engine.Device().quality)
        q->SetAntiAliasing(value);
}

// Needs a stream; TakePhotoAndSave makes sure of it through CanTakePhoto.
TexturePtr TakePhoto::SaveWebcamTexture()
{
    int w = webcamTexture->Width();
    int h = webcamTexture->Height();
    auto photo = std::make_shared<Texture>(w, h, Texture::Init::Uninitialised);
    webcamTexture->ReadPixels(photo->Data());
    photo->Apply();
    auto& screen = GetEngine().Device().screen;
    if (screen && screen->CurrentOrientation() == ScreenOrientation::LandscapeRight)
        photo = ChangeRotation::RotateTexture2D180(photo);
    // The quarter turn swaps the sides: a 1280 x 720 frame becomes 720 x 1280. In LandscapeRight
    // it comes on top of the half turn.
    if (IsVerticalSlot())
        return ChangeRotation::RotateTexture2D90(photo);
    return photo;
}

// May be called without a stream and more than once. The previews let go before the stream is
// stopped.
void TakePhoto::ReleaseCamera()
{
    for (auto* preview : { imageWebCamTargetHorizontal.Get(), imageWebCamTargetVertical.Get() })
        if (preview && preview->GetCameraStream())
            preview->SetCameraStream(nullptr);
    if (webcamTexture)
        webcamTexture->Stop();
    webcamTexture.reset();
}

void TakePhoto::RestoreAntialiasing()
{
    if (auto* c = Controller())
        (void)c->RoutineHost().StartRoutine(ChangeAntialiasing(GetEngine(), antialliasingStart));
    else if (auto& q = GetEngine().Device().quality)
        q->SetAntiAliasing(antialliasingStart);
}

void TakePhoto::TakePhotoAndSave()
{
    if (!CanTakePhoto())
        return;
    // Noted before the pixels are read and turned, so the time this takes does not shift the
    // capture time.
    auto taken = std::chrono::system_clock::now();
    auto photo = SaveWebcamTexture();
    ready = false;
    // The camera goes and the rotation comes back even if the slot or the
    // editing screen fails: the person must never be left on a live camera.
    std::exception_ptr failure;
    // IsTestPattern needs the stream, so this block precedes ReleaseCamera. An exception is held
    // back until the cleanup below is done, then thrown on to the caller.
    try {
        if (auto* c = Controller()) {
            if (auto* slot = c->ViewCurrent()) {
                slot->View().SetFromTestCamera(webcamTexture->IsTestPattern());
                slot->View().SetCaptureTime(engine::JpegCaptureTime::Local(taken));
            }
            c->FinishTakePhoto(std::move(photo));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    ActivateObject(false);
    ReleaseCamera();
    if (auto& assets = GetEngine().Device().assets)
        assets->Request();
    RestoreAntialiasing();
    RestoreScreenRotation();
    rotationSaved = false;
    UpdateShutters();
    if (failure)
        std::rethrow_exception(failure);
}

void TakePhoto::Back()
{
    auto* c = Controller();
    // First, so nothing of Init runs after this.
    if (c)
        c->CancelTakePhoto();
    ready = false;
    ReleaseCamera();
    // Back can come while Init still waits, before LockScreenRotation has saved anything for this
    // capture.
    if (rotationSaved)
        RestoreScreenRotation();
    rotationSaved = false;
    RestoreAntialiasing();
    ActivateObject(false);
    UpdateShutters();
}
