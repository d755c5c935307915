/*
 * Opens the editing screen on a plain photo, drags a crop handle with pointer input, renders a
 * frame offscreen and samples pixels of the saved PNG. EditScene builds the scene and tells where
 * things lie on screen; the test turns those places into sample points and compares colours inside
 * and outside the crop bounds. It runs for a landscape and a portrait screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/scene/MainScene.h"
#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/gfx/Material.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "engine/ui/UiSystem.h"
#include "frontend/Offscreen.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

constexpr Color32 photoColour { 200, 120, 40, 255 };

// The main scene with the editing screen open on a plain 1280 x 960 photo,
// the way the controller opens it, and the crop handles shown.
struct EditScene {
    explicit EditScene(Vec2 screen)
    {
        h.Engine().Device().application->SetDeviceLanguage("English");
        // Must equal the size of the offscreen image rendered later, because the sample points are
        // computed from this layout.
        h.Engine().Ui().SetScreenSize(screen);
        h.Engine().LoadScene(BuildMainScene);
        h.Step();
        auto* canvas = h.Engine().FindByName("Canvas");
        // Other canvas children could cover the photo, so all but Controller are switched off; the
        // editing screen is switched on again below.
        for (auto& child : canvas->Children())
            if (child->Name() != "Controller")
                child->SetActive(false);
        // The loop above may just have deactivated this component's object, so the search has to
        // include inactive ones.
        edit = h.Engine().FindByName("Canvas")->GetComponentInChildren<ProcessPhotoController>(IncludeInactive::Yes);
        auto photo = std::make_shared<Texture>(1280, 960);
        auto d = photo->Data();
        for (std::size_t i = 0; i < d.size(); i += 4) {
            d[i] = photoColour.r;
            d[i + 1] = photoColour.g;
            d[i + 2] = photoColour.b;
            d[i + 3] = 255;
        }
        photo->Apply();
        edit->Image()->SetTexture(photo);
        edit->Image()->GetComponent<AspectFitter>()->SetAspectRatio(1280.0f / 960.0f);
        edit->Tools()->SetActive(true);
        edit->GetSceneObject().SetActive(true);
        h.Step();
        // The handles are initialised once the screen has been active for a Step, and before the
        // click that starts cropping.
        for (auto* handle : edit->Handles())
            handle->Init();
        h.Click(Centre("Crop"));
    }
    Vec2 Centre(const char* name)
    {
        // Corners 0 and 2 are diagonally opposite, so their midpoint is the centre wherever the
        // pivot lies.
        auto c = h.Engine().FindByName(name)->GetComponent<LayoutRect>()->GetWorldCorners();
        return { (c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2 };
    }
    std::array<Vec3, 4> PhotoCorners() { return edit->Image()->Layout()->GetWorldCorners(); }

    qvtest::SceneHarness h;
    ProcessPhotoController* edit { nullptr };
};

// Where a shot is kept for a look (QV_SHOT_DIR), or a temporary file.
std::filesystem::path ShotPath(const std::string& name, const qvtest::TestPngFile& temporary)
{
    const char* dir = std::getenv("QV_SHOT_DIR");
    return dir ? std::filesystem::path(dir) / name : temporary.Path();
}

struct CropShotCase {
    const char* name;
    int width, height;
};

class CropDisplay : public ::testing::TestWithParam<CropShotCase> { };

TEST_P(CropDisplay, DimsWhatLiesOutsideTheBoundsAndLeavesThePhotoInsideUncut)
{
    const auto& c = GetParam();
    EditScene s({ float(c.width), float(c.height) });
    ASSERT_TRUE(s.edit->IsCropping());
    auto corners = s.PhotoCorners();
    float left = corners[0].x, right = corners[2].x, bottom = corners[0].y, top = corners[2].y;
    // The left handle dragged a third of the way in, with a real pointer.
    Vec2 from = s.Centre("ButtonCropLeft");
    s.h.Drag(from, { from.x + (right - left) / 3, from.y });
    s.h.Step();
    // The left bound as a share of the photo's width, so the drag gives the same value on both
    // screens.
    float minX = s.edit->Image()->GetMaterial()->GetFloat("_MinX");
    EXPECT_NEAR(minX, 1.0f / 3, 0.01f);

    frontend::Offscreen offscreen(c.width, c.height);
    offscreen.Run(s.h.Engine(), 1);
    qvtest::TestPngFile temporary;
    auto path = ShotPath(std::string("crop-") + c.name + ".png", temporary);
    offscreen.SavePng(path);
    qvtest::PngProbe png(path);

    // Both samples lie 60 pixels above mid-height. Across the width, 0.6 is right of the bound at
    // 1/3 and 0.15 is left of it.
    int midY = int((bottom + top) / 2);
    // Inside the bounds, away from the handles: the photo itself.
    EXPECT_PRED2(qvtest::Near, png.At(int(left + (right - left) * 0.6f), midY + 60), photoColour);
    // Left of the bounds: the photo under the crop colour (black, 0.55).
    auto dimmed = png.At(int(left + (right - left) * 0.15f), midY + 60);
    // Black at 0.55 leaves 0.45 of the photo: 200 * 0.45 = 90, 120 * 0.45 = 54 and 40 * 0.45 = 18.
    EXPECT_PRED2(qvtest::Near, dimmed, (Color32 { 90, 54, 18, 255 }));
}

const CropShotCase cropShotCases[] = {
    { "landscape", 1280, 800 },
    { "portrait", 800, 1280 },
};

INSTANTIATE_TEST_SUITE_P(Screens, CropDisplay, ::testing::ValuesIn(cropShotCases),
    [](const auto& info) { return std::string(info.param.name); });

}
