/*
 * Pins down how the scene tree behaves: the order of component hooks, the life of refs, cloning,
 * parenting, lookup, and what happens when a hook changes the tree while the engine is walking it.
 * Many tests attach Recorder or Actor components that append "id:hook" to a shared Journal, make
 * one change or step a frame, and compare the whole journal, so that an extra, missing or
 * reordered hook fails. Clearing the journal after set-up leaves only the hooks under test.
 * Changes made outside a frame act at once, while Destroy waits for the end of a frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/CloneMap.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// Records every hook it receives into a shared journal.
class Recorder : public Component {
public:
    explicit Recorder(std::vector<std::string>* journal, std::string id = "r")
        : journal_(journal)
        , id_(std::move(id))
    {
    }
    // A clone keeps the journal pointer and the id, so its hooks land in the same journal under
    // the same name as those of its source.
    QV_CLONEABLE(Recorder)
    int updates { 0 };

protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override
    {
        ++updates;
        Note("update");
    }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnQuit() override { Note("quit"); }

private:
    void Note(const char* what) { journal_->push_back(id_ + ":" + what); }
    // Not owned. Components of one test share one vector, which makes the order between them
    // visible.
    std::vector<std::string>* journal_;
    std::string id_;
};

using Journal = std::vector<std::string>;

TEST(Lifecycle, HooksRunInOrderAcrossActivationAndDestruction)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& obj = h.Create("a");
    // The object is active, so create and enable run inside AddComponent. Start waits for the
    // first frame.
    obj.AddComponent<Recorder>(&j);
    EXPECT_EQ(j, (Journal { "r:create", "r:enable" }));
    h.Step();
    EXPECT_EQ(j, (Journal { "r:create", "r:enable", "r:start", "r:update" }));
    j.clear();
    obj.SetActive(false);
    // Repeated on purpose: setting the state it already has must not add a second disable. The
    // step after it shows that an inactive object gets no update.
    obj.SetActive(false);
    h.Step();
    obj.SetActive(true);
    EXPECT_EQ(j, (Journal { "r:disable", "r:enable" }));
    j.clear();
    h.Step();
    EXPECT_EQ(j, (Journal { "r:update" })) << "start runs once only";
    j.clear();
    h.Engine().Destroy(obj);
    EXPECT_TRUE(j.empty()) << "destruction waits for the end of the frame";
    h.Step();
    // The object still takes part in its last frame, so an update comes before its teardown.
    EXPECT_EQ(j, (Journal { "r:update", "r:disable", "r:destroy" }));
}

TEST(Lifecycle, ComponentOnInactiveObjectIsNotCreatedUntilActivated)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& parent = h.Create("parent");
    auto& child = h.Create("child", &parent);
    parent.SetActive(false);
    // The child's own flag is on, but an inactive ancestor makes it inactive in the tree, and that
    // is what holds back create.
    child.AddComponent<Recorder>(&j);
    h.Step();
    EXPECT_TRUE(j.empty());
    h.Engine().DestroyImmediate(child);
    EXPECT_TRUE(j.empty()) << "a component never created gets no destroy hook";

    auto& other = h.Create("other", &parent);
    auto& r = other.AddComponent<Recorder>(&j);
    r.SetEnabled(false);
    parent.SetActive(true);
    EXPECT_EQ(j, (Journal { "r:create" })) << "create runs for a disabled component, enable does not";
    r.SetEnabled(true);
    EXPECT_EQ(j.back(), "r:enable");
}

TEST(Lifecycle, DisablingParentDisablesSubtreeOnce)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& root = h.Create("root");
    auto& a = h.Create("a", &root);
    auto& b = h.Create("b", &a);
    a.AddComponent<Recorder>(&j, "a");
    b.AddComponent<Recorder>(&j, "b");
    b.SetActive(false);
    j.clear();
    root.SetActive(false);
    EXPECT_EQ(j, (Journal { "a:disable" })) << "b was already inactive";
    j.clear();
    // Activation returns to each object only what its own flag allows: a comes back, b stays off
    // until its own SetActive(true) below.
    root.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:enable" }));
    j.clear();
    b.SetActive(true);
    EXPECT_EQ(j, (Journal { "b:enable" }));
}

TEST(Lifecycle, QuitRunsQuitHooksThenDestroysEverything)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& a = h.Create("a");
    a.AddComponent<Recorder>(&j, "a");
    auto& b = h.Create("b");
    b.AddComponent<Recorder>(&j, "b");
    b.SetActive(false);
    j.clear();
    Ref<SceneObject> ra(a);
    h.Engine().Quit();
    // All quit hooks run before any teardown, and the roots are then destroyed last to first. The
    // inactive b gets quit and destroy but no disable, since it was not enabled at that point.
    EXPECT_EQ(j, (Journal { "a:quit", "b:quit", "b:destroy", "a:disable", "a:destroy" }));
    EXPECT_TRUE(ra.IsNone());
    EXPECT_TRUE(h.Engine().Roots().empty());
}

TEST(Lifecycle, FailingHookIsLoggedAndTheFrameGoesOn)
{
    struct Thrower : Component {
        void OnUpdate() override { throw std::runtime_error("boom"); }
    };
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    // Created before the recorder, so the exception is thrown ahead of the update that must still
    // happen.
    h.Add<Thrower>("bad");
    h.Add<Recorder>("good", &j);
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "boom"), 1u);
    EXPECT_EQ(j.back(), "r:update");
    auto errors = h.Logs().Entries(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].context.find("bad"), std::string::npos) << "the component is the context";
}

TEST(Refs, ReadNoneOnlyAfterTheEndOfTheFrame)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& obj = h.Create("x");
    Ref<SceneObject> ro(obj);
    Ref<Recorder> rc(obj.AddComponent<Recorder>(&j));
    // A ref to the base class follows the same component, so it has to turn none together with the
    // typed one.
    Ref<Component> base = rc;
    // Destroys the component alone. The object stays, which is why ro still holds below until the
    // object itself is destroyed.
    h.Engine().Destroy(*rc);
    EXPECT_TRUE(rc) << "still there until the frame ends";
    h.Step();
    EXPECT_TRUE(rc.IsNone());
    EXPECT_TRUE(base.IsNone());
    EXPECT_TRUE(ro);
    EXPECT_EQ(obj.GetComponent<Recorder>(), nullptr);
    h.Engine().Destroy(obj);
    h.Step();
    EXPECT_TRUE(ro.IsNone());
    EXPECT_EQ(ro.Get(), nullptr);
}

TEST(Refs, DestroyingAParentTakesItsSubtree)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& p = h.Create("p");
    auto& c = h.Create("c", &p);
    c.AddComponent<Recorder>(&j, "c");
    Ref<SceneObject> rc(c);
    h.Engine().Destroy(p);
    h.Step();
    EXPECT_TRUE(rc.IsNone());
    EXPECT_EQ(j.back(), "c:destroy");
}

TEST(Scene, CloneCopiesSubtreeComponentsAndState)
{
    Journal j; // outlives the harness, whose teardown still records
    qvtest::SceneHarness h;
    auto& p = h.Create("p");
    p.SetTag("T");
    p.SetLocalPosition({ 3, 4, 0 });
    auto& c = h.Create("c", &p);
    c.AddComponent<Recorder>(&j, "c");
    c.SetActive(false);
    j.clear();
    // The copy takes over each object's own active flag. Its child therefore starts inactive, and
    // the cloned recorder gets no create until the child is activated.
    auto& copy = h.Engine().Instantiate(p);
    EXPECT_NE(&copy, &p);
    EXPECT_EQ(copy.Name(), "p");
    EXPECT_EQ(copy.Tag(), "T");
    EXPECT_EQ(copy.LocalPosition(), (Vec3 { 3, 4, 0 }));
    ASSERT_EQ(copy.ChildCount(), 1u);
    EXPECT_FALSE(copy.Child(0).ActiveSelf());
    ASSERT_NE(copy.Child(0).GetComponent<Recorder>(), nullptr);
    EXPECT_NE(copy.Child(0).GetComponent<Recorder>(), c.GetComponent<Recorder>());
    EXPECT_TRUE(j.empty()) << "the cloned child is inactive";
    copy.Child(0).SetActive(true);
    EXPECT_EQ(j, (Journal { "c:create", "c:enable" }));
}

TEST(Scene, FindByTagIsHierarchyOrderAndSkipsInactive)
{
    qvtest::SceneHarness h;
    auto& a = h.Create("a");
    auto& a1 = h.Create("a1", &a);
    auto& a11 = h.Create("a11", &a1);
    auto& a2 = h.Create("a2", &a);
    auto& b = h.Create("b");
    auto& hidden = h.Create("hidden", &b);
    for (auto* o : { &a11, &a2, &b, &hidden })
        o->SetTag("X");
    hidden.SetActive(false);
    auto found = h.Engine().FindObjectsWithTag("X");
    // The order is depth-first: a11 lies deeper than a2 but comes first, because the whole branch
    // of a1 is visited before a2. FindWithTag gives the first of this same order.
    EXPECT_EQ(found, (std::vector<SceneObject*> { &a11, &a2, &b }));
    EXPECT_EQ(h.Engine().FindWithTag("X"), &a11);
    EXPECT_EQ(h.Engine().FindByName("a2"), &a2);
    EXPECT_EQ(h.Engine().FindByName("hidden"), nullptr);
    (void)a1;
}

TEST(Scene, LoadSceneKeepsMarkedRoots)
{
    qvtest::SceneHarness h;
    auto& keep = h.Create("keep");
    keep.SetKeepOnLoad();
    Ref<SceneObject> gone(h.Create("gone"));
    // Takes effect at once here, with no frame stepped. The address compared below shows that the
    // kept root is the same object and not a rebuilt one.
    h.Engine().LoadScene([](Engine& e) { e.CreateObject("fresh"); });
    EXPECT_TRUE(gone.IsNone());
    EXPECT_EQ(h.Engine().FindByName("keep"), &keep);
    EXPECT_NE(h.Engine().FindByName("fresh"), nullptr);
}

TEST(Scene, WorldTransformFollowsParents)
{
    qvtest::SceneHarness h;
    auto& p = h.Create("p");
    p.SetLocalPosition({ 100, 50, 0 });
    p.SetLocalRotation(90);
    auto& c = h.Create("c", &p);
    c.SetLocalPosition({ 10, 0, 0 });
    // A turn of 90 degrees takes the local offset (10, 0) to (0, 10), and adding the parent's
    // (100, 50) gives (100, 60).
    EXPECT_NEAR(c.Position().x, 100, 1e-4);
    EXPECT_NEAR(c.Position().y, 60, 1e-4);
    // World values are converted to local ones through the parent. The offset (-100, -50), turned
    // back by 90 degrees, is stored as the local position (-50, 100).
    c.SetPosition({ 0, 0, 0 });
    EXPECT_NEAR(c.Position().x, 0, 1e-4);
    EXPECT_NEAR(c.Position().y, 0, 1e-4);
    EXPECT_FLOAT_EQ(c.Rotation(), 90);
    c.SetRotation(0);
    // World rotation 0 under a parent at 90 leaves 0 - 90 = -90 as the local one.
    EXPECT_FLOAT_EQ(c.LocalRotation(), -90);
}

}

namespace {

TEST(Lifecycle, QuitAskedDuringAFrameWaitsForItsEnd)
{
    struct Quitter : Component {
        void OnUpdate() override
        {
            GetEngine().Quit();
            // Still alive after asking: the teardown has not run yet.
            EXPECT_EQ(GetSceneObject().Name(), "q");
        }
    };
    Journal j;
    qvtest::SceneHarness h;
    h.Add<Quitter>("q");
    h.Create("other").AddComponent<Recorder>(&j);
    j.clear();
    h.Step();
    // The recorder comes after the quitter and still gets its start and update: the frame runs to
    // its end before the quit hooks and the teardown.
    EXPECT_EQ(j, (Journal { "r:start", "r:update", "r:quit", "r:disable", "r:destroy" }));
    EXPECT_TRUE(h.Engine().HasQuit());
}

}

namespace {

// Records its hooks like Recorder and runs an action in one of them, once.
class Actor : public Component {
public:
    Actor(Journal* journal, std::string id)
        : journal_(journal)
        , id_(std::move(id))
    {
    }
    // The name must equal the text passed to Note, such as "enable". Two actions on the same hook
    // run on successive calls of it, since Note runs one at a time. On an active object, create
    // and enable have already run by the time AddComponent returns, so actions for the first of
    // these have to be set earlier.
    void On(std::string hook, std::function<void(Actor&)> action) { actions_.emplace_back(std::move(hook), std::move(action)); }

protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override { Note("update"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }

private:
    void Note(const std::string& what)
    {
        // Noted before the action runs, so hooks caused by the action stand after this one in the
        // journal.
        journal_->push_back(id_ + ":" + what);
        for (auto& [hook, action] : actions_) {
            if (hook == what && action) {
                // The action may destroy this component.
                auto run = std::exchange(action, nullptr);
                // The function was moved to a local first. It thus stays alive if the action
                // destroys the component, and the emptied slot keeps the action from running
                // twice.
                run(*this);
                // The loop must not go on: this, actions_ and the references into it may be gone
                // after the call.
                return;
            }
        }
    }
    Journal* journal_;
    std::string id_;
    std::vector<std::pair<std::string, std::function<void(Actor&)>>> actions_;
};

TEST(Reentrancy, ComponentAddedByAHookDuringActivationIsEnabledOnce)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    o.SetActive(false);
    // The object already counts as active when this hook runs, so b is created and enabled inside
    // AddComponent. The activation still under way must then pass over it.
    o.AddComponent<Actor>(&j, "a").On("enable", [&](Actor& a) { a.GetSceneObject().AddComponent<Actor>(&j, "b"); });
    o.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:create", "a:enable", "b:create", "b:enable" }));
}

TEST(Reentrancy, ChildAddedByAHookDuringActivationIsEnabledOnce)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    o.SetActive(false);
    o.AddComponent<Actor>(&j, "a").On("enable", [&](Actor& a) { a.GetSceneObject().CreateChild("c").AddComponent<Actor>(&j, "b"); });
    o.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:create", "a:enable", "b:create", "b:enable" }));
}

TEST(Reentrancy, ChildMovedByAHookBeforeThePropagationReachesItStillGetsItsHooks)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& elsewhere = h.Create("elsewhere");
    auto& o = h.Create("o");
    o.SetActive(false);
    auto& x = h.Create("x", &o);
    x.AddComponent<Actor>(&j, "b");
    // Moves x to an active parent before the activation of o has got to it. Its component must
    // still be created and enabled, and once only.
    o.AddComponent<Actor>(&j, "a").On("enable", [&](Actor&) { x.SetParent(&elsewhere); });
    o.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:create", "a:enable", "b:create", "b:enable" }));

    // And the other way: moved out before a deactivation reached it, into
    // another inactive place.
    auto& hidden = h.Create("hidden");
    hidden.SetActive(false);
    auto& y = h.Create("y", &o);
    y.AddComponent<Actor>(&j, "c");
    // The new parent is inactive too, so y ends up inactive either way, but c was enabled and is
    // owed exactly one disable, even though y no longer hangs below o.
    o.GetComponent<Actor>()->On("disable", [&](Actor&) { y.SetParent(&hidden); });
    j.clear();
    o.SetActive(false);
    EXPECT_EQ(j, (Journal { "a:disable", "c:disable" }));
}

TEST(Reentrancy, ComponentDisabledByAnEarlierOneDuringActivationGetsNoHook)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    auto& a = o.AddComponent<Actor>(&j, "a");
    auto& b = o.AddComponent<Actor>(&j, "b");
    // Done after both were created, so the later activation can only bring enable hooks and the
    // journal stays short.
    o.SetActive(false);
    j.clear();
    a.On("enable", [&](Actor&) { b.SetEnabled(false); });
    o.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:enable" })) << "b was never enabled again, so it is not disabled again";
}

TEST(Reentrancy, ObjectReactivatedByAHookDuringDeactivation)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    auto& a = o.AddComponent<Actor>(&j, "a");
    auto& b = o.AddComponent<Actor>(&j, "b");
    j.clear();
    // Turns the object back on while its deactivation is still at a. The outer call has to notice
    // this and leave b alone.
    a.On("disable", [&](Actor&) { o.SetActive(true); });
    o.SetActive(false);
    EXPECT_EQ(j, (Journal { "a:disable", "a:enable" })) << "b stays enabled: it never left";
    EXPECT_TRUE(o.ActiveSelf());
    EXPECT_TRUE(b.IsActiveAndEnabled());
}

TEST(Reentrancy, ComponentDestroyingItselfInOnCreate)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    o.SetActive(false);
    // The action can be attached after AddComponent only because the object is inactive and create
    // has not run yet.
    o.AddComponent<Actor>(&j, "a").On("create", [&](Actor& a) { h.Engine().DestroyImmediate(a); });
    o.AddComponent<Actor>(&j, "b");
    o.SetActive(true);
    EXPECT_EQ(j, (Journal { "a:create", "a:destroy", "b:create", "b:enable" }));
    j.clear();
    // On an active object create runs within AddComponent, too early for a chained On, so the
    // actor is built and given its action beforehand.
    auto added = std::make_unique<Actor>(&j, "c");
    added->On("create", [&](Actor& c) { h.Engine().DestroyImmediate(c); });
    auto& p = h.Create("p");
    p.AddComponent(std::move(added));
    EXPECT_EQ(j, (Journal { "c:create", "c:destroy" })) << "added to an active object";
    EXPECT_TRUE(p.Components().empty());
}

TEST(Reentrancy, ObjectDestroyedAgainFromItsOwnDisableHook)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    o.AddComponent<Actor>(&j, "a").On("disable", [&](Actor&) { h.Engine().DestroyImmediate(o); });
    o.AddComponent<Actor>(&j, "b");
    Ref<SceneObject> ro(o);
    j.clear();
    h.Engine().Destroy(o);
    h.Step();
    // The components of an object are all disabled before the first is destroyed. The nested
    // DestroyImmediate finds the destruction already under way and must not repeat a hook.
    EXPECT_EQ(j, (Journal { "a:start", "b:start", "a:update", "b:update", "a:disable", "b:disable", "a:destroy", "b:destroy" }));
    EXPECT_TRUE(ro.IsNone());
    // One more frame, to show that nothing still queued refers to the destroyed object.
    h.Step();
}

TEST(Reentrancy, SiblingDestroyedImmediatelyDuringTheObjectsDestruction)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    auto& a = o.AddComponent<Actor>(&j, "a");
    auto& b = o.AddComponent<Actor>(&j, "b");
    o.AddComponent<Actor>(&j, "c");
    // At this point b is disabled but not yet destroyed. Its destroy hook must run once, whether
    // by this call or by the teardown of o, and c must not be skipped.
    a.On("destroy", [&](Actor&) { h.Engine().DestroyImmediate(b); });
    j.clear();
    h.Engine().DestroyImmediate(o);
    EXPECT_EQ(j, (Journal { "a:disable", "b:disable", "c:disable", "a:destroy", "b:destroy", "c:destroy" }));
}

TEST(Reentrancy, ChildDestroyedFromItsOwnDisableHookDuringTheParentsDestruction)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& p = h.Create("p");
    p.AddComponent<Actor>(&j, "a");
    auto& c1 = h.Create("c1", &p);
    c1.AddComponent<Actor>(&j, "b").On("disable", [&](Actor&) { h.Engine().DestroyImmediate(c1); });
    h.Create("c2", &p).AddComponent<Actor>(&j, "c");
    j.clear();
    h.Engine().DestroyImmediate(p);
    // The parent's components are disabled first, then each child is torn down completely, and the
    // parent's destroy hooks come last. That c1 removes itself on the way must not make the walk
    // miss c2.
    EXPECT_EQ(j, (Journal { "a:disable", "b:disable", "b:destroy", "c:disable", "c:destroy", "a:destroy" }));
    EXPECT_TRUE(h.Engine().Roots().empty());
}

TEST(Reentrancy, ComponentDestroyedDuringItsOwnUpdateThenFailing)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("doomed");
    o.AddComponent<Actor>(&j, "a").On("update", [&](Actor& a) {
        // The exception below leaves a hook whose component is already destroyed, so reporting it
        // cannot rely on the component still being there.
        h.Engine().DestroyImmediate(a);
        throw std::runtime_error("after destroying itself");
    });
    h.Create("next").AddComponent<Actor>(&j, "b");
    h.Step();
    auto errors = h.Logs().Entries(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The object's name has to be in the context even though the failing component is gone.
    EXPECT_NE(errors[0].context.find("doomed"), std::string::npos);
    EXPECT_EQ(j.back(), "b:update") << "the frame goes on";
}

TEST(Reentrancy, ObjectMovedToALaterRootDuringUpdatesIsUpdatedOnce)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& r1 = h.Create("r1");
    auto& r2 = h.Create("r2");
    auto& x = h.Create("x", &r1);
    r1.AddComponent<Actor>(&j, "a");
    x.AddComponent<Actor>(&j, "x");
    h.Step();
    j.clear();
    // x leaves r1 during the updates and lands under a root whose turn is still to come. The exact
    // journal catches both a second update and a lost one.
    r1.GetComponent<Actor>()->On("update", [&](Actor&) { x.SetParent(&r2); });
    h.Step();
    EXPECT_EQ(j, (Journal { "a:update", "x:update" }));
}

TEST(Reentrancy, QuitFromAHookOutsideAFrame)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& o = h.Create("o");
    o.SetActive(false);
    // The quit arrives while SetActive is still at work on o, with b and the child not yet
    // reached. The test compares the end state only and leaves the order of hooks open.
    o.AddComponent<Actor>(&j, "a").On("enable", [&](Actor&) { h.Engine().Quit(); });
    o.AddComponent<Actor>(&j, "b");
    h.Create("child", &o).AddComponent<Actor>(&j, "c");
    o.SetActive(true);
    EXPECT_TRUE(h.Engine().HasQuit());
    EXPECT_TRUE(h.Engine().Roots().empty());
}

TEST(Reentrancy, QuitFromADestroyHookWhileThatObjectIsTornDown)
{
    Journal j;
    qvtest::SceneHarness h;
    h.Create("first").AddComponent<Actor>(&j, "a");
    auto& o = h.Create("o");
    o.AddComponent<Actor>(&j, "b").On("destroy", [&](Actor&) { h.Engine().Quit(); });
    o.AddComponent<Actor>(&j, "c");
    j.clear();
    h.Engine().DestroyImmediate(o);
    // The quit runs inside b's destroy hook, so the whole teardown of a comes between b:destroy
    // and c:destroy. No quit entries appear because Actor does not record that hook.
    EXPECT_EQ(j, (Journal { "b:disable", "c:disable", "b:destroy", "a:disable", "a:destroy", "c:destroy" }))
        << "the quit tears down the rest; the object under way finishes its own teardown";
    EXPECT_TRUE(h.Engine().HasQuit());
    EXPECT_TRUE(h.Engine().Roots().empty());
}

}

namespace {

// Names of the tree below each root, depth-first, to compare before and after.
std::string Shape(const Engine& e)
{
    // A std::function, because the lambda calls itself by name. Three nested objects and a second
    // root read as "a(b(c()))d()", so a change of parent or of order changes the text.
    std::function<std::string(const SceneObject&)> walk = [&](const SceneObject& o) {
        std::string s = o.Name() + "(";
        for (auto& ch : o.Children())
            s += walk(*ch);
        return s + ")";
    };
    std::string out;
    for (auto& r : e.Roots())
        out += walk(*r);
    return out;
}

// The names are looked up in the tree a > b > c that the test builds, so a new case has to use
// names found there: the result of the lookup is dereferenced.
struct RefusedMove {
    const char* what;
    const char* object;
    const char* parent;
};

class SetParentRefused : public ::testing::TestWithParam<RefusedMove> { };

TEST_P(SetParentRefused, LeavesTheTreeAsItWas)
{
    qvtest::SceneHarness h;
    auto& a = h.Create("a");
    auto& b = h.Create("b", &a);
    auto& c = h.Create("c", &b);
    h.Create("d");
    (void)c;
    auto find = [&](const char* n) { return h.Engine().FindByName(n); };
    std::string before = Shape(h.Engine());
    // The refusal has to come before anything is unhooked, or the shape compared next would
    // already differ.
    EXPECT_THROW(find(GetParam().object)->SetParent(find(GetParam().parent)), std::invalid_argument);
    EXPECT_EQ(Shape(h.Engine()), before);
    EXPECT_EQ(b.Parent(), &a);
}

INSTANTIATE_TEST_SUITE_P(Cycles, SetParentRefused,
    ::testing::Values(RefusedMove { "BelowItself", "b", "b" }, RefusedMove { "BelowItsChild", "b", "c" },
        RefusedMove { "BelowItsGrandchild", "a", "c" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Scene, SetParentRefusesAParentBeingTornDown)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& doomed = h.Create("doomed");
    auto& other = h.Create("other");
    std::string error;
    // Caught inside the hook, because an exception that leaves a hook is logged by the engine and
    // would not reach the test.
    doomed.AddComponent<Actor>(&j, "a").On("destroy", [&](Actor&) {
        try {
            other.SetParent(&doomed);
        } catch (const std::logic_error& e) {
            error = e.what();
        }
    });
    Ref<SceneObject> kept(other);
    h.Engine().DestroyImmediate(doomed);
    // std::invalid_argument, thrown for cycles, is a std::logic_error too, so the message is what
    // tells the two refusals apart.
    EXPECT_NE(error.find("being destroyed"), std::string::npos) << error;
    ASSERT_TRUE(kept);
    EXPECT_EQ(other.Parent(), nullptr);
    EXPECT_EQ(Shape(h.Engine()), "other()");
}

TEST(Scene, SetParentKeepingTheWorldPlacement)
{
    qvtest::SceneHarness h;
    auto& from = h.Create("from");
    from.SetLocalPosition({ 10, 20, 0 });
    from.SetLocalScale({ 2, 2, 1 });
    auto& to = h.Create("to");
    to.SetLocalPosition({ 100, 50, 0 });
    to.SetLocalRotation(90);
    to.SetLocalScale({ 0.5f, 0.5f, 1 });
    auto& item = h.Create("item", &from);
    item.SetLocalPosition({ 5, 0, 0 });
    item.SetLocalRotation(30);

    // The item stands at (10 + 2 * 5, 20) = (20, 20) with world scale 2.
    Vec3 world = item.Position();
    item.SetParent(&to, KeepWorld::Yes);
    EXPECT_EQ(item.Parent(), &to);
    EXPECT_NEAR(item.Position().x, world.x, 1e-3);
    EXPECT_NEAR(item.Position().y, world.y, 1e-3);
    EXPECT_NEAR(item.Rotation(), 30, 1e-4);
    EXPECT_NEAR(item.LossyScale().x, 2, 1e-5);
    // World scale 2 under a parent scaled by 0.5 needs a local scale of 2 / 0.5 = 4.
    EXPECT_NEAR(item.LocalScale().x, 4, 1e-5);

    // The default keeps the local transform instead.
    Vec3 local = item.LocalPosition();
    item.SetParent(&from);
    EXPECT_EQ(item.LocalPosition(), local);
    EXPECT_NEAR(item.Position().x, 10 + 2 * local.x, 1e-3);
}

// Holds refs to things of its own subtree and to one outside it.
class Linker : public Component {
public:
    QV_CLONEABLE(Linker)
    Ref<SceneObject> child;
    Ref<Component> sibling;
    Ref<SceneObject> outside;
    // Lists each ref the component holds. One whose target was cloned along is pointed at the
    // copy, and one to something outside the cloned tree keeps its target. A ref left out here
    // would go on pointing at the original.
    void RemapRefs(const CloneMap& map) override
    {
        map.Remap(child);
        map.Remap(sibling);
        map.Remap(outside);
    }
};

TEST(Scene, CloneRemapsRefsThatPointInsideTheClone)
{
    Journal j;
    qvtest::SceneHarness h;
    auto& outside = h.Create("outside");
    auto& item = h.Create("item");
    auto& label = h.Create("label", &item);
    auto& other = item.AddComponent<Recorder>(&j);
    auto& link = item.AddComponent<Linker>();
    link.child = Ref<SceneObject>(label);
    // Held as a base ref although the target is a Recorder, so the remapping is also checked
    // through the base type.
    link.sibling = Ref<Component>(&other);
    link.outside = Ref<SceneObject>(outside);

    auto& copy = h.Engine().Instantiate(item);
    auto* copied = copy.GetComponent<Linker>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->child.Get(), &copy.Child(0));
    EXPECT_EQ(copied->sibling.Get(), copy.GetComponent<Recorder>());
    EXPECT_EQ(copied->outside.Get(), &outside);
    EXPECT_EQ(link.child.Get(), &label) << "the original keeps its own";
}

TEST(Scene, ACloneWithItsOwnToggleGroupGetsItsOwnCopyOfTheGroup)
{
    qvtest::SceneHarness h;
    auto& list = h.Create("list");
    auto& group = list.AddComponent<ToggleGroup>();
    auto& item = h.Create("item", &list);
    item.AddComponent<LayoutRect>();
    item.AddComponent<Toggle>().SetGroup(&group);

    // The group lies inside the cloned tree, so the copied toggle must switch to the copied group
    // and register there. The original group keeps its single toggle.
    auto& copy = h.Engine().Instantiate(list);
    auto* copiedGroup = copy.GetComponent<ToggleGroup>();
    ASSERT_NE(copiedGroup, nullptr);
    auto* copiedToggle = copy.Child(0).GetComponent<Toggle>();
    EXPECT_EQ(copiedToggle->Group(), copiedGroup);
    EXPECT_EQ(copiedGroup->Toggles(), (std::vector<Toggle*> { copiedToggle }));
    EXPECT_EQ(group.Toggles().size(), 1u);

    // A clone of an item alone stays in the original's group.
    auto& single = h.Engine().Instantiate(item, &list);
    EXPECT_EQ(single.GetComponent<Toggle>()->Group(), &group);
    EXPECT_EQ(group.Toggles().size(), 2u);
}

}
