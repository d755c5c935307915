#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

#include "engine/gfx/Texture.h"
#include "frontend/TextureCache.h"

using namespace engine;
using frontend::TextureCache;

namespace {

// A software renderer on a 1x1 surface: what a cached texture shows is
// what a copy of it leaves in that pixel.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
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

    Color32 Shown(const std::shared_ptr<Texture>& t)
    {
        SDL_Texture* sdl = cache_->Get(t);
        EXPECT_NE(sdl, nullptr);
        SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, sdl, nullptr, nullptr);
        SDL_RenderFlush(renderer_);
        auto* p = static_cast<const std::uint8_t*>(surface_->pixels);
        return { p[0], p[1], p[2], p[3] };
    }

    static std::shared_ptr<Texture> Solid(Color32 c)
    {
        auto t = std::make_shared<Texture>(1, 1);
        Fill(*t, c);
        return t;
    }
    static void Fill(Texture& t, Color32 c)
    {
        auto d = t.Data();
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
        d[3] = c.a;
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
    EXPECT_EQ(Shown(t), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 1u);

    // Written but not applied: the upload stays as it was.
    Fill(*t, { 0, 0, 255, 255 });
    EXPECT_EQ(Shown(t), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 1u);

    t->Apply();
    EXPECT_EQ(Shown(t), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(Shown(t), (Color32 { 0, 0, 255, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 2u);
    EXPECT_EQ(cache_->Size(), 1u);
}

TEST_F(TextureCacheTest, EachTextureHasItsOwnUploadAndDroppedOnesAreFreed)
{
    auto a = Solid({ 255, 0, 0, 255 });
    auto b = Solid({ 0, 255, 0, 255 });
    EXPECT_EQ(Shown(a), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(Shown(b), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(cache_->Size(), 2u);

    b.reset();
    cache_->Prune();
    EXPECT_EQ(cache_->Size(), 1u);
    EXPECT_EQ(Shown(a), (Color32 { 255, 0, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 2u);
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
    Fill(storage, { 0, 255, 0, 255 });
    std::shared_ptr<Texture> second(std::make_shared<int>(2), &storage);
    EXPECT_EQ(Shown(second), (Color32 { 0, 255, 0, 255 }));
    EXPECT_EQ(cache_->UploadCount(), 2u);
    EXPECT_EQ(cache_->Size(), 1u);
}

TEST_F(TextureCacheTest, NothingForNoTexture)
{
    EXPECT_EQ(cache_->Get(nullptr), nullptr);
    EXPECT_EQ(cache_->UploadCount(), 0u);
}
