/*
 * Checks how anchors, pivot, size and the transforms of the scene objects combine into the screen
 * corners of a rectangle. The tests change a parent, the screen size or an object's position and
 * then read at once, without stepping the harness, so a stale cached layout would show up as a
 * wrong number. Two tables feed parameterised tests: one for placement inside a fixed parent, one
 * for the different ways of reading a position after the parent was resized. Screen y grows
 * upwards throughout.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/ui/AspectFitter.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiScaler.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// Corners come in the order bottom-left, top-left, top-right, bottom-right, named for the
// unrotated rectangle. A rotation moves the points but keeps this order.
void ExpectCorners(const LayoutRect& r, std::array<Vec2, 4> expected)
{
    auto c = r.GetWorldCorners();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[std::size_t(i)].x, expected[std::size_t(i)].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(c[std::size_t(i)].y, expected[std::size_t(i)].y, 1e-3) << "corner " << i;
    }
}

// A child rect inside a 400 x 200 parent whose bottom-left corner is at
// (100, 50) on screen.
struct ChildCase {
    const char* name;
    // The anchors are fractions of the parent and span a band; the size is that band plus
    // sizeDelta. The pivot, a fraction of the rectangle itself, lands at the same fraction of the
    // band, shifted by anchored.
    Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Rect expected; // on screen
};

// For stretchedWithInset the band is the whole parent, 400 x 200, so the size is 380 x 190 around
// the centre (300, 150), which puts the left edge at 110 and the bottom at 55. For
// pivotAtTopCentreOfAnchorBand the band runs from x 200 to 400 at y 150; the top edge hangs there,
// and a height of 30 gives a bottom of 120.
const ChildCase childCases[] = {
    { "centredFixedSize", { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { 40, 20 }, { 280, 140, 40, 20 } },
    { "bottomLeftAnchorAndPivot", { 0, 0 }, { 0, 0 }, { 0, 0 }, { 10, 5 }, { 40, 20 }, { 110, 55, 40, 20 } },
    { "topRightAnchorAndPivot", { 1, 1 }, { 1, 1 }, { 1, 1 }, { -10, -5 }, { 40, 20 }, { 450, 225, 40, 20 } },
    { "stretchedWithInset", { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 0, 0 }, { -20, -10 }, { 110, 55, 380, 190 } },
    { "stretchedWithOffsetPivot", { 0, 0 }, { 1, 1 }, { 0, 0 }, { 5, 0 }, { -20, 0 }, { 105, 50, 380, 200 } },
    { "bottomStripe", { 0, 0 }, { 1, 0.25f }, { 0.5f, 0 }, { 0, 0 }, { 0, 0 }, { 100, 50, 400, 50 } },
    { "pivotAtTopCentreOfAnchorBand", { 0.25f, 0.5f }, { 0.75f, 0.5f }, { 0.5f, 1 }, { 0, 0 }, { 0, 30 }, { 200, 120, 200, 30 } },
};

class LayoutRectChild : public ::testing::TestWithParam<ChildCase> { };

TEST_P(LayoutRectChild, CornersFollowAnchorsPivotAndParent)
{
    const auto& c = GetParam();
    qvtest::SceneHarness h;
    auto& parent = qvtest::PlacedObject(h, { 100, 50, 400, 200 });
    auto& child = h.Create("child", &parent);
    auto& r = child.AddComponent<LayoutRect>();
    r.SetAnchors(c.anchorMin, c.anchorMax);
    r.SetPivot(c.pivot);
    r.SetSizeDelta(c.sizeDelta);
    r.SetAnchoredPosition(c.anchored);
    Rect e = c.expected;
    ExpectCorners(r, { Vec2 { e.x, e.y }, { e.x, e.y + e.height }, { e.x + e.width, e.y + e.height }, { e.x + e.width, e.y } });
    EXPECT_NEAR(r.Size().x, e.width, 1e-3);
    EXPECT_NEAR(r.Size().y, e.height, 1e-3);
    // For topRightAnchorAndPivot this is 450 + 40 = 490, the parent's right edge at 500 less the
    // 10 of the anchored position.
    EXPECT_NEAR(child.Position().x, e.x + c.pivot.x * e.width, 1e-3) << "the object sits at the pivot";
    EXPECT_NEAR(child.Position().y, e.y + c.pivot.y * e.height, 1e-3);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which
// limits what a new case may be called.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutRectChild, ::testing::ValuesIn(childCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutRect, RootRectIsLaidOutInTheScreen)
{
    qvtest::SceneHarness h;
    h.Engine().Ui().SetScreenSize({ 1280, 720 });
    auto& r = h.Create("canvas").AddComponent<LayoutRect>();
    r.Stretch();
    ExpectCorners(r, { Vec2 { 0, 0 }, { 0, 720 }, { 1280, 720 }, { 1280, 0 } });
    // The corners are read again straight after the change, so the layout has to pick up the new
    // screen size on reading.
    h.Engine().Ui().SetScreenSize({ 720, 1280 });
    ExpectCorners(r, { Vec2 { 0, 0 }, { 0, 1280 }, { 720, 1280 }, { 720, 0 } });
}

TEST(LayoutRect, AnchoredChildFollowsAResizedParent)
{
    qvtest::SceneHarness h;
    h.Engine().Ui().SetScreenSize({ 800, 600 });
    auto& canvas = h.Create("canvas");
    canvas.AddComponent<LayoutRect>().Stretch();
    auto& child = qvtest::PlacedObject(h, { 0, 0, 10, 10 }, &canvas);
    auto& r = *child.GetComponent<LayoutRect>();
    r.SetAnchors({ 1, 1 }, { 1, 1 });
    r.SetPivot({ 1, 1 });
    r.SetAnchoredPosition({ -5, -5 });
    // The top-right corner sits 5 in from the screen's, at (795, 595), and the 10 x 10 size puts
    // the opposite corner at (785, 585).
    ExpectCorners(r, { Vec2 { 785, 585 }, { 785, 595 }, { 795, 595 }, { 795, 585 } });
    h.Engine().Ui().SetScreenSize({ 400, 300 });
    ExpectCorners(r, { Vec2 { 385, 285 }, { 385, 295 }, { 395, 295 }, { 395, 285 } });
    EXPECT_EQ(r.AnchoredPosition(), (Vec2 { -5, -5 }));
}

TEST(LayoutRect, MovingTheObjectMovesTheRectAndItsAnchoredPosition)
{
    qvtest::SceneHarness h;
    auto& parent = qvtest::PlacedObject(h, { 100, 100, 200, 200 });
    auto& handle = h.Create("handle", &parent);
    auto& r = handle.AddComponent<LayoutRect>();
    // Anchors and pivot keep their defaults, which lie in the centre: the parent's centre is (200,
    // 200), so moving the object to (130, 250) gives an anchored position of (-70, 50).
    r.SetSizeDelta({ 20, 20 });
    handle.SetPosition({ 130, 250, 0 });
    ExpectCorners(r, { Vec2 { 120, 240 }, { 120, 260 }, { 140, 260 }, { 140, 240 } });
    EXPECT_EQ(r.AnchoredPosition(), (Vec2 { -70, 50 })) << "relative to the parent's centre";
    EXPECT_EQ(handle.Position(), (Vec3 { 130, 250, 0 })) << "reading the rect leaves a moved object where it is";
}

TEST(LayoutRect, RotationAndScaleOfTheObjectsApplyToTheCorners)
{
    qvtest::SceneHarness h;
    auto& parent = qvtest::PlacedObject(h, { 100, 100, 200, 100 });
    auto& pr = *parent.GetComponent<LayoutRect>();
    pr.SetPivot({ 0.5f, 0.5f }); // keeps the anchored position: the rect moves by half its size
    ExpectCorners(pr, { Vec2 { 0, 50 }, { 0, 150 }, { 200, 150 }, { 200, 50 } });
    // The first corner (0, 50) is (-100, -50) from the pivot; a quarter turn makes that (50,
    // -100), hence (150, 0).
    parent.SetLocalRotation(90);
    // A quarter turn counter-clockwise about the pivot (100, 100).
    ExpectCorners(pr, { Vec2 { 150, 0 }, { 50, 0 }, { 50, 200 }, { 150, 200 } });

    auto& child = h.Create("child", &parent);
    auto& cr = child.AddComponent<LayoutRect>();
    cr.SetAnchors({ 1, 0.5f }, { 1, 0.5f });
    cr.SetSizeDelta({ 10, 10 });
    // The scale doubles the 10 x 10 size about the child's own pivot, so the corners lie 10 away
    // from (100, 200) on each axis. The points tested below fall on either side of the edge at y
    // 210.
    child.SetLocalScale({ 2, 2, 1 });
    // Anchored at the parent's right edge centre, which the turn brings to (100, 200).
    ExpectCorners(cr, { Vec2 { 110, 190 }, { 90, 190 }, { 90, 210 }, { 110, 210 } });
    EXPECT_TRUE(cr.ContainsScreenPoint({ 100, 205 }));
    EXPECT_FALSE(cr.ContainsScreenPoint({ 100, 215 }));
}

TEST(LayoutRect, DeeplyNestedInsetsAddUp)
{
    qvtest::SceneHarness h;
    SceneObject* parent = &qvtest::PlacedObject(h, { 0, 0, 200, 100 });
    LayoutRect* inner = nullptr;
    for (int i = 0; i < 40; ++i) {
        auto& o = h.Create("level", parent);
        inner = &o.AddComponent<LayoutRect>();
        inner->SetAnchors({ 0, 0 }, { 1, 1 });
        // Each level loses 1 on each side, so after 40 levels 200 x 100 has shrunk to 120 x 20,
        // starting at (40, 40).
        inner->SetSizeDelta({ -2, -2 });
        parent = &o;
    }
    ExpectCorners(*inner, { Vec2 { 40, 40 }, { 40, 60 }, { 160, 60 }, { 160, 40 } });
}

TEST(LayoutRect, ScaledRootCoversTheScreenInReferenceUnits)
{
    qvtest::SceneHarness h;
    h.Engine().Ui().SetScreenSize({ 1600, 1200 });
    auto& canvas = h.Create("canvas");
    auto& scaler = canvas.AddComponent<UiScaler>();
    // The screen is twice the reference on both axes, so one unit is two pixels: the root measures
    // 800 x 600 units but covers 1600 x 1200, and the button at (10, 20) starts at pixel (20, 40).
    scaler.SetReferenceResolution({ 800, 600 });
    auto& root = canvas.AddComponent<LayoutRect>();
    ExpectCorners(root, { Vec2 { 0, 0 }, { 0, 1200 }, { 1600, 1200 }, { 1600, 0 } });
    EXPECT_EQ(root.Size(), (Vec2 { 800, 600 }));

    auto& button = qvtest::PlacedObject(h, { 10, 20, 100, 50 }, &canvas);
    ExpectCorners(*button.GetComponent<LayoutRect>(), { Vec2 { 20, 40 }, { 20, 140 }, { 220, 140 }, { 220, 40 } });
}

TEST(LayoutRect, AspectFitterReshapesTheRectAtOnce)
{
    qvtest::SceneHarness h;
    auto& parent = qvtest::PlacedObject(h, { 0, 0, 400, 400 });
    auto& photo = h.Create("photo", &parent);
    auto& r = photo.AddComponent<LayoutRect>();
    auto& fitter = photo.AddComponent<AspectFitter>();
    fitter.SetMode(AspectMode::FitInParent);
    // At 4:3 the width of 400 is the limit, so the height is 300 with 50 left above and below. At
    // 0.5 the height is the limit and the width becomes 200.
    fitter.SetAspectRatio(1280.0f / 960.0f);
    ExpectCorners(r, { Vec2 { 0, 50 }, { 0, 350 }, { 400, 350 }, { 400, 50 } });
    fitter.SetAspectRatio(0.5f);
    ExpectCorners(r, { Vec2 { 100, 0 }, { 100, 400 }, { 300, 400 }, { 300, 0 } });
    fitter.SetAspectRatio(0);
    EXPECT_EQ(fitter.AspectRatio(), 0.5f) << "a zero ratio is refused";
    // Exactly one warning, so the valid settings above must not log any.
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
}

}

// A parent grows from 400 to 600 wide; a child anchored to its right edge
// (pivot right-middle, 10 in from the edge) is read only through its scene
// object or a descendant's, never through its own rectangle first.
struct CurrentReadCase {
    const char* name;
    float (*read)(SceneObject& child, SceneObject& grandchild);
    float expected;
};

// The parent's right edge moves to 600 and the child's pivot stays 10 inside it, at 590. A
// grandchild without a rectangle shares that pivot; one with a rectangle is centred in the child,
// which spans 570..590, so its right edge is 580 + 2 = 582.
const CurrentReadCase currentReadCases[] = {
    { "positionOfTheChild", [](SceneObject& c, SceneObject&) { return c.Position().x; }, 590 },
    { "localToWorldOfTheChild", [](SceneObject& c, SceneObject&) { return c.LocalToWorld().tx; }, 590 },
    { "positionOfAGrandchildWithoutRect", [](SceneObject&, SceneObject& g) { return g.Position().x; }, 590 },
    { "cornerOfAGrandchildWithRect",
        [](SceneObject&, SceneObject& g) {
            g.AddComponent<LayoutRect>().SetSizeDelta({ 4, 4 });
            return g.GetComponent<LayoutRect>()->GetWorldCorners()[2].x;
        },
        582 },
};

class LayoutRectCurrentRead : public ::testing::TestWithParam<CurrentReadCase> { };

TEST_P(LayoutRectCurrentRead, WorldReadsFollowAResizedParentAtOnce)
{
    qvtest::SceneHarness h;
    auto& parent = qvtest::PlacedObject(h, { 0, 0, 400, 100 });
    auto& child = h.Create("child", &parent);
    auto& r = child.AddComponent<LayoutRect>();
    r.SetAnchors({ 1, 0.5f }, { 1, 0.5f });
    r.SetPivot({ 1, 0.5f });
    r.SetSizeDelta({ 20, 20 });
    r.SetAnchoredPosition({ -10, 0 });
    auto& grandchild = h.Create("grandchild", &child);
    // This read settles the layout at 400 - 10 = 390 before the resize, so a value kept from here
    // would fail the check below.
    EXPECT_NEAR(child.Position().x, 390, 1e-3);
    parent.GetComponent<LayoutRect>()->SetSizeDelta({ 600, 100 });
    EXPECT_NEAR(GetParam().read(child, grandchild), GetParam().expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutRectCurrentRead, ::testing::ValuesIn(currentReadCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutRect, SettingAWorldPositionUnderAResizedParentLandsThere)
{
    qvtest::SceneHarness h;
    auto& outer = qvtest::PlacedObject(h, { 0, 0, 400, 400 });
    // Centred in the outer rectangle: it moves when the outer one grows.
    auto& inner = h.Create("inner", &outer);
    inner.AddComponent<LayoutRect>().SetSizeDelta({ 200, 200 });
    auto& handle = h.Create("handle", &inner);
    handle.AddComponent<LayoutRect>().SetSizeDelta({ 20, 20 });
    EXPECT_NEAR(handle.Position().x, 200, 1e-3);
    outer.GetComponent<LayoutRect>()->SetSizeDelta({ 600, 400 });
    // Nothing is read between the resize and this call, so the setter itself must use the inner
    // rectangle's new centre (300, 200). With the old centre (200, 200) the anchored position
    // would come out as (110, 10).
    handle.SetPosition({ 310, 210, 0 });
    EXPECT_EQ(handle.Position(), (Vec3 { 310, 210, 0 }));
    EXPECT_EQ(handle.GetComponent<LayoutRect>()->AnchoredPosition(), (Vec2 { 10, 10 }))
        << "relative to the centre of the moved inner rectangle";
}
