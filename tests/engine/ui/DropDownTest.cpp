/*
 * Drives a drop-down with simulated pointer input and checks the selected index, the listener
 * calls and the draw commands that follow. Most tests build a ChooserScene, click at fixed screen
 * points whose y grows upwards, and compare the picks recorded by its listener. A click at y 320
 * hits the box, 270 the upper row of the open list and 230 the lower one. Which item a row stands
 * for changes with the selection, because the chosen item is left out of the list, so the order of
 * clicks within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ui/DrawList.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// Three languages; the control sits at (100, 300), 200 x 40, so the open
// list's rows span y 260..300 and 220..260: the two items not chosen, the
// chosen one staying in the box.
struct ChooserScene {
    // Declared before the harness so that it is destroyed after it: the listener writes here
    // through the captured this pointer. The list reference in turn needs the harness to exist
    // first.
    std::vector<int> picks;
    qvtest::SceneHarness h;
    DropDown& list = qvtest::PlacedControl<DropDown>(h, { 100, 300, 200, 40 });

    // The listener is attached before the first step, so a notification sent at start would land
    // in picks. Tests that compare picks exactly therefore also check that the start selection is
    // silent. The captured this pointer means a scene must stay at its address.
    explicit ChooserScene(int start = 0)
    {
        list.SetItems({ { "English", "English" }, { "French", "Français" }, { "German", "Deutsch" } });
        list.SetStartItemIndex(start);
        list.onSelectionChanged.Add([this](int i) { picks.push_back(i); });
        h.Step();
    }
};

TEST(DropDown, IndexOfGivesTheFirstMatchingIdentifierOrMinusOne)
{
    ChooserScene s;
    // A second "French" goes to index 3, so the lookup below has two candidates and must return
    // the earlier one, 1.
    s.list.AddItem({ "French", "Français (bis)" });
    EXPECT_EQ(s.list.IndexOf("French"), 1);
    EXPECT_EQ(s.list.IndexOf("German"), 2);
    EXPECT_EQ(s.list.IndexOf("german"), -1) << "identifiers compare exactly";
    EXPECT_EQ(s.list.IndexOf(""), -1);
}

TEST(DropDown, StartItemIsAppliedAtStartWithoutNotification)
{
    qvtest::SceneHarness h;
    auto& list = qvtest::PlacedControl<DropDown>(h, { 0, 0, 100, 20 });
    list.SetItems({ { "a", "A" }, { "b", "B" }, { "c", "C" } });
    int notified = 0;
    list.onSelectionChanged.Add([&](int) { ++notified; });
    list.SetStartItemIndex(2);
    h.Step();
    EXPECT_EQ(list.Value(), 2);
    EXPECT_EQ(notified, 0);

    // The list was built in the step above with index 2, so a new start index no longer moves the
    // selection.
    list.SetStartItemIndex(7);
    EXPECT_EQ(list.Value(), 2) << "the start item counts only when the list is built";
    auto& other = qvtest::PlacedControl<DropDown>(h, { 0, 0, 100, 20 });
    other.SetItems({ { "a", "A" } });
    // Index 7 in a list of one item is clamped to the last valid index, 0, rather than rejected as
    // SetValue would do.
    other.SetStartItemIndex(7);
    h.Step();
    EXPECT_EQ(other.Value(), 0) << "an out-of-range start item is brought into the list";
}

TEST(DropDown, ListFilledAfterStartHasASelection)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*fill)(DropDown&);
        int expected;
    };
    const Case cases[] = {
        { "SetItems", [](DropDown& d) { d.SetItems({ { "a", "A" }, { "b", "B" } }); }, 1 },
        { "AddItem", [](DropDown& d) {
             d.AddItem({ "a", "A" });
             d.AddItem({ "b", "B" });
         },
            0 }, // the only item when the first arrives
    };
    for (const auto& c : cases) {
        qvtest::SceneHarness h;
        auto& list = qvtest::PlacedControl<DropDown>(h, { 0, 0, 100, 20 });
        // The start index is set while the list is still empty and takes effect when items arrive.
        // SetItems brings two at once, so index 1 is valid; the first AddItem offers only index 0,
        // and the second one does not move the selection again.
        list.SetStartItemIndex(1);
        int notified = 0;
        list.onSelectionChanged.Add([&](int) { ++notified; });
        h.Step();
        // Minus one stands for no selection, which is allowed only while there are no items.
        ASSERT_EQ(list.Value(), -1) << c.name;
        c.fill(list);
        EXPECT_EQ(list.Value(), c.expected) << c.name << ": a list with items has a selection";
        EXPECT_EQ(notified, 0) << c.name;
        list.SetItems({});
        EXPECT_EQ(list.Value(), -1) << c.name;
    }
}

TEST(DropDown, SetValueNotifiesChangesUnlessToldNotTo)
{
    ChooserScene s;
    s.list.SetValue(1);
    // Repeating the current value is no change and must not notify. Together with the silent call
    // below, that leaves a single 1 in picks after three calls.
    s.list.SetValue(1);
    s.list.SetValue(2, Notify::No);
    EXPECT_EQ(s.list.Value(), 2);
    EXPECT_EQ(s.picks, (std::vector<int> { 1 }));
    // Valid indexes are 0 to 2. Unlike the start index, a value out of range throws, and the
    // selection stays at 2.
    EXPECT_THROW(s.list.SetValue(3), std::out_of_range);
    EXPECT_THROW(s.list.SetValue(-1), std::out_of_range);
    EXPECT_EQ(s.list.Value(), 2);
}

TEST(DropDown, ClickOpensTheListAndAClickOnAnItemPicksIt)
{
    ChooserScene s;
    s.h.Click({ 150, 320 });
    ASSERT_TRUE(s.list.IsOpen());
    // English is in the box, so the rows are Français above and Deutsch below; y 270 lies in
    // 260..300 and picks index 1.
    s.h.Click({ 150, 270 });
    EXPECT_FALSE(s.list.IsOpen());
    EXPECT_EQ(s.list.Value(), 1);
    EXPECT_EQ(s.picks, (std::vector<int> { 1 }));

    // Français is in the box now; the list holds English and Deutsch.
    s.h.Click({ 150, 320 });
    // The lower row, 220..260, is Deutsch, index 2. Once it is in the box the list holds English
    // and Français, so the next click on the upper row picks index 0.
    s.h.Click({ 150, 230 });
    EXPECT_EQ(s.list.Value(), 2);
    s.h.Click({ 150, 320 });
    s.h.Click({ 150, 270 });
    EXPECT_EQ(s.picks, (std::vector<int> { 1, 2, 0 }));
}

// Open, each language shows once: the chosen one in the box with an arrow,
// the others in the list.
TEST(DropDown, TheOpenListShowsEachItemOnceAndTheBoxAnArrow)
{
    ChooserScene s(1);
    // Gathers the text commands in drawing order from a fresh draw list, so the same lambda can
    // compare the closed and the open state.
    auto texts = [&] {
        DrawList dl;
        s.h.Engine().Ui().BuildDrawList(dl);
        std::vector<std::string> out;
        for (auto& c : dl.commands)
            if (c.kind == DrawCommand::Kind::Text)
                out.push_back(c.text);
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string> { "Français", "▾" }));
    s.h.Click({ 150, 320 });
    EXPECT_EQ(texts(), (std::vector<std::string> { "Français", "▴", "English", "Deutsch" }));
}

TEST(DropDown, PressOutsideTheOpenListClosesItWithoutReachingWhatIsBelow)
{
    ChooserScene s;
    int clicks = 0;
    auto& behind = qvtest::PlacedControl<DropDown>(s.h, { 100, 100, 200, 40 });
    behind.onSelectionChanged.Add([&](int) { ++clicks; });
    // Lets the second control start before it is clicked; otherwise its staying closed would prove
    // nothing about the press.
    s.h.Step();
    s.h.Click({ 150, 320 });
    s.h.Click({ 150, 120 });
    EXPECT_FALSE(s.list.IsOpen());
    EXPECT_FALSE(behind.IsOpen()) << "the press only closed the list";
    EXPECT_TRUE(s.picks.empty());

    s.h.Click({ 150, 320 });
    // Goes down on the Français row and up on the Deutsch row. A pick needs both on the same item.
    s.h.Press({ 150, 270 });
    s.h.Release({ 150, 230 });
    EXPECT_TRUE(s.picks.empty()) << "press and release on different items pick nothing";
}

TEST(DropDown, DeactivationClosesTheList)
{
    ChooserScene s;
    s.h.Click({ 150, 320 });
    ASSERT_TRUE(s.list.IsOpen());
    s.list.GetSceneObject().SetActive(false);
    s.list.GetSceneObject().SetActive(true);
    EXPECT_FALSE(s.list.IsOpen());
    // This point is the Deutsch row of an open list, so a list that survived the deactivation
    // would record a 2 here.
    s.h.Click({ 150, 230 });
    EXPECT_TRUE(s.picks.empty());
}

TEST(DropDown, OpenListIsDrawnLastAboveEverything)
{
    ChooserScene s;
    // Covers y 200..240 and so overlaps the lower row at 220..260. Being created later, it would
    // cover that row if drawing simply followed creation order.
    auto& later = qvtest::PlacedControl<DropDown>(s.h, { 100, 200, 200, 40 });
    later.SetItems({ { "x", "Later" } });
    s.h.Step();
    s.h.Click({ 150, 320 });
    DrawList dl;
    s.h.Engine().Ui().BuildDrawList(dl);
    ASSERT_GE(dl.commands.size(), 6u);
    auto& last = dl.commands.back();
    EXPECT_EQ(last.kind, DrawCommand::Kind::Text);
    EXPECT_EQ(last.text, "Deutsch");
    EXPECT_EQ(last.rect.y, 220.0f);
}

// With a scrim and a frame, the open list and its box stand above a dimmed
// screen in one frame: what the list leaves uncovered lies under the scrim.
TEST(DropDown, TheOpenListStandsFramedAboveADimmedScreen)
{
    ChooserScene s;
    const Color border { 0.3f, 0.4f, 0.5f, 1 }, scrim { 0, 0, 0, 0.3f };
    s.list.SetBorderColor(border);
    s.list.SetScrimColor(scrim);
    s.h.Click({ 150, 320 });
    DrawList dl;
    s.h.Engine().Ui().BuildDrawList(dl);
    Vec2 screen = s.h.Engine().Ui().ScreenSize();
    // The size of the list means no scrim was found; the assertion after the loop relies on that.
    // With several matches the last one wins.
    std::size_t dimmed = dl.commands.size();
    for (std::size_t i = 0; i < dl.commands.size(); ++i) {
        const auto& c = dl.commands[i];
        if (c.kind == DrawCommand::Kind::Rect && c.color == scrim && c.rect.x <= 0 && c.rect.y <= 0
            && c.rect.x + c.rect.width >= screen.x && c.rect.y + c.rect.height >= screen.y)
            dimmed = i;
    }
    ASSERT_LT(dimmed, dl.commands.size()) << "a scrim over the whole screen";
    std::vector<std::string> above;
    // The bounds start inside out, so the first border rectangle replaces all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (std::size_t i = dimmed + 1; i < dl.commands.size(); ++i) {
        const auto& c = dl.commands[i];
        if (c.kind == DrawCommand::Kind::Text)
            above.push_back(c.text);
        if (c.kind == DrawCommand::Kind::Rect && c.color == border) {
            x0 = std::min(x0, c.rect.x);
            y0 = std::min(y0, c.rect.y);
            x1 = std::max(x1, c.rect.x + c.rect.width);
            y1 = std::max(y1, c.rect.y + c.rect.height);
        }
    }
    EXPECT_EQ(above, (std::vector<std::string> { "English", "▴", "Français", "Deutsch" })) << "box and list above the scrim";
    // Round the box (y 300..340) and the two rows under it (220..300).
    EXPECT_LE(x0, 100.0f);
    EXPECT_GE(x1, 300.0f);
    EXPECT_LE(y0, 220.0f);
    EXPECT_GE(y1, 340.0f);
    // The frame may add one border width on each side of the 200 wide box; the 0.01 absorbs
    // rounding.
    EXPECT_LE(x1 - x0, 200 + 2 * DropDown::borderWidth + 0.01f);

    s.h.Click({ 150, 230 });
    DrawList closed;
    s.h.Engine().Ui().BuildDrawList(closed);
    for (const auto& c : closed.commands)
        EXPECT_FALSE(c.kind == DrawCommand::Kind::Rect && (c.color == scrim || c.color == border)) << "gone once closed";
}

TEST(DropDown, FailingSelectionListenerDoesNotStopTheOthers)
{
    ChooserScene s;
    // Picking Deutsch passes 2, so this asks for item 7 of 3 and throws. It sits between the
    // recording listener and the counting one, so the checks cover listeners on both sides of the
    // failure.
    s.list.onSelectionChanged.Add([&](int i) { s.list.Item(i + 5); });
    int after = 0;
    s.list.onSelectionChanged.Add([&](int) { ++after; });
    s.h.Click({ 150, 320 });
    s.h.Click({ 150, 230 });
    EXPECT_EQ(s.list.Value(), 2);
    EXPECT_EQ(s.picks, (std::vector<int> { 2 }));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(s.h.Logs().CountContaining(LogLevel::Error, "Drop-down item 7 of 3"), 1u);
}

}
