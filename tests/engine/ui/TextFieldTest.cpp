#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Label.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

struct FieldScene {
    qvtest::SceneHarness h;
    TextField& field = qvtest::PlacedControl<TextField>(h, { 10, 10, 200, 40 });
    std::vector<std::string> changes;
    std::vector<std::string> ends;

    FieldScene()
    {
        field.onValueChanged.Add([this](const std::string& s) { changes.push_back(s); });
        field.onEndEdit.Add([this](const std::string& s) { ends.push_back(s); });
        h.Step();
    }
};

TEST(TextField, ClickFocusesThenTypingAppendsAndBackspaceRemovesWholeCodePoints)
{
    FieldScene s;
    s.h.Type("ignored");
    EXPECT_EQ(s.field.Text(), "") << "text goes only to the focused field";
    s.h.Click({ 50, 20 });
    ASSERT_TRUE(s.field.IsFocused());
    s.h.Type("Zoë ");
    s.h.Type("日本");
    s.h.Type("😀");
    EXPECT_EQ(s.field.Text(), "Zoë 日本😀");
    s.h.Key(Key::Backspace);
    EXPECT_EQ(s.field.Text(), "Zoë 日本") << "a four-byte code point goes at once";
    for (int i = 0; i < 4; ++i)
        s.h.Key(Key::Backspace);
    EXPECT_EQ(s.field.Text(), "Zo");
    EXPECT_EQ(s.changes, (std::vector<std::string> { "Zoë ", "Zoë 日本", "Zoë 日本😀", "Zoë 日本", "Zoë 日", "Zoë ", "Zoë", "Zo" }));
    s.h.Key(Key::Backspace);
    s.h.Key(Key::Backspace);
    s.h.Key(Key::Backspace);
    EXPECT_EQ(s.field.Text(), "");
    EXPECT_EQ(s.changes.size(), 10u) << "backspace on an empty field changes nothing";
}

TEST(TextField, EnterOrAPressElsewhereEndsTheEdit)
{
    FieldScene s;
    s.h.Click({ 50, 20 });
    s.h.Type("Ana");
    s.h.Key(Key::Enter);
    EXPECT_FALSE(s.field.IsFocused());
    EXPECT_EQ(s.ends, (std::vector<std::string> { "Ana" }));
    s.h.Type("x");
    EXPECT_EQ(s.field.Text(), "Ana");

    s.h.Click({ 50, 20 });
    s.h.Click({ 500, 500 });
    EXPECT_FALSE(s.field.IsFocused());
    EXPECT_EQ(s.ends.size(), 2u);
}

TEST(TextField, TypedInputIsFilteredAndLimitedToMaxLength)
{
    FieldScene s;
    s.field.SetMaxLength(4);
    s.h.Click({ 50, 20 });
    s.h.Type("a\nb\x01");
    s.h.Type("\xff\xc3"); // malformed bytes
    s.h.Type("\xed\xa0\x80"); // an encoded surrogate
    EXPECT_EQ(s.field.Text(), "ab");
    s.h.Type("éüx");
    EXPECT_EQ(s.field.Text(), "abéü") << "cut at the limit on a code point boundary";
    s.h.Type("z");
    EXPECT_EQ(s.field.Text(), "abéü");
}

TEST(TextField, SetTextNotifiesUnlessToldNotToAndKeepsPlaceholderApart)
{
    FieldScene s;
    s.field.SetPlaceholder("Name");
    EXPECT_EQ(s.field.Text(), "") << "the placeholder is not the content";
    s.field.SetText("Bob");
    s.field.SetText("Bob");
    s.field.SetText("Eve", Notify::No);
    EXPECT_EQ(s.field.Text(), "Eve");
    EXPECT_EQ(s.changes, (std::vector<std::string> { "Bob" }));
}

TEST(TextField, NonInteractableOrInactiveFieldTakesNoInput)
{
    FieldScene s;
    s.field.SetInteractable(false);
    s.h.Click({ 50, 20 });
    EXPECT_FALSE(s.field.IsFocused());

    s.field.SetInteractable(true);
    s.h.Click({ 50, 20 });
    ASSERT_TRUE(s.field.IsFocused());
    s.field.GetSceneObject().SetActive(false);
    s.h.Type("x");
    s.field.GetSceneObject().SetActive(true);
    s.h.Type("y");
    EXPECT_EQ(s.field.Text(), "");
    EXPECT_FALSE(s.field.IsFocused()) << "deactivation ends the edit";
    EXPECT_EQ(s.ends.size(), 1u);
}

}
