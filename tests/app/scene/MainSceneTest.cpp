/*
 * Builds the main scene in a given device language and checks the home screen through its draw
 * list, by what would be painted rather than by the objects' state. The language chooser and the
 * stored Lang setting are checked beside it, since text, chooser and setting can disagree.
 * Language and screen size go in before the scene is loaded, and each call of Draw makes a new
 * list from the current state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scene/MainScene.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/DropDown.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// Matches the whole text. The pointer leads into the list and dies with it, so with a temporary
// list it can be compared with nullptr but not kept.
const DrawCommand* TextCommand(const DrawList& list, const std::string& text)
{
    auto it = std::find_if(list.commands.begin(), list.commands.end(),
        [&](auto& c) { return c.kind == DrawCommand::Kind::Text && c.text == text; });
    return it == list.commands.end() ? nullptr : &*it;
}

class MainSceneTest : public ::testing::Test {
protected:
    void Load(const char* deviceLanguage)
    {
        h.Engine().Device().application->SetDeviceLanguage(deviceLanguage);
        h.Engine().Ui().SetScreenSize({ 1280, 800 });
        h.Engine().LoadScene(BuildMainScene);
        h.Step();
    }
    DrawList Draw()
    {
        DrawList list;
        h.Engine().Ui().BuildDrawList(list);
        return list;
    }
    qvtest::SceneHarness h;
};

TEST_F(MainSceneTest, ShowsABackgroundOverTheScreenAndTheHomeTitleBar)
{
    Load("English");
    auto list = Draw();
    ASSERT_FALSE(list.commands.empty());
    // The first command is painted first and so lies beneath the others.
    const auto& background = list.commands[0];
    EXPECT_EQ(background.kind, DrawCommand::Kind::Rect);
    EXPECT_EQ(background.rect, (Rect { 0, 0, 1280, 800 }));
    const auto* title = TextCommand(list, "Clinical photos");
    ASSERT_NE(title, nullptr);
    // y counts upwards, so above 700 of 800 is the top of the screen.
    EXPECT_GT(title->rect.y, 700);
    EXPECT_NE(TextCommand(list, "Language"), nullptr);
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

TEST_F(MainSceneTest, StartsInTheDeviceLanguageAndFollowsTheChooser)
{
    Load("Italian");
    EXPECT_NE(TextCommand(Draw(), "Foto cliniche"), nullptr);
    auto* chooser = h.Engine().FindByName("LanguageChooser")->GetComponent<DropDown>();
    EXPECT_EQ(chooser->Value(), chooser->IndexOf("Italian"));

    chooser->Pick(chooser->IndexOf("German"));
    // No step lies between the pick and this list, so the new language must take effect at once.
    auto list = Draw();
    EXPECT_NE(TextCommand(list, "Klinische Fotos"), nullptr);
    EXPECT_NE(TextCommand(list, "Sprache"), nullptr);
    EXPECT_EQ(h.Engine().Device().settings->GetString("Lang"), "German");
}

// Japanese has no translation: the screen falls back to French, and the
// chooser, which starts on its first item, must say French too, without
// storing anything until the user picks.
TEST_F(MainSceneTest, ALanguageWithoutTranslationShowsTheFallbackAndTheChooserSaysSo)
{
    Load("Japanese");
    EXPECT_NE(TextCommand(Draw(), "Photos cliniques"), nullptr);
    auto* chooser = h.Engine().FindByName("LanguageChooser")->GetComponent<DropDown>();
    // A negative index would turn into a huge one in the cast below.
    ASSERT_GE(chooser->Value(), 0);
    EXPECT_EQ(chooser->Items()[std::size_t(chooser->Value())].identifier, "French");
    EXPECT_EQ(h.Engine().Device().settings->GetString("Lang"), "Japanese");
}

}
