/*
 * Checks EventHandler, an ordered list of target-and-method callbacks that is joined with +, cut
 * with - and called with an event. Probes append their id to a shared Journal, so a test can
 * compare the order of calls with the expected one. The last tests use engine objects to show how
 * callbacks to a destroyed target are compared, removed and skipped.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "lib/model/events/Event.h"
#include "lib/model/events/EventHandler.h"
#include "tests/support/SceneHarness.h"

using namespace Vardel::Lib::Model::EventManager;

namespace {

using Journal = std::vector<std::string>;

struct Probe {
    std::string id;
    // Not owned; the journal has to outlive the probe's calls.
    Journal* journal;
    // Handed back by both methods, to tell which callback's result the handler returns.
    bool result { true };
    bool Record(const Event&)
    {
        journal->push_back(id);
        return result;
    }
    bool Other(const Event&)
    {
        journal->push_back(id + ".other");
        return result;
    }
};

const Event ev(nullptr, EventType::CLICKED, {});

TEST(EventHandler, CallsCallbacksInOrderAndGivesTheLastResult)
{
    Journal j;
    Probe a { "a", &j, true }, b { "b", &j, false };
    EventHandler h;
    EXPECT_TRUE(h.IsNone());
    h += EventHandler(&a, &Probe::Record);
    EXPECT_EQ(h.Count(), 1u) << "combining none with a callback gives the callback alone";
    h += EventHandler(&b, &Probe::Record);
    EXPECT_FALSE(h(ev));
    h += EventHandler(&a, &Probe::Other);
    EXPECT_TRUE(h(ev)) << "the last callback decides";
    // The first call gave a, b and the second a, b, a.other: the earlier results are dropped but
    // those callbacks still run.
    EXPECT_EQ(j, (Journal { "a", "b", "a", "b", "a.other" }));
}

TEST(EventHandler, RemovalTakesOutTheLastOccurrenceOfTheSameTargetAndMethod)
{
    struct Case {
        const char* name;
        std::vector<int> callbacks; // 0: a.Record, 1: b.Record, 2: a.Other
        int removed;
        Journal after;
    };
    const Case cases[] {
        { "LastOfTwoOccurrences", { 0, 1, 0 }, 0, { "a", "b" } },
        { "SameTargetOtherMethodStays", { 0, 2 }, 2, { "a" } },
        { "SameMethodOtherTargetStays", { 0, 1 }, 1, { "a" } },
        { "AbsentChangesNothing", { 0, 1 }, 2, { "a", "b" } },
        { "LastRemainingGivesNone", { 1 }, 1, {} },
        { "FromNone", {}, 0, {} },
    };
    for (const auto& c : cases) {
        Journal j;
        Probe a { "a", &j }, b { "b", &j };
        auto make = [&](int which) {
            return which == 0 ? EventHandler(&a, &Probe::Record)
                : which == 1  ? EventHandler(&b, &Probe::Record)
                              : EventHandler(&a, &Probe::Other);
        };
        EventHandler h;
        for (int which : c.callbacks)
            h += make(which);
        // A fresh value made from the same object and method is the same callback.
        h -= make(c.removed);
        EXPECT_EQ(h.IsNone(), c.after.empty()) << c.name;
        // In the last two cases h is none here, and calling it must do nothing.
        h(ev);
        EXPECT_EQ(j, c.after) << c.name;
    }
}

class Target : public engine::Component {
public:
    explicit Target(Journal* j)
        : journal(j)
    {
    }
    bool Record(const Event&)
    {
        journal->push_back("target");
        return true;
    }
    Journal* journal;
};

// An engine object outside any scene, so that a test can place a new one
// where a destroyed one was.
struct Element : engine::Object {
    Element(Journal* j, std::string id)
        : journal(j)
        , id(std::move(id))
    {
    }
    std::string ToString() const override { return id + " (Element)"; }
    bool Record(const Event&)
    {
        journal->push_back(id);
        return true;
    }
    Journal* journal;
    std::string id;
};

TEST(EventHandler, RemovingADestroyedTargetLeavesANewTargetAtItsAddress)
{
    Journal j;
    // Reusing this storage forces the second object onto the first one's address, which separate
    // allocations would not guarantee.
    alignas(Element) std::byte storage[sizeof(Element)];
    auto* first = new (storage) Element(&j, "first");
    EventCallback gone(first, &Element::Record);
    first->~Element();
    auto* second = new (storage) Element(&j, "second");
    // Without equal addresses the test would prove nothing, so it stops here.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_FALSE(gone == EventCallback(second, &Element::Record));

    EventHandler h = EventHandler(gone) + EventHandler(second, &Element::Record);
    // If the match went by address, removal would take the last occurrence, which is the live one.
    h -= EventHandler(gone);
    h(ev);
    EXPECT_EQ(j, Journal { "second" });
    h -= EventHandler(second, &Element::Record);
    EXPECT_TRUE(h.IsNone());
    // Placement new has no matching delete, so the destructor is called by hand.
    second->~Element();
}

TEST(EventHandler, SkipsACallbackWhoseSceneTargetIsDestroyed)
{
    Journal j;
    qvtest::SceneHarness harness;
    auto& obj = harness.Create("element");
    auto& target = obj.AddComponent<Target>(&j);
    Probe after { "after", &j };
    EventHandler h = EventHandler(&target, &Target::Record) + EventHandler(&after, &Probe::Record);
    h(ev);
    // h still holds the callback; the second call has to notice that the target is gone and go on
    // to the next one.
    harness.Engine().DestroyImmediate(obj);
    h(ev);
    EXPECT_EQ(j, (Journal { "target", "after", "after" }));
}

}
