/*
 * Checks when a translated label takes its text: at its start step, on each language-change event
 * while it is registered, and again when it is enabled. The tests use the store and the event
 * separately to tell these paths apart, since enabling reads the stored language without any
 * event. Step has to run before the first text is expected. The later tests cover copies, elements
 * without a label control, and the order of destruction at quit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "lib/model/events/EventManager.h"
#include "lib/ui/TextTranslate.h"
#include "tests/lib/ui/TranslationScene.h"

using engine::LogLevel;
using Vardel::Lib::Model::EventManager::Event;
using Vardel::Lib::Model::EventManager::EventManager;
using Vardel::Lib::Model::EventManager::EventType;

namespace {

// Sends the event alone and leaves the setting as it is, so the tests call Store first when both
// should agree.
void DispatchLanguageChange(const std::string& lang)
{
    EventManager::Instance()->Dispatch(Event(nullptr, EventType::LANG_CHANGE, lang));
}

struct StartCase {
    const char* name;
    std::optional<std::string> stored;
    std::string device;
    std::string label;
    // The text expected after the first frame: the stored language's entry, else the fallback's,
    // else the label name itself.
    std::string shown;
    std::string storedAfter;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class TextTranslateStart : public testing::TestWithParam<StartCase> { };

TEST_P(TextTranslateStart, ShowsTheLabelInTheStoredLanguageFromItsFirstFrame)
{
    const auto& c = GetParam();
    uitest::TranslationScene s(c.stored, c.device);
    auto& text = s.AddText("title", c.label);
    // Nothing may be written before the step, so the text seen afterwards comes from the start
    // step and not from adding the component.
    EXPECT_EQ(text.Text(), "") << "the label control is looked up at the start step";
    s.h.Step();
    EXPECT_EQ(text.Text(), c.shown);
    EXPECT_EQ(s.Stored(), c.storedAfter);
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
}

// HINT exists only in French, so an English scene shows the French text, while MISSING_LABEL
// exists nowhere and is shown as it is. On a first run the device language is also what ends up in
// the store, even when the catalogue has no language of that name.
INSTANTIATE_TEST_SUITE_P(Cases, TextTranslateStart,
    testing::Values(
        StartCase { "StoredGerman", "German", "English", "TITLE", "Aufnahmen", "German" },
        StartCase { "FirstRunTakesTheDeviceLanguage", std::nullopt, "German", "NAME", "Name des Patienten", "German" },
        StartCase { "OnlyTheFallbackHasTheLabel", "English", "English", "HINT", "Tenez l'appareil immobile", "English" },
        StartCase { "NoLanguageHasTheLabel", "English", "English", "MISSING_LABEL", "MISSING_LABEL", "English" },
        // Not language names: the fallback language's text, and the stored value stays.
        StartCase { "StoredNameIsNoLanguage", "ChineseSimplified", "English", "TITLE", "Photos du patient", "ChineseSimplified" },
        StartCase { "FirstRunOnADeviceWithoutLanguageName", std::nullopt, "ChineseTraditional", "TITLE", "Photos du patient",
            "ChineseTraditional" }),
    [](const auto& info) { return info.param.name; });

TEST(TextTranslate, DisabledElementFollowsTheChangeAndCatchesUpWhenEnabled)
{
    uitest::TranslationScene s("English");
    auto& shown = s.AddText("shown", "TITLE");
    auto& hidden = s.AddText("hidden", "NAME");
    auto& disabled = s.AddText("disabled", "TITLE");
    s.h.Step();
    hidden.GetSceneObject().SetActive(false);
    disabled.GetSceneObject().GetComponent<TextTranslate>()->SetEnabled(false);

    s.Store("German");
    DispatchLanguageChange("German");
    EXPECT_EQ(shown.Text(), "Aufnahmen");
    EXPECT_EQ(hidden.Text(), "Name des Patienten") << "registered until destroyed, active or not";
    EXPECT_EQ(disabled.Text(), "Aufnahmen");

    // The event already reached the hidden element, so activating it finds the right text and
    // changes nothing.
    hidden.GetSceneObject().SetActive(true);
    EXPECT_EQ(hidden.Text(), "Name des Patienten");

    // Enabling checks the stored language again, without any event.
    s.Store("French");
    // Only the enabled element turns French. The shown one stays German because no event was sent,
    // which proves that the catch-up comes from enabling.
    disabled.GetSceneObject().GetComponent<TextTranslate>()->SetEnabled(true);
    EXPECT_EQ(disabled.Text(), "Photos du patient");
    EXPECT_EQ(shown.Text(), "Aufnahmen");
}

TEST(TextTranslate, ElementOnANeverActiveObjectCatchesUpWhenFirstEnabled)
{
    uitest::TranslationScene s("English");
    auto& panel = s.h.Create("panel");
    // The panel is made inactive before the child is added, so the element is never created,
    // unlike one that is deactivated after its first frame.
    panel.SetActive(false);
    auto& text = s.AddText("late", "TITLE", &panel);
    auto& other = s.AddText("other", "TITLE");
    s.h.Step();
    s.Store("German");
    DispatchLanguageChange("German");
    EXPECT_EQ(other.Text(), "Aufnahmen");
    EXPECT_EQ(text.Text(), "") << "not created, so not registered";
    panel.SetActive(true);
    s.h.Step();
    EXPECT_EQ(text.Text(), "Aufnahmen");
}

TEST(TextTranslate, CopyOfAStartedElementLeavesTheOriginalLabelAlone)
{
    uitest::TranslationScene s("English");
    auto& original = s.AddText("template", "TITLE");
    s.h.Step();
    ASSERT_EQ(original.Text(), "Photos");

    // Changed between the original's start and the copy, so the two languages tell which label was
    // written to.
    s.Store("German");
    auto& copy = s.h.Engine().Instantiate(original.GetSceneObject());
    EXPECT_EQ(original.Text(), "Photos") << "the copy's enable step wrote into the original";
    s.h.Step();
    EXPECT_EQ(copy.GetComponent<engine::Label>()->Text(), "Aufnahmen");
    EXPECT_EQ(original.Text(), "Photos");
}

TEST(TextTranslate, ElementWithoutALabelControlWritesNothingButKeepsTranslating)
{
    uitest::TranslationScene s("German");
    auto& object = s.h.Create("bare");
    auto element = std::make_unique<TextTranslate>();
    element->SetLabel("TITLE");
    // Moving the unique_ptr hands over ownership without moving the element itself, so this
    // reference stays valid for as long as the object keeps the component.
    auto& translate = *element;
    object.AddComponent(std::move(element));
    s.h.Step();
    // With no control to read from, the remembered text is the only sign that the translation
    // still runs.
    EXPECT_EQ(translate.TextOld(), "Aufnahmen");
    s.Store("English");
    DispatchLanguageChange("English");
    EXPECT_EQ(translate.TextOld(), "Photos");
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
}

TEST(TextTranslate, ElementDestroyedAfterTheManagerAtQuitSkipsItsRemoval)
{
    uitest::TranslationScene s("English");
    // The first element creates the manager, whose object comes after its own
    // and so goes first at quit.
    s.AddText("first", "TITLE");
    s.h.Step();
    ASSERT_TRUE(EventManager::IsAlive());
    // Drops the messages from creating the manager, so the counts below cover the quit alone.
    s.h.Logs().Clear();
    s.h.Engine().Quit();
    EXPECT_FALSE(EventManager::IsAlive());
    EXPECT_EQ(s.h.Logs().CountContaining("already destroyed on application quit"), 0u)
        << "the manager was not asked for again";
    // An element that asked for the manager during its own destruction would log either the
    // warning above or this creation message; neither may appear.
    EXPECT_EQ(s.h.Logs().CountContaining("[Singleton] An instance of"), 0u);
    EXPECT_EQ(s.h.Logs().Count(LogLevel::Error), 0u);
    EXPECT_TRUE(s.h.Engine().Roots().empty());
}

}
