/*
 * Checks that panels laid out in the scene land on the matching pixels of an offscreen image. The
 * bridge connects engine and renderer while it is in scope and tells the UI the screen size; a
 * Step in that scope draws the frame, which is then saved and sampled.
 */
#include <gtest/gtest.h>

#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiSystem.h"
#include "frontend/EngineBridge.h"
#include "frontend/Offscreen.h"
#include "frontend/Renderer.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

SceneObject& Panel(qvtest::SceneHarness& h, Rect box, Color tint)
{
    auto& o = h.Create("panel");
    auto& r = o.AddComponent<LayoutRect>();
    r.SetAnchors({ 0, 0 }, { 0, 0 });
    r.SetPivot({ 0, 0 });
    r.SetSizeDelta({ box.width, box.height });
    r.SetAnchoredPosition({ box.x, box.y });
    o.AddComponent<ImageView>().SetTint(tint);
    return o;
}

}

TEST(EngineBridge, TheUisDrawingLandsWhereItsLayoutSaysAndTheUiKnowsTheScreen)
{
    qvtest::SceneHarness h;
    // Anchored to the top-right corner: placed right only if the UI was
    // told the offscreen size.
    auto& corner = Panel(h, { -8, -6, 8, 6 }, { 0, 0, 1, 1 });
    // The pivot stays at (0, 0), so the offset (-8, -6) from the corner (64, 48) puts the 8 x 6
    // panel on x 56 to 63 and y 42 to 47.
    corner.GetComponent<LayoutRect>()->SetAnchors({ 1, 1 }, { 1, 1 });
    Panel(h, { 10, 20, 30, 16 }, { 1, 0, 0, 1 });

    frontend::Offscreen offscreen(64, 48);
    offscreen.GetRenderer().SetBackground(Color::Black());
    {
        frontend::EngineBridge bridge(h.Engine(), offscreen.GetRenderer(), { 64, 48 });
        EXPECT_EQ(h.Engine().Ui().ScreenSize(), (Vec2 { 64, 48 }));
        h.Step();
        EXPECT_EQ(bridge.LastDrawList().commands.size(), 2u);
    }
    qvtest::TestPngFile file;
    auto path = file.Path();
    offscreen.SavePng(path);
    qvtest::PngProbe png(path);

    constexpr Color32 red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 }, black { 0, 0, 0, 255 };
    // Pixels count from the bottom left. Red covers x 10 to 39 and y 20 to 35, so the samples sit
    // just inside and just outside its edges.
    EXPECT_EQ(png.At(10, 20), red);
    EXPECT_EQ(png.At(39, 35), red);
    EXPECT_EQ(png.At(9, 20), black);
    EXPECT_EQ(png.At(39, 36), black);
    EXPECT_EQ(png.At(63, 47), blue);
    EXPECT_EQ(png.At(56, 42), blue);
    EXPECT_EQ(png.At(55, 42), black);

    // Unhooked: further frames draw nowhere.
    h.Step();
}
