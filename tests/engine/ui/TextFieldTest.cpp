/*
 * Drives a text field with simulated clicks, typing and keys, then checks its text, its
 * notifications and the draw commands it yields. Every case starts from a fresh scene with one
 * field covering x 10..210 and y 10..50, whose two events append to vectors, so both the order and
 * the number of notifications can be compared. Typing reaches the field only once a click inside
 * that rect has focused it. The drawing tests build a draw list and pick out its Text commands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/DrawList.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

struct FieldScene {
    std::vector<std::string> changes; // outlive the harness, whose teardown still notifies
    std::vector<std::string> ends;
    qvtest::SceneHarness h;
    // Initialised from h, so it must stay declared after it.
    TextField& field = qvtest::PlacedControl<TextField>(h, { 10, 10, 200, 40 });

    FieldScene()
    {
        // Both listeners capture this, so the scene must not be copied or moved once it is built.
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
    // From "Zoë 日本" the four presses take 本, 日, the space and ë, each as one code point whatever
    // its length in bytes.
    for (int i = 0; i < 4; ++i)
        s.h.Key(Key::Backspace);
    EXPECT_EQ(s.field.Text(), "Zo");
    // Each typed string gives one notification however many characters it holds: three for the
    // typing, then five for the deletions.
    EXPECT_EQ(s.changes, (std::vector<std::string> { "Zoë ", "Zoë 日本", "Zoë 日本😀", "Zoë 日本", "Zoë 日", "Zoë ", "Zoë", "Zo" }));
    // Two presses empty "Zo" and the third finds nothing to remove, so the count goes from 8 to
    // 10, not 11.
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

    // This edit ends without a change to the text and still notifies, which makes the second
    // entry. The point (500, 500) lies outside the field.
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
    // The newline and the control byte are dropped one by one; the letters around them stay.
    s.h.Type("a\nb\x01");
    s.h.Type("\xff\xc3"); // malformed bytes
    // These three bytes would decode to U+D800, which is not valid in UTF-8.
    s.h.Type("\xed\xa0\x80"); // an encoded surrogate
    EXPECT_EQ(s.field.Text(), "ab");
    // The limit counts code points, not bytes: "ab" leaves room for two, so é and ü fit, although
    // the text is then 6 bytes long, and x is dropped.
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
    // Setting the text it already has is silent, so "Bob" is recorded once.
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
    EXPECT_EQ(s.ends.size(), 1u) << "deactivation ends the edit at once";
    // The focus lost by deactivation does not come back with SetActive(true), so both strings are
    // lost and no second end is sent.
    s.h.Type("x");
    s.field.GetSceneObject().SetActive(true);
    s.h.Type("y");
    EXPECT_EQ(s.field.Text(), "");
    EXPECT_FALSE(s.field.IsFocused());
    EXPECT_EQ(s.ends.size(), 1u);
}

}

namespace {

TEST(TextField, DrawsContentOrPlaceholderAndACaretWhileFocused)
{
    FieldScene s;
    s.field.SetPlaceholder("Name");
    DrawList dl;
    // Rebuilds the same list on each call and returns the string and caret flag of its Text
    // commands. A single entry each time also shows that a build replaces the old commands instead
    // of adding to them.
    auto texts = [&] {
        s.h.Engine().Ui().BuildDrawList(dl);
        std::vector<std::pair<std::string, bool>> out;
        for (auto& c : dl.commands)
            if (c.kind == DrawCommand::Kind::Text)
                out.push_back({ c.text, c.caret });
        return out;
    };
    using Texts = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(texts(), (Texts { { "Name", false } }));
    s.h.Click({ 50, 20 });
    EXPECT_EQ(texts(), (Texts { { "", true } })) << "a focused empty field shows its caret, not the placeholder";
    s.h.Type("Ana");
    EXPECT_EQ(texts(), (Texts { { "Ana", true } }));
    s.h.Key(Key::Enter);
    EXPECT_EQ(texts(), (Texts { { "Ana", false } }));
}

TEST(TextField, TextIsClippedToTheFieldWhileItIsUpright)
{
    struct Case {
        float rotation;
        bool clipped;
    };
    // A full turn of 360 counts as upright, just like 0.
    const Case cases[] = { { 0, true }, { 360, true }, { 90, false } };
    for (const auto& c : cases) {
        FieldScene s;
        s.field.GetSceneObject().SetLocalRotation(c.rotation);
        s.field.SetText(std::string(200, 'W'));
        s.h.Step();
        DrawList dl;
        s.h.Engine().Ui().BuildDrawList(dl);
        // Points into dl.commands, so dl must not be rebuilt while it is in use.
        const DrawCommand* text = nullptr;
        for (auto& d : dl.commands)
            if (d.kind == DrawCommand::Kind::Text)
                text = &d;
        ASSERT_NE(text, nullptr) << c.rotation;
        if (!c.clipped) {
            // A clip of width 0 stands for no clip.
            EXPECT_EQ(text->clip.width, 0) << c.rotation << ": a turned field cannot be clipped upright";
            continue;
        }
        EXPECT_NEAR(text->clip.x, 10, 1e-3) << c.rotation;
        EXPECT_NEAR(text->clip.y, 10, 1e-3) << c.rotation;
        EXPECT_NEAR(text->clip.width, 200, 1e-3) << c.rotation;
        EXPECT_NEAR(text->clip.height, 40, 1e-3) << c.rotation;
    }
}

}

namespace {

TEST(TextField, AsksForTheSystemTextInputOnlyWhileFocusedAndUsable)
{
    FieldScene s;
    auto& ui = s.h.Engine().Ui();
    EXPECT_EQ(ui.TextTarget(), nullptr);
    s.h.Click({ 20, 20 });
    EXPECT_EQ(ui.TextTarget(), &s.field);
    s.field.SetInteractable(false);
    EXPECT_EQ(ui.TextTarget(), nullptr) << "a locked field takes no typing";
    s.field.SetInteractable(true);
    s.h.Key(Key::Escape);
    EXPECT_EQ(ui.TextTarget(), nullptr);
    // Escape has already cleared the target, so without a new focus the check after deactivation
    // would prove nothing.
    s.field.Focus();
    s.field.GetSceneObject().SetActive(false);
    EXPECT_EQ(ui.TextTarget(), nullptr);
}

}
