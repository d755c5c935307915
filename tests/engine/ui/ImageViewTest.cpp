/*
 * Draws one image view three times, first without a picture, then with a tinted one, then keeping
 * its aspect, and checks the single draw command that results.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/gfx/Picture.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixtures.h"

using namespace engine;

namespace {

TEST(ImageView, DrawsThePictureRectangleOfItsTexture)
{
    qvtest::SceneHarness h;
    auto texture = std::make_shared<Texture>(4, 2);
    // The right half of the 4 x 2 texture, so its UV starts at 2/4 and is 2/4 wide.
    auto picture = std::make_shared<Picture>(texture, Rect { 2, 0, 2, 2 });
    auto& view = qvtest::PlacedControl<ImageView>(h, { 10, 10, 100, 50 });
    h.Step();
    DrawList dl;
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    EXPECT_EQ(dl.commands[0].kind, DrawCommand::Kind::Rect) << "without a picture: a panel in the tint";

    view.SetPicture(picture);
    view.SetTint({ 1, 0.5f, 0.5f, 1 });
    // The same list is passed again; a count that stays at 1 shows that building replaces the
    // earlier commands.
    h.Engine().Ui().BuildDrawList(dl);
    ASSERT_EQ(dl.commands.size(), 1u);
    auto& c = dl.commands[0];
    EXPECT_EQ(c.kind, DrawCommand::Kind::Texture);
    EXPECT_EQ(c.texture.get(), texture.get());
    EXPECT_EQ(c.uv, (Rect { 0.5f, 0, 0.5f, 1 }));
    EXPECT_EQ(c.rect, (Rect { 10, 10, 100, 50 }));
    EXPECT_EQ(c.color, (Color { 1, 0.5f, 0.5f, 1 }));

    view.SetPreserveAspect(true);
    h.Engine().Ui().BuildDrawList(dl);
    // The 2 x 2 picture is limited by the height of 50, and centring gives x = 10 + (100 - 50) / 2
    // = 35.
    EXPECT_EQ(dl.commands[0].rect, (Rect { 35, 10, 50, 50 })) << "a square picture letterboxed in a wide rect";
}

}
