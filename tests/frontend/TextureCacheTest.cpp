#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/Texture.h"
#include "frontend/TextureCache.h"

using namespace engine;
using frontend::TextureCache;

namespace {

constexpr int SURFACE = 16;

// A software renderer on a small surface: what an upload holds is what a
// copy of it at its own size leaves there, top row first.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, SURFACE, SURFACE, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        cache_ = std::make_unique<TextureCache>(renderer_);
    }
    void TearDown() override
    {
        cache_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }

    // The upload's pixels, rows top-down.
    std::vector<Color32> Pixels(TextureCache::Upload u)
    {
        EXPECT_TRUE(u);
        if (!u)
            return {};
        SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_NONE);
        SDL_Rect dst { 0, 0, u.width, u.height };
        SDL_RenderCopy(renderer_, u.texture, nullptr, &dst);
        SDL_RenderFlush(renderer_);
        SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
        std::vector<Color32> out;
        for (int y = 0; y < u.height; ++y)
            for (int x = 0; x < u.width; ++x) {
                auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
                out.push_back({ p[0], p[1], p[2], p[3] });
            }
        return out;
    }
    Color32 Shown(const std::shared_ptr<Texture>& t) { return Pixels(cache_->Get(t)).at(0); }

    static std::shared_ptr<Texture> Solid(Color32 c, int w = 1, int h = 1)
    {
        auto t = std::make_shared<Texture>(w, h);
        Fill(*t, c);
        return t;
    }
    static void Fill(Texture& t, Color32 c)
    {
        auto d = t.Data();
        for (std::size_t i = 0; i < d.size(); i += 4) {
            d[i] = c.r;
            d[i + 1] = c.g;
            d[i + 2] = c.b;
            d[i + 3] = c.a;
        }
    }

    SDL_Surface* surface_ { nullptr };
    SDL_Renderer* renderer_ { nullptr };
    std::unique_ptr<TextureCache> cache_;
};

}

TEST_F(TextureCacheTest, UploadsOnceAndAgainOnlyAfterApply)
{
    auto t = Solid({ 255, 0, 0, 255 });
    EXPECT_EQ(Shown(t), (Color32 { 255, 0, 0, 255 }));
    cache_->Prune();
    EXPECT_EQ(Shown(t), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 1u);

    // Written but not applied: the upload stays as it was.
    Fill(*t, { 0, 0, 255, 255 });
    EXPECT_EQ(Shown(t), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 1u);

    t->Apply();
    cache_->Prune();
    EXPECT_EQ(Shown(t), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(Shown(t), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 2u);
    EXPECT_EQ(cache_->Size(), 1u);
    EXPECT_EQ(cache_->CreateCount(), 1u);
}

TEST_F(TextureCacheTest, KeepsOnlyWhatTheLastFrameDrew)
{
    auto a = Solid({ 255, 0, 0, 255 }, 2, 2);
    auto b = Solid({ 0, 255, 0, 255 }, 3, 1);
    EXPECT_EQ(Shown(a), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(Shown(b), (Color32 { 0, 255, 0, 255 }));
    cache_->Prune();
    EXPECT_EQ(cache_->Size(), 2u);
    EXPECT_EQ(cache_->HeldBytes(), std::size_t(4 * 4 + 3 * 4));

    // The next frame draws a only; b is still held by someone, not drawn.
    EXPECT_EQ(Shown(a), (Color32 { 255, 0, 0, 255 }));
    cache_->Prune();
    EXPECT_EQ(cache_->Size(), 1u);
    EXPECT_EQ(cache_->HeldBytes(), std::size_t(4 * 4));
    EXPECT_EQ(cache_->UploadCount(), 2u);
}

// A slider step replaces the preview with a new texture of the same size.
TEST_F(TextureCacheTest, ANewPictureOfTheSameSizeTakesOverTheTextureOfOneNoLongerDrawn)
{
    auto first = Solid({ 255, 0, 0, 255 }, 4, 3);
    EXPECT_EQ(Shown(first), (Color32 { 255, 0, 0, 255 }));
    cache_->Prune();
    first.reset();
    auto second = Solid({ 0, 255, 0, 255 }, 4, 3);
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    cache_->Prune();
    EXPECT_EQ(cache_->UploadCount(), 2u);
    EXPECT_EQ(cache_->CreateCount(), 1u);
    EXPECT_EQ(cache_->Size(), 1u);

    // Two pictures drawn in one frame each keep their own.
    auto third = Solid({ 0, 0, 255, 255 }, 4, 3);
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(Shown(third), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(cache_->CreateCount(), 2u);

    // Another size gets a texture of its own.
    auto other = Solid({ 9, 9, 9, 255 }, 3, 4);
    EXPECT_EQ(Shown(other), (Color32 { 9, 9, 9, 255 }));
    EXPECT_EQ(cache_->CreateCount(), 3u);
    cache_->Prune();

    // A new picture drawn before others of its size that are still held
    // takes none of theirs: they keep their uploads.
    auto fourth = Solid({ 5, 5, 5, 255 }, 4, 3);
    auto uploads = cache_->UploadCount();
    EXPECT_EQ(Shown(fourth), (Color32 { 5, 5, 5, 255 }));
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(Shown(third), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(cache_->UploadCount(), uploads + 1);
    EXPECT_EQ(cache_->CreateCount(), 4u);
}

TEST_F(TextureCacheTest, NewTextureAtAFreedOnesAddressIsUploadedAfresh)
{
    // The allocator may hand a freed texture's address to the next one, at
    // the same version; aliasing pointers with separate owners stage that.
    Texture storage(1, 1);
    Fill(storage, { 255, 0, 0, 255 });
    {
        std::shared_ptr<Texture> first(std::make_shared<int>(1), &storage);
        EXPECT_EQ(Shown(first), (Color32 { 255, 0, 0, 255 }));
    }
    cache_->Prune();
    Fill(storage, { 0, 255, 0, 255 });
    std::shared_ptr<Texture> second(std::make_shared<int>(2), &storage);
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 2u);
    EXPECT_EQ(cache_->Size(), 1u);
}

TEST_F(TextureCacheTest, APictureDrawnSmallerGoesUpAtTheDrawnSizeTopRowFirst)
{
    // 4x2, rows bottom-up: the bottom row is red and green halves, the top
    // row blue and white halves.
    auto t = std::make_shared<Texture>(4, 2);
    const Color32 bottom[4] = { { 200, 0, 0, 255 }, { 100, 0, 0, 255 }, { 0, 40, 0, 255 }, { 0, 60, 0, 255 } };
    const Color32 top[4] = { { 0, 0, 10, 255 }, { 0, 0, 30, 255 }, { 255, 255, 255, 255 }, { 255, 255, 255, 255 } };
    auto d = t->Data();
    for (int x = 0; x < 4; ++x) {
        std::memcpy(&d[std::size_t(x) * 4], &bottom[x], 4);
        std::memcpy(&d[16 + std::size_t(x) * 4], &top[x], 4);
    }
    auto u = cache_->Get(t, 2, 2);
    ASSERT_EQ(u.width, 2);
    ASSERT_EQ(u.height, 2);
    EXPECT_EQ(Pixels(u), (std::vector<Color32> { { 0, 0, 20, 255 }, { 255, 255, 255, 255 }, { 150, 0, 0, 255 }, { 0, 50, 0, 255 } }));

    // Drawn larger than it is: its own size.
    cache_->Prune();
    u = cache_->Get(t, 40, 20);
    EXPECT_EQ(u.width, 4);
    EXPECT_EQ(u.height, 2);
    EXPECT_EQ(Pixels(u)[0], top[0]);
    EXPECT_EQ(Pixels(u)[4], bottom[0]);

    // Drawn twice in one frame: the larger of the two.
    cache_->Prune();
    EXPECT_EQ(cache_->Get(t, 1, 1).width, 1);
    EXPECT_EQ(cache_->Get(t, 2, 1).width, 2);
    EXPECT_EQ(cache_->Get(t, 1, 1).width, 2);
}

TEST_F(TextureCacheTest, NoUploadHasMorePixelsThanTheLimit)
{
    cache_->SetPixelLimit(2 * 8 * 8);
    auto t = Solid({ 7, 8, 9, 255 }, 64, 48);
    auto u = cache_->Get(t, 64, 48);
    EXPECT_LE(u.width * u.height, 2 * 8 * 8);
    EXPECT_GE(u.width * u.height, 8 * 8);
    EXPECT_NEAR(double(u.width) / u.height, 64.0 / 48.0, 0.2);
    EXPECT_EQ(Pixels(u)[0], (Color32 { 7, 8, 9, 255 }));
}

TEST_F(TextureCacheTest, NothingForNoTexture)
{
    EXPECT_FALSE(cache_->Get(nullptr));
    EXPECT_EQ(cache_->UploadCount(), 0u);
}
