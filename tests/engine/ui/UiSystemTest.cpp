/*
 * Drives the UI system through a scene harness: controls are placed at known boxes, pointer input
 * arrives at screen points, and results are read from the controls, the draw list or the log.
 * Probe records the notifications a control receives, so tests can compare whole sequences,
 * including what must be missing from them. Each test calls Step after placing its objects and
 * before it queries or clicks them. Later changes to activity or interactability show in ElementAt
 * and BuildDrawList without another Step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/Picture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Draggable.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// Notes every pointer notification it gets, with the position.
class Probe : public Draggable {
public:
    QV_CLONEABLE(Probe)
    std::vector<std::string> seen;
    // Runs parallel to seen: entry i is the position of notification i. Clearing seen alone breaks
    // that pairing, so positions are not read after such a clear.
    std::vector<Vec2> at;

    void OnDragStart(Vec2 p) override { Note("dragStart", p); }
    void OnDrag(Vec2 p) override { Note("drag", p); }
    void OnDragEnd(Vec2 p) override { Note("dragEnd", p); }

protected:
    void OnPointerDown(Vec2 p) override { Note("down", p); }
    void OnPointerUp(Vec2 p) override { Note("up", p); }
    void OnClick(Vec2 p) override { Note("click", p); }

private:
    void Note(const char* what, Vec2 p)
    {
        seen.push_back(what);
        at.push_back(p);
    }
};

using Seen = std::vector<std::string>;

TEST(UiSystem, PressGoesToTheTopmostInteractableControlUnderThePointer)
{
    qvtest::SceneHarness h;
    auto& back = qvtest::PlacedControl<Probe>(h, { 0, 0, 300, 300 });
    auto& child = qvtest::PlacedControl<Probe>(h, { 50, 50, 100, 100 }, &back.GetSceneObject());
    auto& later = qvtest::PlacedControl<Probe>(h, { 100, 100, 100, 100 });
    h.Step();
    struct Case {
        Vec2 at;
        Probe* expected;
    };
    // On both axes back spans 0 to 300, child 50 to 150 and later 100 to 200. The point (120, 120)
    // thus lies in all three and the last one drawn wins, while (250, 150) lies in back alone.
    const Case cases[] = {
        { { 10, 10 }, &back },
        { { 60, 60 }, &child }, // a child is drawn over its parent
        { { 120, 120 }, &later }, // a later root is drawn over the earlier tree
        { { 199, 199 }, &later },
        { { 250, 150 }, &back },
        { { 350, 350 }, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.Engine().Ui().ElementAt(c.at), c.expected) << c.at.x << "," << c.at.y;

    // These checks build on each other. later stays locked from here on, which leaves child on top
    // at (120, 120).
    later.SetInteractable(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 120, 120 }), &child) << "a non-interactable control lets the press through";
    back.SetInteractable(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 60, 60 }), nullptr) << "a non-interactable parent locks its children";
    // back has to be interactable again before child is disabled, or the press falling through
    // from child to back could not be seen.
    back.SetInteractable(true);
    child.SetEnabled(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 60, 60 }), &back);
    back.GetSceneObject().SetActive(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 60, 60 }), nullptr);
}

TEST(UiSystem, ABlockingElementStopsPressesOnItFromReachingWhatLiesBelow)
{
    qvtest::SceneHarness h;
    // button and backdrop are separate roots that overlap; backdrop is created later and so lies
    // above. onTop is a child of backdrop.
    auto& button = qvtest::PlacedControl<Probe>(h, { 0, 0, 300, 300 });
    auto& backdrop = qvtest::PlacedControl<ImageView>(h, { 0, 0, 200, 200 });
    auto& onTop = qvtest::PlacedControl<Probe>(h, { 50, 50, 50, 50 }, &backdrop.GetSceneObject());
    h.Step();
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 10, 10 }), &button) << "a plain image lets presses through";
    backdrop.SetBlocksPointer(true);
    struct Case {
        Vec2 at;
        Probe* expected;
    };
    const Case cases[] = {
        { { 10, 10 }, nullptr }, // on the backdrop only
        { { 60, 60 }, &onTop }, // a control on the backdrop still works
        { { 250, 250 }, &button }, // outside the backdrop
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.Engine().Ui().ElementAt(c.at), c.expected) << c.at.x << "," << c.at.y;
    // What ElementAt says must hold for real input too: a click on the bare backdrop may not reach
    // button.
    h.Click({ 10, 10 });
    EXPECT_TRUE(button.seen.empty());
    // Blocking does not depend on interactability: (60, 60) gives null here, not the button below.
    // Deactivating the object is what removes the block.
    backdrop.SetInteractable(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 60, 60 }), nullptr) << "a locked backdrop still blocks, and locks what it holds";
    backdrop.GetSceneObject().SetActive(false);
    EXPECT_EQ(h.Engine().Ui().ElementAt({ 10, 10 }), &button);
}

TEST(UiSystem, ClickNeedsPressAndReleaseOnTheSameControl)
{
    qvtest::SceneHarness h;
    auto& a = qvtest::PlacedControl<Button>(h, { 0, 0, 100, 100 });
    auto& b = qvtest::PlacedControl<Button>(h, { 200, 0, 100, 100 });
    int clicksA = 0, clicksB = 0;
    a.onClick.Add([&] { ++clicksA; });
    b.onClick.Add([&] { ++clicksB; });
    h.Step();
    h.Click({ 50, 50 });
    EXPECT_EQ(clicksA, 1);
    // A press on one button released over the other counts for neither, tried in both directions,
    // so a keeps the single click from before.
    h.Press({ 50, 50 });
    h.Release({ 250, 50 });
    h.Press({ 250, 50 });
    h.Release({ 50, 50 });
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);

    a.SetInteractable(false);
    h.Click({ 50, 50 });
    EXPECT_EQ(clicksA, 1) << "a non-interactable button does not click";
    a.SetInteractable(true);
    // The press is accepted while a is still interactable, so the click has to be withheld after
    // the fact.
    h.Press({ 50, 50 });
    a.SetInteractable(false);
    h.Release({ 50, 50 });
    EXPECT_EQ(clicksA, 1) << "nor when it lost interactability while pressed";
}

TEST(UiSystem, DragReportsStartMoveAndEndWithPointerPositionsAndNoClick)
{
    qvtest::SceneHarness h;
    auto& p = qvtest::PlacedControl<Probe>(h, { 0, 0, 100, 100 });
    h.Step();
    // Four moves lead to (90, 50). The first covers a quarter of the way: 10 + 80/4 = 30 and 10 +
    // 40/4 = 20.
    h.Drag({ 10, 10 }, { 90, 50 }, 4);
    EXPECT_EQ(p.seen, (Seen { "down", "dragStart", "drag", "drag", "drag", "drag", "dragEnd", "up" }));
    // Index 0 is the press, 1 the start, 2 to 5 the drags and 6 the end. The start carries the
    // press point, not the point where the pointer had moved far enough.
    EXPECT_EQ(p.at[1], (Vec2 { 10, 10 })) << "the drag starts where the pointer went down";
    EXPECT_EQ(p.at[2], (Vec2 { 30, 20 }));
    EXPECT_EQ(p.at[5], (Vec2 { 90, 50 }));
    EXPECT_EQ(p.at[6], (Vec2 { 90, 50 }));

    p.seen.clear();
    // A press that moves too little to become a drag ends in a click, reported after its up. A
    // finished drag ends with up and no click.
    h.Press({ 10, 10 });
    h.Move({ 11, 11 }); // within the drag threshold
    h.Release({ 11, 11 });
    EXPECT_EQ(p.seen, (Seen { "down", "up", "click" }));
}

TEST(UiSystem, DragEndReachesAControlThatWentInactiveDuringTheDrag)
{
    qvtest::SceneHarness h;
    auto& p = qvtest::PlacedControl<Probe>(h, { 0, 0, 100, 100 });
    h.Step();
    h.Press({ 10, 10 });
    h.Move({ 40, 10 });
    // The drag is already under way when the object goes inactive. The next move brings no further
    // drag and the release no up, yet dragEnd still arrives exactly once.
    p.GetSceneObject().SetActive(false);
    h.Move({ 60, 10 });
    h.Release({ 60, 10 });
    EXPECT_EQ(p.seen, (Seen { "down", "dragStart", "drag", "dragEnd" }));
}

// A slider locked mid-drag must neither follow the pointer nor report a
// release; the same for a press that has not become a drag yet, and when
// the lock is on a parent.
TEST(UiSystem, AControlLockedDuringItsPressOrDragGetsNothingMoreOfIt)
{
    struct Case {
        const char* name;
        bool dragFirst;
        bool lockParent;
    };
    const Case cases[] = {
        { "dragSelf", true, false },
        { "dragParent", true, true },
        { "pressSelf", false, false },
        { "pressParent", false, true },
    };
    for (const auto& c : cases) {
        qvtest::SceneHarness h;
        auto& panel = qvtest::PlacedControl<Probe>(h, { 0, 0, 200, 200 });
        auto& p = qvtest::PlacedControl<Probe>(h, { 0, 0, 100, 100 }, &panel.GetSceneObject());
        h.Step();
        // p and panel both lie under this point, and p takes the press as the child drawn on top.
        h.Press({ 10, 10 });
        // A move of 30 is enough to start a drag, so the lock below falls either into a running
        // drag or into a press that is still only a press.
        if (c.dragFirst)
            h.Move({ 40, 10 });
        (c.lockParent ? static_cast<UiElement&>(panel) : p).SetInteractable(false);
        // Now 50 from the press point, which would start or continue a drag if the control were
        // not locked. Unlike a control that goes inactive, a locked one does not even get dragEnd.
        h.Move({ 60, 10 });
        h.Release({ 60, 10 });
        Seen expected = c.dragFirst ? Seen { "down", "dragStart", "drag" } : Seen { "down" };
        EXPECT_EQ(p.seen, expected) << c.name;
        // The press belongs to p; cutting it short must not hand the rest of it to the parent
        // underneath.
        EXPECT_TRUE(panel.seen.empty()) << c.name;

        (c.lockParent ? static_cast<UiElement&>(panel) : p).SetInteractable(true);
        // The cut-off press may leave no state behind: the next click runs in full, with no late
        // dragEnd or up in front of it.
        p.seen.clear();
        h.Click({ 10, 10 });
        EXPECT_EQ(p.seen, (Seen { "down", "up", "click" })) << c.name << ": unlocked, it works again";
    }
}

TEST(UiSystem, PressWithoutReleaseOfThePreviousOneStillEndsTheDrag)
{
    qvtest::SceneHarness h;
    auto& p = qvtest::PlacedControl<Probe>(h, { 0, 0, 100, 100 });
    h.Step();
    h.Press({ 10, 10 });
    h.Move({ 40, 10 });
    // No release came before this press. The open drag is closed first, so dragEnd precedes the
    // new down, and the old press gets no up.
    h.Press({ 50, 50 });
    EXPECT_EQ(p.seen, (Seen { "down", "dragStart", "drag", "dragEnd", "down" }));
}

TEST(UiSystem, DrawListFollowsHierarchyOrderAndDimsLockedControls)
{
    qvtest::SceneHarness h;
    auto& panel = qvtest::PlacedControl<ImageView>(h, { 0, 0, 300, 300 });
    panel.SetTint({ 0.2f, 0.2f, 0.2f, 1 });
    auto& caption = qvtest::PlacedControl<Label>(h, { 10, 10, 100, 20 }, &panel.GetSceneObject(), "first");
    auto& button = qvtest::PlacedControl<Button>(h, { 10, 40, 100, 20 }, &panel.GetSceneObject());
    button.SetBackgroundColor({ 0, 0, 1, 1 });
    auto& buttonText = qvtest::PlacedControl<Label>(h, { 10, 40, 100, 20 }, &button.GetSceneObject(), "second");
    auto& hidden = qvtest::PlacedControl<Label>(h, { 0, 0, 10, 10 }, nullptr, "hidden");
    qvtest::PlacedControl<Label>(h, { 0, 0, 10, 10 }, nullptr, "last");
    hidden.GetSceneObject().SetActive(false);
    h.Step();

    DrawList dl;
    h.Engine().Ui().SetScreenSize({ 640, 480 });
    h.Engine().Ui().BuildDrawList(dl);
    EXPECT_EQ(dl.screenSize, (Vec2 { 640, 480 }));
    // Six objects give five commands because hidden is inactive. A parent comes before its
    // children, and siblings and roots follow in creation order: panel, first, button, second,
    // last.
    ASSERT_EQ(dl.commands.size(), 5u);
    EXPECT_EQ(dl.commands[0].kind, DrawCommand::Kind::Rect);
    EXPECT_EQ(dl.commands[0].rect, (Rect { 0, 0, 300, 300 }));
    EXPECT_EQ(dl.commands[1].text, "first");
    EXPECT_EQ(dl.commands[2].color, (Color { 0, 0, 1, 1 }));
    EXPECT_EQ(dl.commands[3].text, "second");
    EXPECT_EQ(dl.commands[4].text, "last");

    button.SetInteractable(false);
    // The same list is filled again and must still hold five commands, so building replaces the
    // old content instead of adding to it.
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 5u);
    // Dimming starts at the locked button and goes down to its label. The panel that holds it and
    // the caption beside it keep their colours.
    EXPECT_EQ(dl.commands[0].color, (Color { 0.2f, 0.2f, 0.2f, 1 }));
    EXPECT_EQ(dl.commands[1].color, caption.TextColor());
    EXPECT_EQ(dl.commands[2].color, UiPainter::DimFill({ 0, 0, 1, 1 }));
    EXPECT_EQ(dl.commands[3].color, UiPainter::DimText(buttonText.TextColor())) << "what a locked control holds dims with it";
}

TEST(UiSystem, RotatedRectsAreDrawnAsTheirBoxAndAngle)
{
    qvtest::SceneHarness h;
    auto& img = qvtest::PlacedControl<ImageView>(h, { 100, 100, 200, 100 });
    // Moving the pivot to the middle centres the box on (100, 100): x is 100 - 200/2 = 0 and y is
    // 100 - 100/2 = 50. The command keeps this unrotated 200 x 100 box and gives the quarter turn
    // separately, so width and height do not swap.
    img.GetComponent<LayoutRect>()->SetPivot({ 0.5f, 0.5f });
    img.GetSceneObject().SetLocalRotation(90);
    h.Step();
    DrawList dl;
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    EXPECT_NEAR(dl.commands[0].rect.x, 0, 1e-3);
    EXPECT_NEAR(dl.commands[0].rect.y, 50, 1e-3);
    EXPECT_NEAR(dl.commands[0].rect.width, 200, 1e-3);
    EXPECT_NEAR(dl.commands[0].rect.height, 100, 1e-3);
    EXPECT_NEAR(dl.commands[0].rotation, 90, 1e-3);
}

TEST(UiSystem, MirroringScaleIsDrawnMirroredNotTurned)
{
    struct Case {
        Vec3 scale;
        float rotation;
        bool mirrorX;
    };
    // A flip on y equals a flip on x followed by a half turn, so mirrorX and an angle cover all
    // four sign combinations. Two flips cancel the mirroring and leave only the turn.
    const Case cases[] = {
        { { 1, 1, 1 }, 0, false },
        { { -1, 1, 1 }, 0, true },
        { { 1, -1, 1 }, 180, true }, // upside down: mirrored, then a half turn
        { { -1, -1, 1 }, 180, false }, // both: a half turn only
    };
    for (const auto& c : cases) {
        qvtest::SceneHarness h;
        auto& img = qvtest::PlacedControl<ImageView>(h, { 100, 100, 200, 100 });
        img.SetPicture(Picture::Create(std::make_shared<Texture>(2, 1)));
        img.GetComponent<LayoutRect>()->SetPivot({ 0.5f, 0.5f });
        img.GetSceneObject().SetLocalScale(c.scale);
        h.Step();
        DrawList dl;
        h.Engine().Ui().BuildDrawList(dl);
        ASSERT_EQ(dl.commands.size(), 1u);
        const auto& d = dl.commands[0];
        EXPECT_NEAR(d.rect.x, 0, 1e-3) << c.scale.x << "," << c.scale.y; // centred on (100, 100)
        EXPECT_NEAR(d.rect.width, 200, 1e-3);
        // Angles are compared modulo a full turn: remainder maps the difference to -180..180, so
        // -180 and 180, which are 360 apart, count as equal.
        EXPECT_NEAR(std::fabs(std::remainder(d.rotation - c.rotation, 360.0f)), 0, 1e-3) << c.scale.x << "," << c.scale.y;
        EXPECT_EQ(d.mirrorX, c.mirrorX) << c.scale.x << "," << c.scale.y;
    }
}

TEST(UiSystem, FailingHandlerIsLoggedAndLaterInputStillArrives)
{
    qvtest::SceneHarness h;
    auto& b = qvtest::PlacedControl<Button>(h, { 0, 0, 100, 100 });
    int clicks = 0;
    // The throwing listener is added first, so the count rises only if the second listener still
    // runs after the failure.
    b.onClick.Add([] { throw std::runtime_error("listener broke"); });
    b.onClick.Add([&] { ++clicks; });
    h.Step();
    // Both clicks are queued before a single Step, so the failure in the first must not cost the
    // second its delivery. Each click logs one error and counts once.
    h.Engine().QueueInput(PointerInput { PointerInput::Phase::Down, { 5, 5 }, 0 });
    h.Engine().QueueInput(PointerInput { PointerInput::Phase::Up, { 5, 5 }, 0 });
    h.Engine().QueueInput(PointerInput { PointerInput::Phase::Down, { 5, 5 }, 0 });
    h.Engine().QueueInput(PointerInput { PointerInput::Phase::Up, { 5, 5 }, 0 });
    h.Step();
    EXPECT_EQ(clicks, 2);
    auto errors = h.Logs().Entries(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "listener broke");
    EXPECT_EQ(errors[0].contextId, b.InstanceId()) << "logged with the control as context";
}

}
