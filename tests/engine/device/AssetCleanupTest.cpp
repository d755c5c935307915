/*
 * Checks that a clean-up request runs the registered handlers before it returns, in the order they
 * were added, even when one throws or changes the list during the run. The first test makes its
 * own AssetCleanup and watches the PixelPool, whose state is shared by the whole process. The
 * others use the one in the harness's device services.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/device/AssetCleanup.h"
#include "engine/gfx/PixelPool.h"
#include "engine/gfx/Texture.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// After editing a 12-megapixel photo the pool holds its released buffers;
// a clean-up hands them back rather than keep them for a reuse that may
// never come, except one between two slider steps, which asks to keep them.
TEST(AssetCleanup, GivesTheBuffersKeptForReuseBackUnlessAskedToKeepThem)
{
    for (auto pools : { AssetCleanup::Pools::Trim, AssetCleanup::Pools::Keep }) {
        SCOPED_TRACE(AssetCleanup::PoolsName(pools));
        // Empties the shared pool, so that a buffer found there later in the round can only be the
        // photo's.
        PixelPool::Trim();
        AssetCleanup assets;
        auto photo = std::make_shared<Texture>(4000, 3000);
        assets.AddHandler([&] { photo.reset(); });
        assets.Request(pools);
        ASSERT_FALSE(photo);
        EXPECT_EQ(assets.RequestCount(), 1u);
        auto before = PixelPool::GetStats();
        auto next = std::make_shared<Texture>(4000, 3000);
        // The second texture has the photo's size, so it can take over the photo's buffer if the
        // pool still has it: one reuse with Keep, none with Trim.
        EXPECT_EQ(PixelPool::GetStats().reused - before.reused, pools == AssetCleanup::Pools::Keep ? 1u : 0u);
    }
}

TEST(AssetCleanup, RequestsAreCountedAndRunTheHandlersInOrder)
{
    qvtest::SceneHarness h;
    auto& assets = *h.Device().assets;
    std::vector<int> ran;
    int first = assets.AddHandler([&] { ran.push_back(1); });
    assets.AddHandler([&] { ran.push_back(2); });
    EXPECT_EQ(assets.RequestCount(), 0u);
    assets.Request();
    assets.Request();
    // Counts requests, not handler runs: two requests with two handlers give 2 here and four
    // entries in ran.
    EXPECT_EQ(assets.RequestCount(), 2u);
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 1, 2 }));
    assets.RemoveHandler(first);
    ran.clear();
    assets.Request();
    EXPECT_EQ(ran, (std::vector<int> { 2 }));
}

TEST(AssetCleanup, AHandlerMayRemoveItselfAndAFailingOneDoesNotStopTheRest)
{
    qvtest::SceneHarness h;
    auto& assets = *h.Device().assets;
    int self = 0;
    int later = 0;
    // Captures self by reference because the id is known only once AddHandler has returned, which
    // is before any request runs the handler.
    self = assets.AddHandler([&] { assets.RemoveHandler(self); });
    assets.AddHandler([] { throw std::runtime_error("cache gone"); });
    assets.AddHandler([&] { ++later; });
    assets.Request();
    assets.Request();
    EXPECT_EQ(later, 2);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "cache gone"), 2u);
}

TEST(AssetCleanup, AHandlerRemovedByAnEarlierOneDoesNotRunAndAnAddedOneWaits)
{
    qvtest::SceneHarness h;
    auto& assets = *h.Device().assets;
    std::vector<int> ran;
    // The second handler's owner goes away when the first runs.
    auto owner = std::make_unique<int>(2);
    int second = 0;
    assets.AddHandler([&] {
        ran.push_back(1);
        assets.RemoveHandler(second);
        owner.reset();
        assets.AddHandler([&] { ran.push_back(3); });
    });
    second = assets.AddHandler([&] { ran.push_back(*owner); });
    assets.Request();
    // A 2 would mean the removed handler still ran, on an emptied owner. A 3 would mean the new
    // handler ran within the request that added it.
    EXPECT_EQ(ran, (std::vector<int> { 1 }));
}

}
