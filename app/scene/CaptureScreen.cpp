#include "app/capture/TakePhoto.h"
#include "app/scene/CaptureGuide.h"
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
#include "lib/ui/TextTranslate.h"

using namespace engine;

namespace {

constexpr Color cameraBackdrop { 0.059f, 0.082f, 0.102f, 1 }; // behind the preview
constexpr Color previewEmpty { 0.137f, 0.165f, 0.192f, 1 };   // where no frame is shown yet
// Dark and nearly opaque, so the title reads over any frame beneath it.
constexpr Color headerFill { 0.059f, 0.082f, 0.102f, 0.88f };
constexpr Color hintFill { 0.059f, 0.082f, 0.102f, 0.78f };
constexpr float shutterColumn = CaptureGuide::shutterColumnWidth;
constexpr Vec2 shutterSize { 224, 112 };
constexpr float hintHeight = 48;

// The outline over a preview, with its hint along the outline's foot; the
// guide component sizes, turns and draws it.
struct Guide {
    SceneObject* outline;
    TextTranslate* hint;
};
Guide MakeGuide(SceneObject& preview)
{
    auto& guide = preview.CreateChild("Guide");
    theme::Fill(guide);
    guide.AddComponent<TextureView>();
    auto& band = guide.CreateChild("Hint");
    theme::Place(band, theme::BottomBand(hintHeight, 2 * theme::grid, 2 * theme::grid));
    band.AddComponent<ImageView>().SetTint(hintFill);
    auto& text = band.CreateChild("Text");
    theme::Fill(text, theme::grid);
    theme::Text(text, "CAPTURE_HINT_FACE", 20, theme::onPrimary, TextAlign::Center);
    guide.SetActive(false);
    return { &guide, text.GetComponent<TextTranslate>() };
}

// A band saying how to hold the tablet, a turn symbol at its start; the
// guide shows it while the tablet is held the other way.
SceneObject& MakeTurnHint(SceneObject& parent, const std::string& key, const theme::Placement& placement)
{
    auto& turn = parent.CreateChild("TurnHint");
    theme::Place(turn, placement);
    turn.AddComponent<ImageView>().SetTint(hintFill);
    auto& glyph = turn.CreateChild("Symbol");
    theme::Place(glyph,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft, .pivot = theme::left,
            .position = { 2 * theme::grid, 0 }, .size = { 6 * theme::grid, 0 } });
    theme::Text(glyph, "", 40, theme::onPrimary, TextAlign::Center).SetText("↻");
    auto& text = turn.CreateChild("Text");
    theme::Place(text,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::left,
            .position = { 9 * theme::grid, 0 }, .size = { -11 * theme::grid, 0 } });
    theme::Text(text, key, theme::bodySize, theme::onPrimary, TextAlign::Left);
    turn.SetActive(false);
    return turn;
}

Button& MakeShutter(SceneObject& parent)
{
    auto& shutter = theme::MakeButton(parent, "Shutter", "CAPTURE_SHUTTER", theme::ButtonStyle::Primary);
    theme::Place(shutter.GetSceneObject(), theme::Pinned(theme::centre, shutterSize));
    return shutter;
}

SceneObject& MakeStatus(SceneObject& screen, std::string name, const std::string& titleKey, const std::string& hintKey)
{
    auto& status = screen.CreateChild(std::move(name));
    // Above the middle, clear of the shutter on either layout.
    theme::Place(status,
        theme::Placement { .anchorMin = theme::left, .anchorMax = theme::right, .pivot = theme::bottom,
            .position = { 0, 20 * theme::grid }, .size = { -6 * theme::grid, 120 } });
    auto& title = status.CreateChild("Title");
    theme::Place(title, theme::TopBand(48));
    theme::Text(title, titleKey, 30, theme::onPrimary, TextAlign::Center);
    if (!hintKey.empty()) {
        auto& hint = status.CreateChild("Hint");
        theme::Place(hint, theme::TopBand(40, 64));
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
    theme::Place(area,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::bottomLeft,
            .position = { CaptureGuide::previewMargin, CaptureGuide::previewMargin },
            .size = { -(shutterColumn + CaptureGuide::previewMargin),
                -(theme::headerHeight + 2 * CaptureGuide::previewMargin) } });
    auto& horizontalPreview = area.CreateChild("Preview");
    theme::Fill(horizontalPreview);
    auto& horizontalView = horizontalPreview.AddComponent<TextureView>();
    horizontalView.SetEmptyFill(previewEmpty);
    auto& fitter = horizontalPreview.AddComponent<AspectFitter>();
    fitter.SetMode(AspectMode::FitInParent);
    fitter.SetAspectRatio(16.0f / 9.0f);
    auto& horizontalColumn = horizontal.CreateChild("ShutterColumn");
    theme::Place(horizontalColumn,
        theme::Placement { .anchorMin = theme::bottomRight, .anchorMax = theme::topRight, .pivot = theme::bottomRight,
            .size = { shutterColumn, -theme::headerHeight } });
    auto& horizontalShutter = MakeShutter(horizontalColumn);
    // A landscape photo with the tablet held upright: say to turn it, above
    // the shutter row the guide then arranges.
    auto& turn = MakeTurnHint(horizontal, "CAPTURE_TURN_TO_LANDSCAPE",
        theme::BottomBand(CaptureGuide::turnHintHeight, 2 * theme::touch + 6 * theme::grid, 2 * theme::grid));

    // Portrait: the preview's parent is turned a quarter turn when the
    // capture starts, and the preview takes the parent's share of the
    // reference height: the parent starts a header's height up and is moved
    // down by as much, so the preview stands between the screen's foot and
    // the header. The shutter sits in the corner, clear of the chin.
    auto& vertical = screen.CreateChild("TakeVertical");
    theme::Fill(vertical);
    vertical.SetActive(false);
    auto& turned = vertical.CreateChild("PreviewParent");
    float headerShare = theme::headerHeight / theme::referenceResolution.y;
    theme::Place(turned,
        theme::Placement { .anchorMin = { 0, headerShare }, .anchorMax = theme::topRight,
            .position = { 0, -theme::headerHeight } });
    auto& verticalPreview = turned.CreateChild("Preview");
    theme::Place(verticalPreview, theme::Pinned(theme::centre, { 800, 450 }));
    auto& verticalView = verticalPreview.AddComponent<TextureView>();
    verticalView.SetEmptyFill(previewEmpty);
    auto& verticalBar = vertical.CreateChild("ShutterBar");
    theme::Place(verticalBar, theme::Pinned(theme::bottomRight, shutterSize, { -3 * theme::grid, 3 * theme::grid }));
    auto& verticalShutter = MakeShutter(verticalBar);
    // The face with the tablet held sideways: say to hold it upright, in the
    // corner left of the preview, level with the shutter.
    auto& turnUpright = MakeTurnHint(vertical, "CAPTURE_TURN_TO_PORTRAIT",
        theme::Pinned(theme::bottomLeft, { CaptureGuide::portraitHintMaxWidth, shutterSize.y }, { 3 * theme::grid, 3 * theme::grid }));

    Guide horizontalGuide = MakeGuide(horizontalPreview);
    Guide verticalGuide = MakeGuide(verticalPreview);

    // The title bar names the photo being taken; Back at its start.
    auto& header = theme::Header(screen, "HOME_SLOT_FACE");
    header.GetComponent<ImageView>()->SetTint(headerFill);
    auto& title = *header.Children().front();
    theme::Place(title,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::right,
            .position = { -3 * theme::grid, 0 },
            .size = { -(3 * theme::grid + 168 + 3 * theme::grid + 3 * theme::grid), 0 } });
    auto& back = theme::MakeButton(header, "Back", "CAPTURE_BACK", theme::ButtonStyle::Secondary);
    theme::Place(back.GetSceneObject(), theme::Pinned(theme::left, { 168, theme::touch }, { 3 * theme::grid, 0 }));

    auto& waiting = MakeStatus(screen, "WaitingPermission", "CAPTURE_WAITING_PERMISSION", "");
    auto& noCamera = MakeStatus(screen, "NoCamera", "CAPTURE_NO_CAMERA", "CAPTURE_NO_CAMERA_HINT");

    if (refs.values.showTestCameraBadge) {
        // On the upright outline over each preview: it marks the frames, so
        // it stands within them, not across the screen.
        for (SceneObject* over : { horizontalGuide.outline, verticalGuide.outline }) {
            auto& badge = over->CreateChild("TestCameraBadge");
            theme::Place(badge, theme::TopBand(64, 2 * theme::grid, 2 * theme::grid));
            badge.AddComponent<ImageView>().SetTint(theme::danger);
            auto& text = badge.CreateChild("Text");
            theme::Fill(text, theme::grid);
            theme::Text(text, "CAPTURE_TEST_CAMERA", theme::captionSize, theme::onPrimary, TextAlign::Center);
        }
    }

    auto& guide = screen.AddComponent<CaptureGuide>();
    guide.SetTakePhoto(&takePhoto);
    guide.SetTitle(title.GetComponent<TextTranslate>());
    guide.AddOverlay(horizontalGuide.outline, horizontalGuide.hint);
    guide.AddOverlay(verticalGuide.outline, verticalGuide.hint);
    guide.SetLandscapeLayout(&area, &horizontalColumn, &turn);
    guide.SetPortraitTurnHint(&turnUpright, &verticalPreview);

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
