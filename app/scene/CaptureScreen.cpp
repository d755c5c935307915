#include "app/capture/TakePhoto.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiScaler.h"

using namespace engine;

namespace {

constexpr Color cameraBackdrop { 0.059f, 0.082f, 0.102f, 1 }; // behind the preview
constexpr Color previewEmpty { 0.137f, 0.165f, 0.192f, 1 };   // where no frame is shown yet
constexpr float shutterColumn = 256;
constexpr Vec2 shutterSize { 224, 112 };

Button& MakeShutter(SceneObject& parent)
{
    auto& shutter = theme::MakeButton(parent, "Shutter", "CAPTURE_SHUTTER", theme::ButtonStyle::Primary);
    theme::Place(shutter.GetSceneObject(), { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, shutterSize);
    return shutter;
}

SceneObject& MakeStatus(SceneObject& screen, std::string name, const std::string& titleKey, const std::string& hintKey)
{
    auto& status = screen.CreateChild(std::move(name));
    // Above the middle, clear of the shutter on either layout.
    theme::Place(status, { 0, 0.5f }, { 1, 0.5f }, { 0.5f, 0 }, { 0, 20 * theme::grid }, { -6 * theme::grid, 120 });
    auto& title = status.CreateChild("Title");
    theme::Place(title, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, 0 }, { 0, 48 });
    theme::Text(title, titleKey, 30, theme::onPrimary, TextAlign::Center);
    if (!hintKey.empty()) {
        auto& hint = status.CreateChild("Hint");
        theme::Place(hint, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, -64 }, { 0, 40 });
        theme::Text(hint, hintKey, theme::captionSize, theme::outline, TextAlign::Center);
    }
    status.SetActive(false);
    return status;
}

}

void BuildCaptureScreen(MainSceneRefs& refs)
{
    auto& screen = refs.canvas->CreateChild("Capture");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.capture = &screen;
    screen.AddComponent<ImageView>().SetTint(cameraBackdrop);
    // The preview's portrait size is worked out in these units.
    auto& scaler = screen.AddComponent<UiScaler>();
    scaler.SetReferenceResolution(theme::referenceResolution);
    scaler.SetMatchWidthOrHeight(0.5f);
    auto& takePhoto = screen.AddComponent<TakePhoto>();

    // Landscape: the preview fitted beside the shutter column.
    auto& horizontal = screen.CreateChild("TakeHorizontal");
    theme::Fill(horizontal);
    horizontal.SetActive(false);
    auto& area = horizontal.CreateChild("PreviewArea");
    theme::Place(area, { 0, 0 }, { 1, 1 }, { 0, 0.5f }, { 0, 0 }, { -shutterColumn, 0 });
    auto& horizontalPreview = area.CreateChild("Preview");
    theme::Fill(horizontalPreview);
    auto& horizontalView = horizontalPreview.AddComponent<TextureView>();
    horizontalView.SetTint(previewEmpty);
    auto& fitter = horizontalPreview.AddComponent<AspectFitter>();
    fitter.SetMode(AspectMode::FitInParent);
    fitter.SetAspectRatio(16.0f / 9.0f);
    auto& horizontalColumn = horizontal.CreateChild("ShutterColumn");
    theme::Place(horizontalColumn, { 1, 0 }, { 1, 1 }, { 1, 0.5f }, { 0, 0 }, { shutterColumn, 0 });
    auto& horizontalShutter = MakeShutter(horizontalColumn);

    // Portrait: the preview's parent is turned a quarter turn when the
    // capture starts; the shutter sits below, over the preview's foot.
    auto& vertical = screen.CreateChild("TakeVertical");
    theme::Fill(vertical);
    vertical.SetActive(false);
    auto& turned = vertical.CreateChild("PreviewParent");
    theme::Fill(turned);
    auto& verticalPreview = turned.CreateChild("Preview");
    theme::Place(verticalPreview, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { 800, 450 });
    auto& verticalView = verticalPreview.AddComponent<TextureView>();
    verticalView.SetTint(previewEmpty);
    auto& verticalBar = vertical.CreateChild("ShutterBar");
    theme::Place(verticalBar, { 0, 0 }, { 1, 0 }, { 0.5f, 0 }, { 0, 3 * theme::grid }, { 0, shutterSize.y });
    auto& verticalShutter = MakeShutter(verticalBar);

    auto& waiting = MakeStatus(screen, "WaitingPermission", "CAPTURE_WAITING_PERMISSION", "");
    auto& noCamera = MakeStatus(screen, "NoCamera", "CAPTURE_NO_CAMERA", "CAPTURE_NO_CAMERA_HINT");

    if (refs.values.showTestCameraBadge) {
        auto& badge = screen.CreateChild("TestCameraBadge");
        theme::Place(badge, { 1, 1 }, { 1, 1 }, { 1, 1 }, { -3 * theme::grid, -3 * theme::grid }, { 460, 48 });
        badge.AddComponent<ImageView>().SetTint(theme::danger);
        auto& text = badge.CreateChild("Text");
        theme::Fill(text, theme::grid);
        theme::Text(text, "CAPTURE_TEST_CAMERA", theme::captionSize, theme::onPrimary, TextAlign::Center);
    }

    auto& back = theme::MakeButton(screen, "Back", "CAPTURE_BACK", theme::ButtonStyle::Secondary);
    theme::Place(back.GetSceneObject(), { 0, 1 }, { 0, 1 }, { 0, 1 }, { 3 * theme::grid, -3 * theme::grid }, { 168, theme::touch });

    takePhoto.SetImageWebCamTargetHorizontal(&horizontalView);
    takePhoto.SetImageWebCamTargetVertical(&verticalView);
    takePhoto.SetTakeHorizontal(&horizontal);
    takePhoto.SetTakeVertical(&vertical);
    takePhoto.SetShutters({ &horizontalShutter, &verticalShutter });
    takePhoto.SetWaitingPermissionObject(&waiting);
    takePhoto.SetNoCameraObject(&noCamera);

    Ref<TakePhoto> target(&takePhoto);
    for (auto* shutter : { &horizontalShutter, &verticalShutter })
        shutter->onClick.Add([target] {
            if (target)
                target->TakePhotoAndSave();
        });
    back.onClick.Add([target] {
        if (target)
            target->Back();
    });
}
