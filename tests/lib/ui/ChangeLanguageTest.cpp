/*
 * Drives the language drop-down with simulated clicks and direct picks, and checks what a pick
 * sets off: the item's name goes into the stored setting, a language-change event carries the same
 * name, and the translated labels and fields are rewritten. A test builds the scene, adds the
 * chooser and its elements, then calls Step so that their start steps run before anything is
 * picked. The setting and the event manager are shared by all parts of a scene, so a probe has to
 * be registered before the pick it is meant to see.
 */
#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ui/DropDown.h"
#include "lib/model/events/EventManager.h"
#include "lib/ui/ChangeLanguage.h"
#include "tests/lib/ui/TranslationScene.h"

using engine::LogLevel;
using Vardel::Lib::Model::EventManager::Event;
using Vardel::Lib::Model::EventManager::EventHandler;
using Vardel::Lib::Model::EventManager::EventManager;
using Vardel::Lib::Model::EventManager::EventType;

namespace {

// The first string is the name that is stored, dispatched and looked up in the catalogue; the
// second is only the text shown. Order matters, because the tests pick by position: 0 is English,
// 1 French, 2 German.
const std::vector<engine::DropDownItem> languages {
    { "English", "English" },
    { "French", "Français" },
    { "German", "Deutsch" },
};

// The chooser's drop-down fills the 200x40 rectangle at (100, 500); its list
// opens below it, one 40-pixel row per item.
engine::DropDown& AddChooser(uitest::TranslationScene& s, std::vector<engine::DropDownItem> items = languages)
{
    auto& object = s.h.Create("chooser");
    uitest::TranslationScene::Place(object.AddComponent<engine::LayoutRect>(), { 100, 500 });
    auto& list = object.AddComponent<engine::DropDown>();
    // The items are set before ChangeLanguage is added, so the component finds them when it starts
    // and can match the stored name against them.
    list.SetItems(std::move(items));
    object.AddComponent<ChangeLanguage>();
    return list;
}

// The open list leaves out the chosen item, which stays in the box.
void PickByClicks(uitest::TranslationScene& s, engine::DropDown& list, int index)
{
    // Items after the chosen one move up a row. With English (0) chosen, German (2) is in row 1,
    // and the second click lands at y = 500 - 40 - 20 = 440, the middle of that row. The index
    // must differ from the current value, which has no row to click.
    int row = index < list.Value() ? index : index - 1;
    s.h.Click({ 200, 520 });
    s.h.Click({ 200, 500 - 40.0f * float(row) - 20 });
}

// Counts the language-change events and remembers their data.
struct ChangeProbe {
    std::vector<std::string> seen;
    bool Seen(const Event& ev)
    {
        // The cast throws std::bad_any_cast unless the event holds exactly a std::string, so
        // dispatching a string literal would not do.
        seen.push_back(std::any_cast<std::string>(ev.Data()));
        return true;
    }
    // The handler is bound to this object's address, so the probe must stay in place for as long
    // as events can reach it.
    void Register() { EventManager::Instance()->AddEventListener(EventType::LANG_CHANGE, EventHandler(this, &ChangeProbe::Seen)); }
};

struct StartCase {
    const char* name;
    // Without a value the setting is left unwritten, as on a first run, and the device language
    // decides.
    std::optional<std::string> stored;
    std::string device;
    int startIndex;
    std::string storedAfter;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ChangeLanguageStart : public testing::TestWithParam<StartCase> { };

TEST_P(ChangeLanguageStart, ListStartsOnTheStoredLanguage)
{
    const auto& c = GetParam();
    uitest::TranslationScene s(c.stored, c.device);
    auto& list = AddChooser(s);
    s.h.Step();
    EXPECT_EQ(list.StartItemIndex(), c.startIndex);
    EXPECT_EQ(list.Value(), c.startIndex);
    EXPECT_EQ(s.Stored(), c.storedAfter) << "nothing is stored before the user picks";
}

// Italian is a stored name without an item: the list falls back to index 0, yet the store keeps
// Italian, so showing English must not overwrite the user's setting.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeLanguageStart,
    testing::Values(
        StartCase { "StoredGerman", "German", "English", 2, "German" },
        StartCase { "FirstRunOnAFrenchDevice", std::nullopt, "French", 1, "French" },
        StartCase { "StoredLanguageNotOffered", "Italian", "English", 0, "Italian" },
        StartCase { "StoredNameIsNoLanguage", "ChineseSimplified", "English", 0, "ChineseSimplified" }),
    [](const auto& info) { return info.param.name; });

TEST(ChangeLanguage, PickingALanguageRetranslatesEveryRegisteredElementAtOnce)
{
    uitest::TranslationScene s("English");
    auto& list = AddChooser(s);
    auto& title = s.AddText("title", "TITLE");
    auto& disabled = s.AddText("disabled", "NAME");
    auto& hidden = s.AddText("hidden", "TITLE");
    auto& untouched = s.AddInput("untouched", "NAME", { 100, 200 });
    auto& typed = s.AddInput("typed", "NAME", { 100, 100 });
    s.h.Step();
    // Both elements are switched off only after the step, when they are already registered;
    // switched off earlier, they would miss the event.
    disabled.GetSceneObject().GetComponent<TextTranslate>()->SetEnabled(false);
    hidden.GetSceneObject().SetActive(false);
    // The point lies inside the field placed at (100, 100), which gives it the focus so that the
    // typed text is appended to the translation.
    s.h.Click({ 150, 120 });
    s.h.Type(" Durand");
    ASSERT_EQ(typed.Text(), "Patient name Durand");

    PickByClicks(s, list, 2);
    EXPECT_EQ(s.Stored(), "German");
    EXPECT_EQ(title.Text(), "Aufnahmen");
    EXPECT_EQ(disabled.Text(), "Name des Patienten");
    EXPECT_EQ(hidden.Text(), "Aufnahmen");
    EXPECT_EQ(untouched.Text(), "Name des Patienten");
    EXPECT_EQ(typed.Text(), "Patient name Durand");

    // The change is complete when the pick returns, not a frame later.
    list.Pick(1);
    EXPECT_EQ(s.Stored(), "French");
    EXPECT_EQ(title.Text(), "Photos du patient");
    EXPECT_EQ(disabled.Text(), "Nom du patient");
    EXPECT_EQ(untouched.Text(), "Nom du patient");
    EXPECT_EQ(list.GetSceneObject().GetComponent<ChangeLanguage>()->CurrentLanguage(), "French");
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
}

TEST(ChangeLanguage, PickingTheCurrentLanguageStoresAndDispatchesAgain)
{
    uitest::TranslationScene s("German");
    auto& list = AddChooser(s);
    auto& title = s.AddText("title", "TITLE");
    ChangeProbe probe;
    probe.Register();
    s.h.Step();
    ASSERT_EQ(list.Value(), 2);
    title.SetText("overwritten");
    // Store and label are both changed behind the chooser's back. A pick that did nothing because
    // the index is unchanged would leave "English" and "overwritten" in place.
    s.Store("English");

    // The chosen item is not in the open list; the control can still pick it.
    list.Pick(2);
    EXPECT_EQ(s.Stored(), "German");
    EXPECT_EQ(probe.seen, (std::vector<std::string> { "German" }));
    EXPECT_EQ(title.Text(), "Aufnahmen") << "every element writes its text again";
    list.Pick(2);
    EXPECT_EQ(probe.seen, (std::vector<std::string> { "German", "German" }));
}

TEST(ChangeLanguage, ItemThatIsNoLanguageNameShowsTheFallbackEverywhere)
{
    uitest::TranslationScene s("German");
    auto items = languages;
    items.push_back({ "ChineseSimplified", "简体中文" });
    auto& list = AddChooser(s, items);
    auto& first = s.AddText("first", "TITLE");
    auto& second = s.AddText("second", "NAME");
    auto& field = s.AddInput("field", "NAME");
    ChangeProbe probe;
    probe.Register();
    s.h.Step();
    // Starting from German proves that the French texts below come from the fallback and were not
    // there before.
    ASSERT_EQ(first.Text(), "Aufnahmen");

    list.Pick(3);
    EXPECT_EQ(s.Stored(), "ChineseSimplified");
    EXPECT_EQ(first.Text(), "Photos du patient");
    EXPECT_EQ(second.Text(), "Nom du patient");
    EXPECT_EQ(field.Text(), "Nom du patient");
    EXPECT_EQ(probe.seen, (std::vector<std::string> { "ChineseSimplified" })) << "the dispatch reached its end";
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u) << "nothing propagated out of the dispatch";

    list.Pick(0);
    EXPECT_EQ(first.Text(), "Photos");
    EXPECT_EQ(field.Text(), "Patient name");
}

TEST(ChangeLanguage, IndexOutsideTheItemsFailsWithoutStoringOrDispatching)
{
    uitest::TranslationScene s("German");
    auto& list = AddChooser(s);
    ChangeProbe probe;
    probe.Register();
    s.h.Step();
    // Invoking the callback directly gets an index past the three items to the handler. The item
    // lookup has to fail before the store or the event is touched, and the failure shows up as one
    // logged error.
    list.onSelectionChanged.Invoke(&list, 7);
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 1u);
    EXPECT_EQ(s.Stored(), "German");
    EXPECT_TRUE(probe.seen.empty());
}

}
