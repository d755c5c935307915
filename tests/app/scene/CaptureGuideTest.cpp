/*
 * Drives the whole main scene to the capture screen and checks the guide laid over the camera
 * preview: title, hint, outline shape, position and pixel size. One test runs for each entry of a
 * table, on a landscape and a portrait screen; the other walks through three captures in one
 * scene, the last without a camera. Where a camera is there, both wait for the preview and then
 * step once more before they look at the guide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/scene/CaptureGuide.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextureView.h"
#include "tests/support/MainSceneDriver.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// Searches the take layout that is active, but includes hidden objects beneath it. A guide that is
// switched off is therefore still returned and the caller must check its active state; nullptr
// means that no active layout holds one.
SceneObject* ShownGuide(SceneObject& capture)
{
    for (const char* layout : { "TakeHorizontal", "TakeVertical" }) {
        for (auto& child : capture.Children())
            if (child->Name() == layout && child->ActiveSelf())
                for (auto* view : child->GetComponentsInChildren<TextureView>(IncludeInactive::Yes))
                    if (view->GetSceneObject().Name() == "Guide")
                        return &view->GetSceneObject();
    }
    return nullptr;
}

Rect Bounds(const LayoutRect& r)
{
    // On a turned rectangle the first corner need not be the lower left, so the extremes of all
    // corners are taken. Corners (100,0), (100,50), (0,50), (0,0) give { 0, 0, 100, 50 }.
    auto c = r.GetWorldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::string Title(qvtest::MainSceneDriver& d)
{
    // Relies on the header's first child carrying the label; without a header the result is empty.
    for (auto& child : d.Capture().Children())
        if (child->Name() == "Header")
            return child->Children().front()->GetComponent<Label>()->Text();
    return {};
}

struct KindCase {
    TypeView type;
    const char* title;
    const char* hint;
    bool portrait;
};

const KindCase kinds[] = {
    { TypeView::VISAGE, "Face", "Whole face inside the oval", true },
    { TypeView::GROSPLAN, "Close-up", "Frame the smile between the corner marks", false },
    { TypeView::ECARTEUR, "Retractor view 1", "Line up both arches with the outline", false },
    { TypeView::ECARTEUR2, "Retractor view 2", "Line up both arches with the outline", false },
};

class CaptureGuideKinds : public ::testing::TestWithParam<KindCase> { };

// The outline lies upright exactly over the preview, also where the preview
// is turned a quarter turn, and is drawn at its on-screen pixel size.
TEST_P(CaptureGuideKinds, NamesTheKindAndLaysItsOutlineUprightOverThePreview)
{
    const auto& k = GetParam();
    for (auto [w, hgt] : { std::pair { 1280, 800 }, std::pair { 800, 1280 } }) {
        // A new harness and driver for each screen size keep the second round from starting on the
        // first one's capture screen.
        qvtest::SceneHarness h;
        qvtest::MainSceneDriver d(h);
        d.Load(w, hgt, w > hgt ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait);
        d.TouchSlot(k.type);
        ASSERT_TRUE(d.WaitForPreview());
        h.Step();

        EXPECT_EQ(Title(d), k.title);
        auto* guide = ShownGuide(d.Capture());
        ASSERT_NE(guide, nullptr);
        ASSERT_TRUE(guide->ActiveInHierarchy());
        // remainder measures from the nearest whole turn: 359.9995 becomes about -0.0005 and
        // passes, where a plain comparison with 0 would fail.
        EXPECT_NEAR(std::remainder(guide->Rotation(), 360.0f), 0, 1e-3);
        Rect g = Bounds(*guide->GetComponent<LayoutRect>());
        Rect p = Bounds(*guide->Parent()->GetComponent<LayoutRect>());
        EXPECT_NEAR(g.x, p.x, 0.5f);
        EXPECT_NEAR(g.y, p.y, 0.5f);
        EXPECT_NEAR(g.width, p.width, 0.5f);
        EXPECT_NEAR(g.height, p.height, 0.5f);
        // The flag describes the outline, not the screen: the face stays taller than wide on the
        // 1280x800 screen too.
        EXPECT_EQ(g.height > g.width, k.portrait) << g.width << "x" << g.height;
        auto& texture = guide->GetComponent<TextureView>()->GetTexture();
        ASSERT_NE(texture, nullptr);
        // The pixel size allows no tolerance: a width of 533.6 asks for exactly 534 pixels.
        EXPECT_EQ(texture->Width(), int(std::lround(g.width)));
        EXPECT_EQ(texture->Height(), int(std::lround(g.height)));
        auto* hint = guide->GetComponentInChildren<Label>();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->Text(), k.hint);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaptureGuideKinds, ::testing::ValuesIn(kinds),
    [](const auto& info) { return std::string(TypeViewName(info.param.type)); });

// Leaving one capture for another kind: title, hint and outline follow;
// without a camera no outline stands over the empty preview.
TEST(CaptureGuide, FollowsTheNextKindAndShowsNoOutlineWithoutACamera)
{
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d(h);
    d.Load();
    d.TouchSlot(TypeView::GROSPLAN);
    ASSERT_TRUE(d.WaitForPreview());
    h.Step();
    ASSERT_NE(ShownGuide(d.Capture()), nullptr);
    // This copy keeps the first texture alive after its screen is left, so its pixels can still be
    // read and the second texture can't take over its address.
    auto first = ShownGuide(d.Capture())->GetComponent<TextureView>()->GetTexture();
    ASSERT_NE(first, nullptr);
    d.Touch(d.Named("Back"));
    h.Step();

    d.TouchSlot(TypeView::ECARTEUR);
    ASSERT_TRUE(d.WaitForPreview());
    h.Step();
    EXPECT_EQ(Title(d), "Retractor view 1");
    auto* guide = ShownGuide(d.Capture());
    ASSERT_NE(guide, nullptr);
    auto second = guide->GetComponent<TextureView>()->GetTexture();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The arch's middle line runs across the middle; the smile frame has none.
    int y = second->Height() / 2;
    EXPECT_GT(second->GetPixel(second->Width() / 2, y).a, 0.3f);
    EXPECT_LT(first->GetPixel(first->Width() / 2, first->Height() / 2).a, 0.3f);
    EXPECT_EQ(guide->GetComponentInChildren<Label>()->Text(), "Line up both arches with the outline");
    d.Touch(d.Named("Back"));
    h.Step();

    h.UseNoCamera();
    d.TouchSlot(TypeView::ECARTEUR2);
    // No preview will come, so a few steps take the place of WaitForPreview.
    h.Step(5);
    EXPECT_EQ(Title(d), "Retractor view 2");
    ASSERT_NE(ShownGuide(d.Capture()), nullptr);
    EXPECT_FALSE(ShownGuide(d.Capture())->ActiveSelf());
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

}
