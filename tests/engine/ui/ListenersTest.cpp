/*
 * Exercises a listener list on its own and then as a member of a button: calling order, removal,
 * failures, changes made while it is being invoked, and copying of the owning control.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/ui/Listeners.h"
#include "engine/ui/Button.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

TEST(Listeners, RunInOrderOfAdditionAndCanBeRemoved)
{
    Listeners<int> l;
    std::vector<int> calls;
    l.Add([&](int v) { calls.push_back(v * 1); });
    auto second = l.Add([&](int v) { calls.push_back(v * 10); });
    l.Add([&](int v) { calls.push_back(v * 100); });
    l.Invoke(nullptr, 2);
    EXPECT_EQ(calls, (std::vector<int> { 2, 20, 200 }));
    // Removal succeeds once per id; a repeated call reports false and leaves the others alone.
    EXPECT_TRUE(l.Remove(second));
    EXPECT_FALSE(l.Remove(second));
    calls.clear();
    l.Invoke(nullptr, 1);
    EXPECT_EQ(calls, (std::vector<int> { 1, 100 }));
}

TEST(Listeners, AFailingListenerIsLoggedAndTheOthersStillRun)
{
    qvtest::LogCapture logs;
    Listeners<> l;
    int ran = 0;
    l.Add([&] { ++ran; });
    l.Add([] { throw std::runtime_error("bad listener"); });
    // Throws something not derived from std::exception, so a handler for that type alone would let
    // it escape. It counts as the second logged error.
    l.Add([] { throw 42; });
    l.Add([&] { ++ran; });
    l.Invoke(nullptr);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(logs.CountContaining(LogLevel::Error, "bad listener"), 1u);
    EXPECT_EQ(logs.Count(LogLevel::Error), 2u);
}

TEST(Listeners, ChangesDuringInvokeSkipRemovedOnesAndDeferAddedOnes)
{
    Listeners<> l;
    std::vector<int> calls;
    // Declared ahead of the first listener, which captures it by reference and reads the id only
    // when invoked, after the assignment below.
    Listeners<>::Id third = 0;
    l.Add([&] {
        calls.push_back(1);
        l.Remove(third);
        l.Add([&] { calls.push_back(4); });
    });
    l.Add([&] {
        calls.push_back(2);
        // Also drops the listener added a moment ago by the first one, so neither 3 nor 4 is ever
        // recorded and the count ends at zero.
        l.Clear(); // removes itself while running
    });
    third = l.Add([&] { calls.push_back(3); });
    l.Invoke(nullptr);
    EXPECT_EQ(calls, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(l.Count(), 0u);
}

}

namespace {

TEST(Listeners, ACopiedControlStartsWithoutTheOriginalsListeners)
{
    qvtest::SceneHarness h;
    auto& original = h.Create("button");
    auto& button = original.AddComponent<Button>();
    int calls = 0;
    button.onClick.Add([&] { ++calls; });
    auto& copy = h.Engine().Instantiate(original);
    auto* copied = copy.GetComponent<Button>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->onClick.Count(), 0u);
    copied->onClick.Invoke(copied);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(button.onClick.Count(), 1u);
}

}
