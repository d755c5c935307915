/*
 * Clicks toggles or sets them from code, then compares which ones are on with the notifications
 * received. The shared scene puts three toggles in one group and records each change as index and
 * new value in a single vector, so the order across toggles can be checked. A click and a call to
 * SetIsOn follow different rules: the group may refuse to let a click turn off its last toggle,
 * but not a call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/Label.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// Three toggles in a row (x 0..50, 60..110, 120..170) sharing one group.
struct GroupScene {
    qvtest::SceneHarness h;
    SceneObject& list = qvtest::PlacedObject(h, { 0, 0, 200, 50 });
    // Built from list, which is itself built from h, so these three must keep this order.
    ToggleGroup& group = list.AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::pair<int, bool>> changes;

    GroupScene()
    {
        for (int i = 0; i < 3; ++i) {
            auto& t = qvtest::PlacedControl<Toggle>(h, { float(i * 60), 0, 50, 50 }, &list);
            t.SetGroup(&group);
            // The index is captured by value, as i is gone by the time a toggle changes.
            t.onValueChanged.Add([this, i](bool on) { changes.push_back({ i, on }); });
            toggles.push_back(&t);
        }
        h.Step();
    }
};

TEST(ToggleGroup, TurningOneOnTurnsTheOthersOff)
{
    GroupScene s;
    s.h.Click({ 10, 10 });
    s.h.Click({ 70, 10 });
    EXPECT_FALSE(s.toggles[0]->IsOn());
    EXPECT_TRUE(s.toggles[1]->IsOn());
    EXPECT_EQ(s.group.ActiveToggles(), (std::vector<Toggle*> { s.toggles[1] }));
    EXPECT_EQ(s.changes, (std::vector<std::pair<int, bool>> { { 0, true }, { 0, false }, { 1, true } }))
        << "the one turned off is told before the one turned on";

    // Two toggles change here, 1 going off and 2 going on, yet neither is recorded.
    s.toggles[2]->SetIsOn(true, Notify::No);
    EXPECT_EQ(s.group.ActiveToggles(), (std::vector<Toggle*> { s.toggles[2] }));
    EXPECT_EQ(s.changes.size(), 3u) << "Notify::No reaches the toggles turned off as well";
}

TEST(ToggleGroup, ClickCannotTurnOffTheLastToggleUnlessAllowed)
{
    GroupScene s;
    s.h.Click({ 10, 10 });
    // The second click lands on the only toggle that is on and is refused; the same click works
    // once switching off is allowed.
    s.h.Click({ 10, 10 });
    EXPECT_TRUE(s.toggles[0]->IsOn());
    s.group.SetAllowSwitchOff(true);
    s.h.Click({ 10, 10 });
    EXPECT_FALSE(s.group.AnyTogglesOn());

    s.toggles[1]->SetIsOn(true);
    s.group.SetAllowSwitchOff(false);
    s.toggles[1]->SetIsOn(false);
    EXPECT_FALSE(s.group.AnyTogglesOn()) << "code may always turn a toggle off";
}

TEST(ToggleGroup, ToggleWithoutGroupFlipsOnEveryClick)
{
    qvtest::SceneHarness h;
    auto& t = qvtest::PlacedControl<Toggle>(h, { 0, 0, 40, 40 });
    std::vector<bool> seen;
    t.onValueChanged.Add([&](bool on) { seen.push_back(on); });
    h.Step();
    h.Click({ 5, 5 });
    h.Click({ 5, 5 });
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
}

TEST(ToggleGroup, ClonedItemsJoinTheGroupAndDestroyedOnesLeaveIt)
{
    GroupScene s;
    auto& item = s.toggles[0]->GetSceneObject();
    // Turned on before the cloning, so the copy starts on as well and the group has to settle
    // which of the two stays on.
    s.toggles[0]->SetIsOn(true);
    auto& copy = s.h.Engine().Instantiate(item, &s.list);
    auto* cloned = copy.GetComponent<Toggle>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->Group(), &s.group);
    EXPECT_EQ(s.group.Toggles().size(), 4u);
    EXPECT_EQ(s.group.ActiveToggles(), (std::vector<Toggle*> { cloned })) << "the newest toggle that is on wins";

    s.h.Engine().Destroy(copy);
    // The group is checked only after a step has followed Destroy.
    s.h.Step();
    EXPECT_EQ(s.group.Toggles().size(), 3u);
    // Losing its active toggle does not make the group turn another one on.
    EXPECT_TRUE(s.group.ActiveToggles().empty());
}

TEST(ToggleGroup, SetAllTogglesOffAndActiveTogglesOrder)
{
    GroupScene s;
    s.group.SetAllowSwitchOff(true);
    s.toggles[2]->SetIsOn(true);
    EXPECT_EQ(s.group.ActiveToggles(), (std::vector<Toggle*> { s.toggles[2] }));
    s.group.SetAllTogglesOff();
    EXPECT_FALSE(s.group.AnyTogglesOn());
    // Only the toggle that was on reports the switch to off; the other two stay silent.
    EXPECT_EQ(s.changes, (std::vector<std::pair<int, bool>> { { 2, true }, { 2, false } }));
}

}
