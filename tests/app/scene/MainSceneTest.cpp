#include <gtest/gtest.h>

#include <algorithm>

#include "app/scene/MainScene.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

TEST(MainScene, ShowsABackgroundOverTheScreenAndTheTitleInTheMiddle)
{
    qvtest::SceneHarness h;
    h.Engine().Ui().SetScreenSize({ 1280, 800 });
    h.Engine().LoadScene(BuildMainScene);
    h.Step();

    DrawList list;
    h.Engine().Ui().BuildDrawList(list);
    ASSERT_EQ(list.commands.size(), 2u);
    const auto& background = list.commands[0];
    EXPECT_EQ(background.kind, DrawCommand::Kind::Rect);
    EXPECT_EQ(background.rect, (Rect { 0, 0, 1280, 800 }));
    const auto& title = list.commands[1];
    EXPECT_EQ(title.kind, DrawCommand::Kind::Text);
    EXPECT_EQ(title.text, "Quorvantelis");
    EXPECT_EQ(title.align, TextAlign::Center);
    EXPECT_FLOAT_EQ(title.rect.x + title.rect.width / 2, 640);
    EXPECT_FLOAT_EQ(title.rect.y + title.rect.height / 2, 400);
}
