/*
 * Quits a scene by several routes and checks which hooks ran, what was destroyed and what reached
 * the settings file, then checks how locale variables become a language name. The quit tests fill
 * a SceneHarness, step or set it up, and quit through the application or the engine. Small
 * components report what happened, one into a journal owned by the test, the other into the
 * settings store. Saved values are checked through a second StoredSettings on the same file, so a
 * value held only in memory does not count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/device/Application.h"
#include "engine/device/StoredSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

// Writes the object's name and the hook that ran into the test's journal. The pointer is not
// owned: the journal has to outlive the component, so the test declares it before the harness.
class QuitProbe : public Component {
public:
    explicit QuitProbe(std::vector<std::string>* journal)
        : journal_(journal)
    {
    }

protected:
    void OnQuit() override { journal_->push_back(GetSceneObject().Name() + ":quit"); }
    void OnDestroy() override { journal_->push_back(GetSceneObject().Name() + ":destroy"); }

private:
    std::vector<std::string>* journal_;
};

TEST(Application, QuitRunsTheQuitHooksThenDestroysTheScene)
{
    std::vector<std::string> journal;
    qvtest::SceneHarness h;
    auto& a = h.Create("a");
    a.AddComponent<QuitProbe>(&journal);
    auto& b = h.Create("b", &a);
    b.SetActive(false); // inactive objects hear the quit too
    b.AddComponent<QuitProbe>(&journal);
    // Quit destroys both objects, so a and b must not be used after it. The Ref can still be asked
    // whether its object is gone.
    Ref<SceneObject> ref(&a);
    h.Step();

    auto& app = *h.Device().application;
    EXPECT_TRUE(app.IsPlaying());
    app.Quit();
    EXPECT_FALSE(app.IsPlaying());
    EXPECT_TRUE(h.Engine().HasQuit());
    EXPECT_TRUE(ref.IsNone());
    EXPECT_TRUE(h.Engine().Roots().empty());
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], "a:quit");
    EXPECT_EQ(journal[1], "b:quit");
    EXPECT_EQ(journal[2], "a:destroy"); // b's component was never created: no OnDestroy
    // A step after the quit must not count as a frame.
    auto frame = h.Engine().FrameCount();
    h.Step();
    EXPECT_EQ(h.Engine().FrameCount(), frame);
}

TEST(Application, QuitSavesChangedSettings)
{
    qvtest::TempDir dir;
    qvtest::SceneHarness h;
    h.UseSettingsFile(dir / "settings").SetString("Lang", "Greek");
    h.Device().application->Quit();
    EXPECT_EQ(StoredSettings(dir / "settings").GetString("Lang"), "Greek");
}

// Stores a setting when the application quits.
class StoreOnQuit : public Component {
protected:
    // Written while the quit is under way, so the value is in the file only if saving comes after
    // the quit hooks.
    void OnQuit() override { GetEngine().Device().settings->SetString("Hook", "ran"); }
};

TEST(Application, EveryWayOfQuittingSavesWhatTheQuitHooksStored)
{
    struct Case {
        const char* name;
        void (*quit)(qvtest::SceneHarness&);
    };
    const Case cases[] = {
        { "application, between frames", [](qvtest::SceneHarness& h) { h.Device().application->Quit(); } },
        { "engine, between frames (the window closing)", [](qvtest::SceneHarness& h) { h.Engine().Quit(); } },
        { "application, from a control notification", [](qvtest::SceneHarness& h) {
             auto& b = h.Create("quit");
             auto& r = b.AddComponent<LayoutRect>();
             // Anchors, pivot and position at zero put the button's corner at its parent's origin.
             // It spans 0 to 50 on both axes, so the click at (10, 10) lands on it.
             r.SetAnchors({ 0, 0 }, { 0, 0 });
             r.SetPivot({ 0, 0 });
             r.SetSizeDelta({ 50, 50 });
             r.SetAnchoredPosition({ 0, 0 });
             auto& button = b.AddComponent<Button>();
             auto* app = h.Device().application.get();
             button.onClick.Add([app] { app->Quit(); });
             h.Step();
             h.Click({ 10, 10 });
         } },
    };
    for (const auto& c : cases) {
        qvtest::TempDir dir;
        qvtest::SceneHarness h;
        h.UseSettingsFile(dir / "settings").SetString("Lang", "Greek");
        h.Add<StoreOnQuit>("store");
        h.Step();
        c.quit(h);
        // Harmless where the quit is already complete, and gives a quit asked for during a click a
        // further frame to finish in.
        h.Step();
        ASSERT_TRUE(h.Engine().HasQuit()) << c.name;
        StoredSettings reread(dir / "settings");
        EXPECT_EQ(reread.GetString("Lang"), "Greek") << c.name;
        EXPECT_EQ(reread.GetString("Hook"), "ran") << c.name;
    }
}

using Environment = qvtest::ScopedEnvironment;

// The first three fields are variable values, where null means unset and "" means set but empty.
// The last is the expected language name.
struct EnvCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
};

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG decides. With "POSIX", null and
// "de_DE.UTF-8" the answer is English, as LANG is not reached.
TEST(Application, DeviceLanguageComesFromTheEnvironmentAsPosixOrdersIt)
{
    const EnvCase cases[] = {
        { nullptr, nullptr, "de_DE.UTF-8", "German" },
        { nullptr, "it_IT", "de_DE.UTF-8", "Italian" },
        { "fr_FR.UTF-8", "it_IT", "de_DE.UTF-8", "French" },
        { "", "", "pt_PT", "Portuguese" }, // empty values are unset ones
        { nullptr, nullptr, nullptr, "English" }, // none set: the C locale
        { nullptr, nullptr, "C", "English" },
        { nullptr, nullptr, "C.UTF-8", "English" },
        { "POSIX", nullptr, "de_DE.UTF-8", "English" },
        { nullptr, nullptr, "tlh_XX", "Unknown" },
    };
    for (auto& c : cases) {
        // All three variables are set in each case, nulls included, so the caller's own locale
        // cannot decide the result.
        Environment env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_MESSAGES", c.lcMessages);
        env.Set("LANG", c.lang);
        qvtest::SceneHarness h;
        EXPECT_EQ(h.Device().application->DeviceLanguage(), c.language) << (c.lang ? c.lang : "(no LANG)");
    }
}

}
