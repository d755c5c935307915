/*
 * Checks how EventManager registers handlers under a type and group, dispatches events to them and
 * defers changes. Outside a dispatch an addition or removal applies at once; inside a handler it
 * is queued and logged, and the late step of a frame applies the queue, removals first, once no
 * dispatch is running. Probes write their id to the fixture's journal and can run a scripted
 * action, so a test registers probes, dispatches, steps the harness and compares journal and log.
 * Handlers are built from the address of a probe, so the probe has to outlive the dispatches that
 * reach it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/events/EventManager.h"
#include "tests/support/SceneHarness.h"

using namespace Vardel::Lib::Model::EventManager;
using engine::LogLevel;

namespace {

using Journal = std::vector<std::string>;

// Records its id when called, then runs its scripted action.
struct Probe {
    std::string id;
    Journal* journal;
    // Empty by default, so a plain probe just records; set to nullptr to stop an action between
    // dispatches.
    std::function<void(const Event&)> action {};
    bool Record(const Event& ev)
    {
        journal->push_back(id);
        if (action)
            action(ev);
        return true;
    }
};

// Builds a new handler on each call; removal still finds the registered one, because callbacks
// compare by target and method.
EventHandler Handler(Probe& p) { return EventHandler(&p, &Probe::Record); }

constexpr const char* addLater = "[EventManager] AddEventListenerLater : Try to add event listener inside an handler";
constexpr const char* removeLater = "[EventManager] RemoveEventListenerLater : Try to remove event listener inside an handler";
constexpr const char* executeAdd = "[EventManager] Execute add later";
constexpr const char* executeRemove = "[EventManager] Execute remove later";

class EventManagerTest : public testing::Test {
protected:
    Journal j;
    qvtest::SceneHarness h;
    // Fetched after h is constructed, since members initialise in declaration order.
    EventManager* manager { EventManager::Instance() };

    Probe MakeProbe(std::string id) { return Probe { std::move(id), &j }; }
    // Group 0, the default, is ALL and reaches handlers of that type whatever their group.
    void Dispatch(EventType type, std::int32_t group = 0) { manager->Dispatch(Event(nullptr, type, {}, group)); }
    // Returns the entries and leaves j empty, so the next comparison sees new calls only.
    Journal Take() { return std::exchange(j, {}); }
};

struct Masking {
    const char* name;
    EventType registeredType;
    std::int32_t registeredGroup;
    EventType dispatchedType;
    std::int32_t dispatchedGroup;
    bool called;
};

void PrintTo(const Masking& c, std::ostream* os) { *os << c.name; }

class EventManagerMasking : public EventManagerTest, public testing::WithParamInterface<Masking> { };

// A dispatch under 0 or a negative group reaches the type's handlers whatever their group; -7 is
// not folded to 4089 first. A positive group reaches its own handlers alone, not those registered
// under ALL. Positive groups are folded to 12 bits, so 4101 and 5 are the same one.
TEST_P(EventManagerMasking, DispatchReachesHandlersByTypeAndGroup)
{
    const auto& c = GetParam();
    auto p = MakeProbe("p");
    manager->AddEventListener(c.registeredType, Handler(p), c.registeredGroup);
    Dispatch(c.dispatchedType, c.dispatchedGroup);
    EXPECT_EQ(j.size(), c.called ? 1u : 0u);
}

constexpr auto T = EventType::VALUE_CHANGE;
INSTANTIATE_TEST_SUITE_P(Cases, EventManagerMasking,
    testing::Values(
        Masking { "GroupHandlerUnderAll", T, 3, T, 0, true },
        Masking { "GroupHandlerUnderItsGroup", T, 3, T, 3, true },
        Masking { "GroupHandlerUnderAnotherGroup", T, 3, T, 4, false },
        Masking { "GroupHandlerUnderNegativeGroup", T, 3, T, -1, true },
        Masking { "AllHandlerUnderAll", T, 0, T, 0, true },
        Masking { "AllHandlerUnderAGroup", T, 0, T, 3, false },
        Masking { "AllHandlerUnderNegativeGroup", T, 0, T, -7, true },
        Masking { "Group5Under4101", T, 5, T, 4101, true },
        Masking { "Group4101Under5", T, 4101, T, 5, true },
        Masking { "OtherTypeUnderAll", T, 3, EventType::STOP, 0, false },
        Masking { "OtherTypeUnderTheGroup", T, 3, EventType::STOP, 3, false }),
    [](const auto& info) { return info.param.name; });

TEST_F(EventManagerTest, DispatchUnderAllWalksKeysInTheOrderTheyWereFirstAdded)
{
    auto a = MakeProbe("a"), b = MakeProbe("b"), c = MakeProbe("c"), d = MakeProbe("d"), other = MakeProbe("other");
    manager->AddEventListener(T, Handler(a), 2);
    manager->AddEventListener(T, Handler(b));
    manager->AddEventListener(T, Handler(c), EventGroup::USER_2);
    manager->AddEventListener(T, Handler(d), 2 + 4096);
    manager->AddEventListener(EventType::CLICKED, Handler(other));
    Dispatch(T);
    // Key 2 came first and holds a, c and d, since USER_2 and 2 + 4096 both fold to 2; b sits
    // under key 0, added second. So c and d run before b although they were added after it.
    EXPECT_EQ(Take(), (Journal { "a", "c", "d", "b" }));
    Dispatch(T, 2);
    EXPECT_EQ(Take(), (Journal { "a", "c", "d" }));

    for (auto* p : { &a, &c, &d })
        manager->RemoveEventListener(T, Handler(*p), 2);
    Dispatch(T, 2);
    EXPECT_EQ(Take(), Journal {}) << "a key without callbacks is skipped";
    manager->AddEventListener(T, Handler(c), 2);
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "c", "b" })) << "the emptied key kept its place";
    EXPECT_EQ(h.Logs().CountContaining("[EventManager]"), 0u) << "immediate changes log nothing";
}

TEST_F(EventManagerTest, SameCallbackTwiceIsCalledTwiceAndOneRemovalTakesTheLaterAway)
{
    auto a = MakeProbe("a"), b = MakeProbe("b");
    manager->AddEventListener(T, Handler(a));
    manager->AddEventListener(T, Handler(b));
    manager->AddEventListener(T, Handler(a));
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "a", "b", "a" }));
    // Takes the second a, the last occurrence, leaving a, b rather than b, a.
    manager->RemoveEventListener(T, Handler(a));
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "a", "b" }));
    manager->RemoveEventListener(T, Handler(a), EventGroup::USER_1);
    manager->RemoveEventListener(EventType::STOP, Handler(a));
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "a", "b" })) << "removals under other keys change nothing";
}

// Dispatches in its update, so that the dispatch runs inside a frame.
class Dispatcher : public engine::Component {
public:
    int pending { 0 };

protected:
    void OnUpdate() override
    {
        // Counts pending down to 0, so a later frame dispatches nothing unless it is set again.
        for (; pending > 0; --pending)
            EventManager::Instance()->Dispatch(Event(nullptr, T, {}));
    }
};

TEST_F(EventManagerTest, AdditionDuringADispatchTakesEffectInTheLateStepOfTheFrame)
{
    auto added = MakeProbe("added"), adder = MakeProbe("adder");
    bool once = false;
    adder.action = [&](const Event&) {
        // exchange returns the old value, so the addition is requested in the first call only;
        // otherwise the second dispatch would queue it again.
        if (!std::exchange(once, true))
            manager->AddEventListener(T, Handler(added));
    };
    manager->AddEventListener(T, Handler(adder));
    auto& first = h.Add<Dispatcher>("first");
    auto& second = h.Add<Dispatcher>("second");
    h.Step(); // start the dispatchers
    h.Logs().Clear();

    first.pending = 1;
    // Both dispatch within one frame, so one of them runs after the addition was queued and before
    // the late step.
    second.pending = 1;
    h.Step();
    EXPECT_EQ(Take(), (Journal { "adder", "adder" })) << "not called in that frame's later dispatch either";
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Information, addLater), 1u);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Information, executeAdd), 1u);
    auto entries = h.Logs().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, addLater);
    EXPECT_EQ(entries[1].message, executeAdd);
    EXPECT_EQ(entries[1].contextId, manager->InstanceId());

    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "adder", "added" }));
}

TEST_F(EventManagerTest, RemovedHandlersAreStillCalledUntilTheLateStep)
{
    auto self = MakeProbe("self"), later = MakeProbe("later");
    self.action = [&](const Event&) {
        manager->RemoveEventListener(T, Handler(self));
        manager->RemoveEventListener(T, Handler(later));
    };
    manager->AddEventListener(T, Handler(self));
    manager->AddEventListener(T, Handler(later));
    Dispatch(T);
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "self", "later", "self", "later" }));
    // Two dispatches with two removals each queue 4 requests, yet the step logs one execution for
    // the whole batch. The repeated requests find nothing left to remove.
    EXPECT_EQ(h.Logs().CountContaining(removeLater), 4u);
    EXPECT_EQ(h.Logs().CountContaining(executeRemove), 0u);
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(executeRemove), 1u);
    Dispatch(T);
    EXPECT_EQ(Take(), Journal {});
}

TEST_F(EventManagerTest, QueuedRemovalsApplyBeforeQueuedAdditions)
{
    auto queued = MakeProbe("queued"), requester = MakeProbe("requester");
    requester.action = [&](const Event&) {
        // queued is not registered at this point, so its removal does nothing when applied first,
        // and the addition stays.
        manager->RemoveEventListener(T, Handler(queued));
        manager->AddEventListener(T, Handler(queued));
        manager->RemoveEventListener(T, Handler(requester));
    };
    manager->AddEventListener(T, Handler(requester));
    Dispatch(T);
    h.Step();
    auto entries = h.Logs().Entries();
    // Guards the index below: size() - 2 is unsigned and would wrap with fewer than two entries.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2].message, executeRemove);
    EXPECT_EQ(entries.back().message, executeAdd);
    Take();
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "queued" })) << "an addition applied first would have been removed again";
}

// DispatchDepth is 1 in outer, 2 in inner and 1 again after the nested dispatch. The step taken
// inside outer finds depth 1 and must leave the queue alone, so executeAdd is still missing after
// the dispatch and comes with the next step.
TEST_F(EventManagerTest, NestedDispatchCountsUpAndTheLateStepWaitsForTheOuterOne)
{
    auto outer = MakeProbe("outer"), inner = MakeProbe("inner"), added = MakeProbe("added");
    std::vector<int> depths;
    outer.action = [&](const Event&) {
        depths.push_back(manager->DispatchDepth());
        Dispatch(EventType::STOP);
        // A frame that ends while this dispatch is still running applies nothing.
        h.Step();
        depths.push_back(manager->DispatchDepth());
    };
    bool once = false;
    inner.action = [&](const Event&) {
        depths.push_back(manager->DispatchDepth());
        if (!std::exchange(once, true))
            manager->AddEventListener(EventType::STOP, Handler(added));
    };
    manager->AddEventListener(T, Handler(outer));
    manager->AddEventListener(EventType::STOP, Handler(inner));
    h.Step();
    h.Logs().Clear();

    Dispatch(T);
    EXPECT_EQ(depths, (std::vector<int> { 1, 2, 1 }));
    EXPECT_EQ(manager->DispatchDepth(), 0);
    EXPECT_EQ(h.Logs().CountContaining(addLater), 1u);
    EXPECT_EQ(h.Logs().CountContaining(executeAdd), 0u);
    Take();
    Dispatch(EventType::STOP);
    EXPECT_EQ(Take(), (Journal { "inner" }));
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(executeAdd), 1u);
    Dispatch(EventType::STOP);
    EXPECT_EQ(Take(), (Journal { "inner", "added" }));
}

TEST_F(EventManagerTest, FailingHandlerReachesTheCallerWithoutLeavingTheDispatchCounted)
{
    auto before = MakeProbe("before"), failing = MakeProbe("failing"), after = MakeProbe("after");
    auto queued = MakeProbe("queued"), immediate = MakeProbe("immediate");
    failing.action = [&](const Event&) {
        // Queued under group 9, for which the failing handler under ALL is not called, so the
        // check at the end runs without another throw.
        manager->AddEventListener(T, Handler(queued), 9);
        throw std::runtime_error("handler failed");
    };
    manager->AddEventListener(T, Handler(before));
    manager->AddEventListener(T, Handler(failing));
    manager->AddEventListener(T, Handler(after));

    try {
        Dispatch(T);
        FAIL() << "the failure must reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(Take(), (Journal { "before", "failing" })) << "handlers after the failing one are not called";
    // A depth left at 1 would make the manager queue each later change and hold back the late step
    // for good.
    EXPECT_EQ(manager->DispatchDepth(), 0);

    manager->AddEventListener(T, Handler(immediate), 8);
    Dispatch(T, 8);
    EXPECT_EQ(Take(), (Journal { "immediate" })) << "changes outside a dispatch apply at once again";
    // The addition queued before the throw is not lost; this step applies it.
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(executeAdd), 1u);
    Dispatch(T, 9);
    EXPECT_EQ(Take(), (Journal { "queued" }));
}

TEST_F(EventManagerTest, SecondQueuedChangeUnderTheSameKeyJoinsTheFirst)
{
    auto a = MakeProbe("a"), b = MakeProbe("b"), x = MakeProbe("x"), y = MakeProbe("y");
    auto requester = MakeProbe("requester");
    requester.action = [&](const Event&) {
        manager->AddEventListener(T, Handler(x), 3);
        // 3 + 4096 folds to key 3, so this is a second entry for a key already in the queue.
        manager->AddEventListener(T, Handler(y), 3 + 4096);
        manager->RemoveEventListener(T, Handler(a), 5);
        manager->RemoveEventListener(T, Handler(b), 5);
    };
    manager->AddEventListener(T, Handler(a), 5);
    manager->AddEventListener(T, Handler(b), 5);
    manager->AddEventListener(EventType::STOP, Handler(requester));
    EXPECT_NO_THROW(Dispatch(EventType::STOP));
    EXPECT_EQ(h.Logs().CountContaining(addLater), 2u);
    EXPECT_EQ(h.Logs().CountContaining(removeLater), 2u);
    h.Step();
    Take();
    Dispatch(T, 3);
    Dispatch(T, 5);
    // Group 3 yields x and y; group 5 yields nothing, as a and b are both gone.
    EXPECT_EQ(Take(), (Journal { "x", "y" })) << "both additions and both removals took effect";
}

// Unregisters itself when destroyed, as the translated elements do.
class Element : public engine::Component {
public:
    explicit Element(Journal* j)
        : journal(j)
    {
    }
    bool Record(const Event&)
    {
        journal->push_back("element");
        return true;
    }
    Journal* journal;

protected:
    void OnCreate() override { EventManager::Instance()->AddEventListener(T, EventHandler(this, &Element::Record)); }
    // When this runs during a dispatch the removal is queued, so the manager keeps a callback to a
    // destroyed object until the late step.
    void OnDestroy() override { EventManager::Instance()->RemoveEventListener(T, EventHandler(this, &Element::Record)); }
};

TEST_F(EventManagerTest, ElementDestroyedByAnEarlierHandlerIsNotCalledAfterwards)
{
    auto destroyer = MakeProbe("destroyer"), last = MakeProbe("last");
    manager->AddEventListener(T, Handler(destroyer));
    auto& object = h.Create("element");
    object.AddComponent<Element>(&j);
    manager->AddEventListener(T, Handler(last));
    // Destroys the element while the dispatch is under way, after destroyer was called and before
    // the element's own callback is reached.
    destroyer.action = [&](const Event&) { h.Engine().DestroyImmediate(object); };

    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "destroyer", "last" }));
    // OnDestroy asked for the removal, but the callback is still listed; it is skipped because its
    // target is gone.
    EXPECT_EQ(h.Logs().CountContaining(removeLater), 1u);
    // Without this the second dispatch would try to destroy the object again.
    destroyer.action = nullptr;
    Dispatch(T);
    EXPECT_EQ(Take(), (Journal { "destroyer", "last" })) << "its queued removal has not run yet";
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(executeRemove), 1u);
}

}
