/*
 * Checks the life of a scene-bound singleton: found or created on first access, kept across scene
 * loads, and gone for the rest of the run once a component of its type is destroyed. The state is
 * held per type and outlasts single calls, so each test that touches the scene makes its own
 * SceneHarness to begin a new run.
 */
#include <gtest/gtest.h>

#include "lib/utils/Singleton.h"
#include "tests/support/SceneHarness.h"

using engine::LogLevel;
using Vardel::Lib::Utils::Singleton;

namespace Acme::Tools {
// Two empty types in a nested namespace: the nesting gives the dotted name two separators, and the
// second type shows that ending one singleton leaves the other usable.
class Alpha : public Singleton<Alpha> {
};
class Beta : public Singleton<Beta> {
};
}
using Acme::Tools::Alpha;
using Acme::Tools::Beta;

namespace {

TEST(Singleton, NameIsTheDottedFullTypeName)
{
    EXPECT_EQ(Alpha::GetName(), "(singleton) Acme.Tools.Alpha");
}

TEST(Singleton, FirstAccessCreatesOneObjectThatSurvivesSceneLoads)
{
    qvtest::SceneHarness h;
    // Asking whether it is alive must not create it, or this check would spoil the first access
    // below.
    EXPECT_FALSE(Alpha::IsAlive());
    Alpha* a = Alpha::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Alpha::IsAlive());
    EXPECT_EQ(a->GetSceneObject().Name(), "(singleton) Acme.Tools.Alpha");
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Information,
                  "[Singleton] An instance of Acme.Tools.Alpha is needed in the scene, so '(singleton) Acme.Tools.Alpha (SceneObject)'"),
        1u);
    h.Logs().Clear();
    EXPECT_EQ(Alpha::Instance(), a);
    EXPECT_TRUE(h.Logs().Entries().empty()) << "later accesses log nothing";
    h.Engine().LoadScene(nullptr);
    EXPECT_EQ(Alpha::Instance(), a);
}

TEST(Singleton, FindsTheOnlyComponentBelowTheNamedObjectEvenOnAnInactiveChild)
{
    qvtest::SceneHarness h;
    auto& named = h.Create(Alpha::GetName());
    auto& child = h.Create("child", &named);
    child.SetActive(false);
    auto& existing = child.AddComponent<Alpha>();
    // The search goes below the object with the singleton's name and includes inactive children,
    // so the existing component is returned and the root count stays at 1.
    EXPECT_EQ(Alpha::Instance(), &existing);
    EXPECT_EQ(h.Logs().CountContaining("[Singleton] Using instance already created: child"), 1u);
    EXPECT_EQ(h.Engine().Roots().size(), 1u) << "no object is created";
}

TEST(Singleton, NamedObjectWithoutComponentOrInactiveGetsANewObject)
{
    for (bool inactive : { false, true }) {
        qvtest::SceneHarness h;
        auto& named = h.Create(Alpha::GetName());
        named.SetActive(!inactive);
        Alpha* a = Alpha::Instance();
        ASSERT_NE(a, nullptr);
        // An object that merely bears the name is not reused, whether it is active without the
        // component or inactive. A second root with the same name appears beside it.
        EXPECT_NE(&a->GetSceneObject(), &named);
        EXPECT_EQ(h.Engine().Roots().size(), 2u) << "two objects bear the name";
    }
}

TEST(Singleton, DuplicatesLogAnErrorOnEveryAccessAndAreNeverStored)
{
    qvtest::SceneHarness h;
    auto& named = h.Create(Alpha::GetName());
    auto& first = named.AddComponent<Alpha>();
    h.Create("child", &named).AddComponent<Alpha>();
    EXPECT_EQ(Alpha::Instance(), &first);
    EXPECT_EQ(Alpha::Instance(), &first);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error,
                  "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopenning the scene might fix it."),
        2u);
    // With duplicates the first one is returned but not remembered, so each access searches again
    // and logs again: two accesses, two errors.
    EXPECT_FALSE(Alpha::IsAlive());
}

TEST(Singleton, AfterDestructionInstanceIsNoneForTheRestOfTheRunButOthersGoOn)
{
    qvtest::SceneHarness h;
    Alpha* a = Alpha::Instance();
    Beta* b = Beta::Instance();
    h.Engine().Destroy(a->GetSceneObject());
    // Destroy takes effect during the step, so the OnDestroy message and the ended state are
    // checked only after it.
    h.Step();
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Information, "[Singleton] ((singleton) Acme.Tools.Alpha) OnDestroy"), 1u);
    EXPECT_FALSE(Alpha::IsAlive());
    EXPECT_EQ(Alpha::Instance(), nullptr);
    h.Engine().LoadScene(nullptr);
    EXPECT_EQ(Alpha::Instance(), nullptr);
    // One warning for each of the two accesses after destruction; loading a scene in between does
    // not revive the singleton.
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning,
                  "[Singleton] Instance 'Acme.Tools.Alpha' already destroyed on application quit."),
        2u);
    EXPECT_EQ(Beta::Instance(), b) << "each type has its own state";
}

TEST(Singleton, DestroyingAStrayComponentAlsoEndsInstance)
{
    qvtest::SceneHarness h;
    Alpha* a = Alpha::Instance();
    auto& stray = h.Add<Alpha>("elsewhere");
    // The stray was never the stored instance, yet its destruction ends access for the whole type,
    // even though the real one still exists.
    h.Engine().Destroy(stray);
    h.Step();
    EXPECT_EQ(Alpha::Instance(), nullptr);
    (void)a;
}

TEST(Singleton, ANewRunStartsAfresh)
{
    {
        qvtest::SceneHarness h;
        ASSERT_NE(Alpha::Instance(), nullptr);
        h.Engine().Quit();
        // After quitting, access gives null instead of creating an object in a scene that is being
        // torn down. The new harness below clears that state.
        EXPECT_EQ(Alpha::Instance(), nullptr);
    }
    qvtest::SceneHarness next;
    EXPECT_NE(Alpha::Instance(), nullptr);
}

}
