/*
 * Places a label, changes its properties and reads the resulting draw command back from the UI
 * system, first as set, then non-interactable, then disabled.
 */
#include <gtest/gtest.h>

#include "engine/ui/DrawList.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

TEST(Label, DrawsItsTextInItsRectWithSizeColourAndAlignment)
{
    qvtest::SceneHarness h;
    auto& label = qvtest::PlacedControl<Label>(h, { 20, 30, 120, 24 }, nullptr, "Hello");
    label.SetFontSize(18);
    label.SetTextColor({ 1, 0, 0, 1 });
    label.SetAlignment(TextAlign::Center);
    // Replaces the text given at construction, so the command must carry the latest value.
    label.SetText("Bonjour");
    h.Step();
    DrawList dl;
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    auto& c = dl.commands[0];
    EXPECT_EQ(c.kind, DrawCommand::Kind::Text);
    EXPECT_EQ(c.text, "Bonjour");
    EXPECT_EQ(c.rect, (Rect { 20, 30, 120, 24 }));
    EXPECT_EQ(c.fontSize, 18.0f);
    EXPECT_EQ(c.color, (Color { 1, 0, 0, 1 }));
    EXPECT_EQ(c.align, TextAlign::Center);

    label.SetInteractable(false);
    // The same draw list is passed again; a count of one shows that building replaces the earlier
    // commands instead of appending to them.
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    EXPECT_EQ(dl.commands[0].color, UiPainter::DimText({ 1, 0, 0, 1 }));

    label.SetEnabled(false);
    h.Engine().Ui().BuildDrawList(dl);
    EXPECT_TRUE(dl.commands.empty()) << "a disabled label draws nothing";
}

}
