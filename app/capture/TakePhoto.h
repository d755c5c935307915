#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Texture.h"
#include "lib/utils/ScreenAutoRotationParams.h"

namespace engine {
class Button;
class CameraStream;
class Engine;
class SceneObject;
class TextureView;
}
class PhotoFlow;

// The capture screen. The controller starts Init() on its own component;
// Init shows the current slot's layout, waits for the camera permission,
// starts a new camera stream, waits for its real frame size, turns and sizes
// the preview and locks the screen's rotation. The shutter turns the frame
// upright and hands it to the controller; it and Back release the camera
// and give the screen its rotation back.
//
// The shutter is refused until Init has ended: before that the stream may
// still hold its 16-pixel start frame and no rotation flags were saved.
class TakePhoto : public engine::Component {
public:
    static constexpr const char* cameraPermission = "android.permission.CAMERA";
    static constexpr int frameRate = 30;
    // Device cameras report this size until their first real frame.
    static constexpr int startFrameSize = 16;

    TakePhoto() = default;
    // A copy shares the scene values but no stream and no saved state.
    TakePhoto(const TakePhoto& other);
    QV_CLONEABLE(TakePhoto)

    // Scene values.
    engine::TextureView* ImageWebCamTargetHorizontal() const { return imageWebCamTargetHorizontal.Get(); }
    void SetImageWebCamTargetHorizontal(engine::TextureView* v);
    engine::TextureView* ImageWebCamTargetVertical() const { return imageWebCamTargetVertical.Get(); }
    void SetImageWebCamTargetVertical(engine::TextureView* v);
    engine::SceneObject* TakeHorizontal() const { return takeHorizontal.Get(); }
    void SetTakeHorizontal(engine::SceneObject* o);
    engine::SceneObject* TakeVertical() const { return takeVertical.Get(); }
    void SetTakeVertical(engine::SceneObject* o);
    // Usable only while the shot can be taken.
    void SetShutters(const std::vector<engine::Button*>& buttons);
    // Shown while the permission is awaited, and when there is no camera.
    void SetWaitingPermissionObject(engine::SceneObject* o);
    void SetNoCameraObject(engine::SceneObject* o);

    const std::shared_ptr<engine::CameraStream>& WebcamTexture() const { return webcamTexture; }
    std::int32_t AntialliasingStart() const { return antialliasingStart; }
    const Tamrix::Lib::Utils::ScreenAutoRotationParams& AutoRotationParams() const { return autoRotationParams; }
    // Init has ended with a camera: the shutter may be used.
    bool CanTakePhoto() const;

    engine::Routine Init();
    // The shutter.
    void TakePhotoAndSave();
    // Leaves the capture for home, the slot as it was.
    void Back();

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    PhotoFlow* Controller();
    bool IsVerticalSlot();
    engine::TextureView* CurrentPreview();
    void ActivateObject(bool active);
    engine::Routine RequestCameraAuthorization();
    engine::Routine BugIosAndAndroid();
    void InitRotation();
    void UpdateWebcamAspectRatio();
    void LockScreenRotation();
    void RestoreScreenRotation();
    static engine::Routine ChangeAntialiasing(engine::Engine& engine, int value);
    engine::TexturePtr SaveWebcamTexture();
    // Stops and lets go of the stream, from the previews too.
    void ReleaseCamera();
    // The anti-aliasing level back one frame later, run by the controller
    // that stays active.
    void RestoreAntialiasing();
    void UpdateShutters();
    void ShowStatus(engine::SceneObject* shown);

    engine::Ref<engine::TextureView> imageWebCamTargetHorizontal;
    engine::Ref<engine::TextureView> imageWebCamTargetVertical;
    engine::Ref<engine::SceneObject> takeHorizontal;
    engine::Ref<engine::SceneObject> takeVertical;
    std::shared_ptr<engine::CameraStream> webcamTexture;
    engine::Ref<engine::Component> controller;
    std::int32_t antialliasingStart { 0 };
    Tamrix::Lib::Utils::ScreenAutoRotationParams autoRotationParams;

    std::vector<engine::Ref<engine::Button>> shutters;
    engine::Ref<engine::SceneObject> waitingPermission;
    engine::Ref<engine::SceneObject> noCamera;
    bool ready { false };
    bool rotationSaved { false };
};
