/*
 * Creates and destroys textures to exercise the pixel buffer pool behind them, mostly by comparing
 * GetStats before and after. The counters are shared by the whole process, so the tests work with
 * differences and call Trim first where leftover buffers would change the result. Scopes matter
 * here: a buffer can be reused only once the texture holding it is gone.
 */
#include "engine/gfx/PixelPool.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gfx/Texture.h"

using engine::Texture;

TEST(PixelPool, ReusesReleasedBuffersOfTheSameSize)
{
    engine::PixelPool::Trim();
    auto before = engine::PixelPool::GetStats();
    {
        Texture a(37, 11);
    }
    {
        // b takes the buffer that a gave back; c is alive at the same time and needs a new one.
        // That makes two system buffers for three textures, 2 * 1628 = 3256 bytes.
        Texture b(37, 11);
        Texture c(37, 11);
    }
    auto after = engine::PixelPool::GetStats();
    EXPECT_EQ(after.acquired - before.acquired, 3u);
    EXPECT_EQ(after.reused - before.reused, 1u);
    EXPECT_EQ(after.systemBytes - before.systemBytes, 2u * 37u * 11u * 4u);
}

TEST(PixelPool, KeepsOnlyAFewBuffersOfOneSize)
{
    engine::PixelPool::Trim();
    {
        // Five textures alive together need five separate buffers, which are then released
        // together when the vector goes.
        std::vector<std::unique_ptr<Texture>> many;
        for (int i = 0; i < 5; ++i)
            many.push_back(std::make_unique<Texture>(23, 19));
    }
    auto before = engine::PixelPool::GetStats();
    {
        std::vector<std::unique_ptr<Texture>> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(std::make_unique<Texture>(23, 19));
    }
    auto after = engine::PixelPool::GetStats();
    EXPECT_EQ(after.reused - before.reused, engine::PixelPool::MAX_PER_SIZE);
}

// Past one 12-megapixel buffer, released ones go back to the system: the
// pool serves the next slider step, it does not hoard photos.
TEST(PixelPool, HoldsNoMoreThanItsTotalInBuffers)
{
    engine::PixelPool::Trim();
    {
        Texture a(4032, 3024);
        Texture b(4032, 3024);
    }
    auto before = engine::PixelPool::GetStats();
    {
        Texture a(4032, 3024);
        Texture b(4032, 3024);
    }
    auto after = engine::PixelPool::GetStats();
    // Guards the premise: one such buffer is 48,771,072 bytes, and if the limit ever grew to hold
    // two, the single reuse expected below would be wrong.
    static_assert(std::size_t(4032) * 3024 * 4 * 2 > engine::PixelPool::MAX_POOLED_BYTES);
    EXPECT_EQ(after.reused - before.reused, 1u);
    engine::PixelPool::Trim();
}

TEST(PixelPool, RecycledBuffersStartClearForClearedTextures)
{
    {
        Texture dirty(5, 5);
        std::fill(dirty.Data().begin(), dirty.Data().end(), std::uint8_t(0xAB));
    }
    // The same size as dirty, so the pool can hand back the buffer filled with 0xAB.
    Texture fresh(5, 5);
    for (std::uint8_t b : fresh.Data())
        EXPECT_EQ(b, 0);
}

TEST(PixelPool, IsSafeAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                // Widths run from 16 to 20 and overlap between threads, so they compete for the
                // same sizes. The tag written to a must survive taking b; a buffer handed to two
                // owners could lose it.
                Texture a(16 + (i + t) % 5, 8);
                a.Data()[0] = std::uint8_t(t);
                Texture b(16, 8 + i % 3);
                EXPECT_EQ(a.Data()[0], std::uint8_t(t));
            }
        });
    }
    for (auto& th : threads)
        th.join();
}
