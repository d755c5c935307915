/*
 * Builds pictures over a shared 4 x 2 texture and checks the defaults, the derived UV rectangle
 * and the arguments that the constructor refuses.
 */
#include "engine/gfx/Picture.h"

#include <stdexcept>

#include <gtest/gtest.h>

using engine::Texture;

TEST(Picture, SharesTheTextureAndDefaultsTo100PixelsPerUnit)
{
    auto tex = std::make_shared<Texture>(4, 2);
    auto picture = engine::Picture::Create(tex, "VISAGE");
    EXPECT_EQ(picture->GetTexture(), tex);
    EXPECT_EQ(picture->PixelsPerUnit(), 100.0f);
    EXPECT_EQ(picture->Name(), "VISAGE");
    EXPECT_EQ(picture->GetRect(), (engine::Rect { 0, 0, 4, 2 }));
    EXPECT_EQ(picture->Pivot(), (engine::Vec2 { 0.5f, 0.5f }));

    engine::Picture part(tex, { 1, 0, 2, 1 }, { 0, 0 }, 50);
    // Pixels divided by texture size: x 1/4, y 0/2, width 2/4, height 1/2.
    EXPECT_EQ(part.UV(), (engine::Rect { 0.25f, 0, 0.5f, 0.5f }));
    // Starting at x 3 with width 2 ends at 5, past the texture's width of 4.
    EXPECT_THROW(engine::Picture(tex, { 3, 0, 2, 1 }), std::invalid_argument);
    EXPECT_THROW(engine::Picture(nullptr, { 0, 0, 1, 1 }), std::invalid_argument);
    EXPECT_THROW(engine::Picture(tex, { 0, 0, 1, 1 }, {}, 0), std::invalid_argument);
}
