/*
 * Drives the edit screen of the real main scene and checks where its controls stand and when they
 * act. The layout tests run once for each entry of the shapes table, since screen shape and photo
 * kind decide the layout and the tool bar; they compare boxes taken from the laid-out corners. The
 * control tests use one close-up and follow the slider, the arrow keys and the Retake question. In
 * both fixtures SetUp loads the scene, captures a photo and steps a frame before a test looks at
 * anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "app/editing/UndoRedo.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/MainSceneDriver.h"

using namespace engine;

namespace {

using qvtest::Under;

// Corners 0 and 2 lie opposite each other, 0 being the one with the smallest x and y. Corners (10,
// 20) and (110, 70) give a box at 10, 20 that is 100 wide and 50 high.
Rect Box(const SceneObject& o)
{
    auto c = o.GetComponent<LayoutRect>()->GetWorldCorners();
    return { c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y };
}

// The gap between two boxes, 0 when they touch or overlap.
float Gap(Rect a, Rect b)
{
    // At most one of the two differences is positive on an axis. With a from 0 to 100 and b from
    // 150 to 200, the first gives 50 and the second -200, so dx is 50.
    float dx = std::max({ 0.0f, b.x - (a.x + a.width), a.x - (b.x + b.width) });
    float dy = std::max({ 0.0f, b.y - (a.y + a.height), a.y - (b.y + b.height) });
    // The larger distance counts, so boxes far enough apart on one axis are clear of each other
    // even if they overlap on the other.
    return std::max(dx, dy);
}

struct Shape {
    const char* name;
    int width, height;
    ScreenOrientation orientation;
    TypeView slot;
};

// Both photo kinds appear in both orientations because the face photo uses the upright tool bar
// and the close-up the other one.
const Shape shapes[] = {
    { "landscapeCloseUp", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::GROSPLAN },
    { "landscapeFace", 1280, 800, ScreenOrientation::LandscapeLeft, TypeView::VISAGE },
    { "portraitCloseUp", 800, 1280, ScreenOrientation::Portrait, TypeView::GROSPLAN },
    { "portraitFace", 800, 1280, ScreenOrientation::Portrait, TypeView::VISAGE },
};

class EditScreenLayout : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        const auto& s = GetParam();
        d.Load(s.width, s.height, s.orientation);
        d.Capture(s.slot);
        h.Step();
        edit = &d.Named("Edit");
    }
    // The name must exist below the edit screen, as the result is dereferenced directly.
    SceneObject& In(std::string_view name) { return *Under(*edit, name); }
    bool Usable(std::string_view bar, std::string_view name)
    {
        // The search starts at the bar because both tool bars have tools of the same names.
        auto* b = Under(*Under(*edit, bar), name)->GetComponent<Button>();
        return b->InteractableInHierarchy();
    }
    const char* Bar() { return GetParam().slot == TypeView::VISAGE ? "ToolsVertical" : "Tools"; }

    // The harness is declared before the driver, which is built on it and must be destroyed first.
    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
    SceneObject* edit { nullptr };
};

TEST_P(EditScreenLayout, TheTitleNamesThePhoto)
{
    auto* title = Under(In("Header"), "Title")->GetComponent<Label>();
    EXPECT_EQ(title->Text(), GetParam().slot == TypeView::VISAGE ? "Face" : "Close-up");
}

// Retake is where no second tap on another control lands: at least 48
// units from every other control of the screen, those of the crop and
// adjustment bars included.
TEST_P(EditScreenLayout, RetakeStandsClearOfEveryOtherControl)
{
    auto& retake = *Under(In("Header"), "Retake");
    // Inactive buttons are included, or the controls of closed bars would escape the check.
    for (auto* b : edit->GetComponentsInChildren<Button>(IncludeInactive::Yes)) {
        auto& o = b->GetSceneObject();
        // The buttons of Retake's own pop-up are left out. Comparing addresses rather than names
        // keeps a control elsewhere in the check even if it shares a name with one of them.
        if (&o == &retake || Under(In("RetakePopUp"), o.Name()) == &o)
            continue;
        // The bars' controls are placed when the bar is open.
        for (auto* p = o.Parent(); p && p != edit; p = p->Parent())
            p->SetActive(true);
        EXPECT_GE(Gap(Box(retake), Box(o)), 48.0f) << o.Name();
    }
}

TEST_P(EditScreenLayout, TheAdjustmentBarLeavesThePhotoUncovered)
{
    d.Touch(*Under(In(Bar()), "Brightness"));
    ASSERT_TRUE(In("AdjustBar").ActiveSelf());
    h.Step();
    Rect photo = Box(*d.Editing().Image()->GetSceneObject().Parent());
    EXPECT_GE(Gap(photo, Box(*Under(In("AdjustBar"), "SliderRow"))), 0.0f);
    Rect row = Box(*Under(In("AdjustBar"), "SliderRow"));
    // y grows upwards, so the top edge of the row must not pass the bottom edge of the photo; half
    // a unit is left for rounding.
    EXPECT_LE(row.y + row.height, photo.y + 0.5f);
    // Nor a tool of the column, which ends above the row (the row of tools
    // is where the slider row stands in for it while locked).
    if (GetParam().slot != TypeView::VISAGE)
        return;
    for (auto* b : In(Bar()).GetComponentsInChildren<Button>(IncludeInactive::No))
        EXPECT_LE(row.y + row.height, Box(b->GetSceneObject()).y + 0.5f) << b->GetSceneObject().Name();
}

TEST_P(EditScreenLayout, UndoAndRedoAreUsableOnlyWhenTheyCanAct)
{
    EXPECT_FALSE(Usable(Bar(), "Undo"));
    EXPECT_FALSE(Usable(Bar(), "Redo"));
    // Mirror gives Undo one step to take back. Undoing it makes Redo usable, and redoing it uses
    // up the only step Redo had.
    d.Touch(*Under(In(Bar()), "Mirror"));
    EXPECT_TRUE(Usable(Bar(), "Undo"));
    EXPECT_FALSE(Usable(Bar(), "Redo"));
    d.Touch(*Under(In(Bar()), "Undo"));
    EXPECT_TRUE(Usable(Bar(), "Redo"));
    d.Touch(*Under(In(Bar()), "Redo"));
    EXPECT_FALSE(Usable(Bar(), "Redo"));
}

// Undo and Redo look like the tool buttons beside them, filled; off, their
// fill changes too, not only the caption's colour.
TEST_P(EditScreenLayout, UndoAndRedoAreDrawnAsButtonsWhoseOffStateShows)
{
    // Builds the draw list anew and returns the colour of the first rectangle that matches the
    // button's box to within half a unit, or nothing when no rectangle does.
    auto fill = [&](const char* name) -> std::optional<Color> {
        DrawList dl;
        h.Engine().Ui().BuildDrawList(dl);
        Rect box = Box(*Under(In(Bar()), name));
        for (const auto& c : dl.commands)
            if (c.kind == DrawCommand::Kind::Rect && std::fabs(c.rect.x - box.x) < 0.5f && std::fabs(c.rect.y - box.y) < 0.5f
                && std::fabs(c.rect.width - box.width) < 0.5f && std::fabs(c.rect.height - box.height) < 0.5f)
                return c.color;
        return std::nullopt;
    };
    auto undoOff = fill("Undo"), redoOff = fill("Redo");
    // Two edits and one undo leave one step on each side, so Undo and Redo are both on in the same
    // frame.
    d.Touch(*Under(In(Bar()), "Mirror"));
    d.Touch(*Under(In(Bar()), "Mirror"));
    d.Touch(*Under(In(Bar()), "Undo"));
    h.Step();
    auto undoOn = fill("Undo"), redoOn = fill("Redo"), crop = fill("Crop");
    // The colours are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(undoOff && redoOff && undoOn && redoOn && crop) << "each is drawn with a fill";
    // Crop stands for a tool that is on; its fill is the reference.
    EXPECT_EQ(*undoOn, *crop);
    EXPECT_EQ(*redoOn, *crop);
    EXPECT_GT(undoOff->a, 0.5f);
    EXPECT_FALSE(*undoOff == *undoOn) << "off shows in the fill";
    EXPECT_FALSE(*redoOff == *redoOn) << "off shows in the fill";
}

// The name becomes the end of the test's name, as in
// "Shapes/EditScreenLayout.TheTitleNamesThePhoto/portraitFace", so gtest needs it unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Shapes, EditScreenLayout, ::testing::ValuesIn(shapes),
    [](const auto& info) { return std::string(info.param.name); });

class EditScreenControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.Load();
        d.Capture(TypeView::GROSPLAN);
        h.Step();
        edit = &d.Named("Edit");
    }
    SceneObject& In(std::string_view name) { return *Under(*edit, name); }
    std::string Value() { return Under(In("AdjustBar"), "Value")->GetComponent<Label>()->Text(); }

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d { h };
    SceneObject* edit { nullptr };
};

TEST_F(EditScreenControls, LessMoreAndTheArrowKeysStepTheSliderByFivePercent)
{
    d.Touch(*Under(In("Tools"), "Brightness"));
    auto& slider = *d.Editing().ValueSlider();
    // Kept to show that a step of the slider puts another texture in the image.
    auto before = d.Editing().Image()->GetTexture();
    EXPECT_EQ(Value(), "0%");
    for (int i = 0; i < 3; ++i)
        d.Touch(*Under(In("AdjustBar"), "More"));
    EXPECT_FLOAT_EQ(slider.Value(), 0.15f);
    EXPECT_EQ(Value(), "+15%");
    EXPECT_NE(d.Editing().Image()->GetTexture(), before) << "each step previews";
    h.Key(Key::Left);
    EXPECT_FLOAT_EQ(slider.Value(), 0.10f);
    // Four steps down from 0.10 end at -0.10, which takes the slider across zero.
    for (int i = 0; i < 4; ++i)
        d.Touch(*Under(In("AdjustBar"), "Less"));
    // The sign is the true minus character, not a hyphen, so the two must not be swapped here.
    EXPECT_EQ(Value(), "−10%");
    h.Key(Key::Right);
    h.Key(Key::Right);
    EXPECT_EQ(Value(), "0%");
    EXPECT_FLOAT_EQ(slider.Value(), 0);
    // 25 steps of 0.05 would make 1.25; the slider has to stop at its maximum.
    for (int i = 0; i < 25; ++i)
        h.Key(Key::Right);
    EXPECT_FLOAT_EQ(slider.Value(), slider.MaxValue());
    EXPECT_EQ(Value(), "+100%");
}

// Retake with nothing done goes straight to the camera; with an edit it
// asks, and No (Escape) keeps the edit.
TEST_F(EditScreenControls, RetakeAsksOnlyWhenItWouldDiscardAnEdit)
{
    auto& popUp = In("RetakePopUp");
    d.Touch(*Under(In("Tools"), "Mirror"));
    d.Touch(*Under(In("Header"), "Retake"));
    ASSERT_TRUE(popUp.ActiveInHierarchy());
    EXPECT_EQ(d.ScreenShown(), "EDITING");
    h.Key(Key::Escape);
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    EXPECT_EQ(d.ScreenShown(), "EDITING");
    // The one state is the Mirror edit: asking and declining neither drops it nor adds another.
    EXPECT_EQ(UndoRedo::Instance().StateCount(), 1u);

    d.Touch(*Under(In("Header"), "Retake"));
    d.Touch(*Under(popUp, "Yes"));
    EXPECT_EQ(d.ScreenShown(), "CAPTURE");
    ASSERT_TRUE(d.WaitForPreview());
    // The new photo has no edits, so the next Retake must not ask because of the edit made to the
    // old one.
    d.TakePhoto().TakePhotoAndSave();
    h.Step();
    d.Touch(*Under(In("Header"), "Retake"));
    EXPECT_FALSE(popUp.ActiveInHierarchy());
    EXPECT_EQ(d.ScreenShown(), "CAPTURE");
}

}
