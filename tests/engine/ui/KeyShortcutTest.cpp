/*
 * Presses keys in a small scene and checks which button, if any, receives the click. ShortcutScene
 * has two buttons and a text field, plus a pop-up with its own Escape button that starts hidden;
 * each button adds its name to pressed when clicked. The cases change what is active, covered or
 * locked, then send a key, so the result shows which control won. A focused text field comes
 * before the shortcuts and records its finished text in ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/KeyShortcut.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

// A screen with a way back, and a pop-up over it that may or may not have one.
struct ShortcutScene {
    std::vector<std::string> pressed; // outlives the harness
    std::vector<std::string> ends;
    qvtest::SceneHarness h;
    // Members are built in the order declared, and Make uses both the harness and pressed, so
    // those have to come first.
    Button& back = Make("back", { 10, 10, 100, 50 }, Key::Escape);
    Button& take = Make("take", { 120, 10, 100, 50 }, Key::Enter);
    TextField& field = qvtest::PlacedControl<TextField>(h, { 10, 300, 200, 40 });
    // Covers x 0..400 and y 0..200, which takes in both screen buttons but not the text field at y
    // 300.
    ImageView& popUp = qvtest::PlacedControl<ImageView>(h, { 0, 0, 400, 200 });
    // A child of the pop-up, so hiding the pop-up takes this button and its shortcut out of play
    // as well.
    Button& no = Make("no", { 300, 100, 80, 50 }, Key::Escape, &popUp.GetSceneObject());

    ShortcutScene()
    {
        // Blocking the pointer is what makes the panel cover the buttons behind it, for keys as
        // for taps.
        popUp.SetBlocksPointer(true);
        popUp.GetSceneObject().SetActive(false);
        field.onEndEdit.Add([this](const std::string& s) { ends.push_back(s); });
        h.Step();
    }

    Button& Make(const char* name, Rect box, Key key, SceneObject* parent = nullptr)
    {
        auto& b = qvtest::PlacedControl<Button>(h, box, parent);
        b.GetSceneObject().AddComponent<KeyShortcut>().SetTriggerKey(key);
        b.onClick.Add([this, name] { pressed.push_back(name); });
        return b;
    }
};

using Pressed = std::vector<std::string>;

TEST(KeyShortcut, AKeyPressesTheTopmostControlForItThatATapCouldReach)
{
    struct Case {
        const char* what;
        std::function<void(ShortcutScene&)> set;
        Key key;
        Pressed expected;
    };
    const Case cases[] = {
        { "the screen alone", [](ShortcutScene&) {}, Key::Escape, { "back" } },
        { "another key", [](ShortcutScene&) {}, Key::Enter, { "take" } },
        { "a key nothing is bound to", [](ShortcutScene&) {}, Key::Tab, {} },
        { "the pop-up's own over the screen's", [](ShortcutScene& s) { s.popUp.GetSceneObject().SetActive(true); },
            Key::Escape, { "no" } },
        { "a pop-up without one covers the screen's",
            [](ShortcutScene& s) {
                // The panel stays without its button, so Escape must not slip through to the
                // covered one behind.
                s.no.GetSceneObject().SetActive(false);
                s.popUp.GetSceneObject().SetActive(true);
            },
            Key::Escape, {} },
        { "a pop-up leaves what it does not cover in reach",
            [](ShortcutScene& s) {
                s.popUp.GetSceneObject().SetActive(true);
                // At x 500 the button is clear of the pop-up's right edge at 400, so Enter reaches
                // it although the pop-up is open.
                s.take.GetComponent<LayoutRect>()->SetAnchoredPosition({ 500, 10 });
            },
            Key::Enter, { "take" } },
        { "a locked control is passed over", [](ShortcutScene& s) { s.back.SetInteractable(false); }, Key::Escape,
            {} },
        { "a locked pop-up button falls through to nothing behind it",
            [](ShortcutScene& s) {
                s.popUp.GetSceneObject().SetActive(true);
                // A locked button is not pressed, yet the panel still covers the one behind it, so
                // nothing happens.
                s.no.SetInteractable(false);
            },
            Key::Escape, {} },
        { "a disabled shortcut does nothing",
            [](ShortcutScene& s) { s.back.GetComponent<KeyShortcut>()->SetEnabled(false); }, Key::Escape, {} },
    };
    for (const auto& c : cases) {
        ShortcutScene s;
        c.set(s);
        s.h.Step();
        s.h.Key(c.key);
        EXPECT_EQ(s.pressed, c.expected) << c.what;
    }
}

TEST(KeyShortcut, AHeldKeyPressesOnce)
{
    ShortcutScene s;
    // One press, three repeats and a release are queued before a single step, so they are handled
    // together and the repeats must add no clicks.
    s.h.Engine().QueueInput(KeyInput { Key::Escape, true });
    for (int i = 0; i < 3; ++i)
        s.h.Engine().QueueInput(KeyInput { Key::Escape, true, true });
    s.h.Engine().QueueInput(KeyInput { Key::Escape, false });
    s.h.Step();
    EXPECT_EQ(s.pressed, Pressed { "back" });
}

TEST(KeyShortcut, AFocusedTextFieldTakesEnterAndEscapeAndEndsItsEdit)
{
    for (Key key : { Key::Enter, Key::Escape }) {
        ShortcutScene s;
        s.field.Focus();
        s.h.Type("Zoë");
        s.h.Key(key);
        EXPECT_FALSE(s.field.IsFocused()) << KeyName(key);
        EXPECT_EQ(s.ends, std::vector<std::string> { "Zoë" }) << KeyName(key);
        // The message is evaluated only when the check fails, and then pressed is not empty, so
        // front() has an element to return.
        EXPECT_TRUE(s.pressed.empty()) << KeyName(key) << " also reached " << s.pressed.front();
        // The field has lost focus, so the same key now reaches its button: Enter presses "take"
        // and Escape presses "back".
        s.h.Key(key);
        EXPECT_EQ(s.pressed.size(), 1u) << "the next press is the screen's again";
    }
}

TEST(KeyShortcut, TargetIsTheControlOnItsObject)
{
    ShortcutScene s;
    EXPECT_EQ(s.back.GetComponent<KeyShortcut>()->Target(), &s.back);
    // An object with a picture but no button leaves the shortcut without a target, which reads as
    // null.
    auto& bare = qvtest::PlacedObject(s.h, { 0, 0, 10, 10 });
    bare.AddComponent<ImageView>();
    EXPECT_EQ(bare.AddComponent<KeyShortcut>().Target(), nullptr) << "a picture takes no taps";
}

}
