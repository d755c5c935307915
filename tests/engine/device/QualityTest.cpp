/*
 * Checks that an anti-aliasing request snaps to 0, 2, 4 or 8, with ties such as 3 going up, and
 * that the default is 2.
 */
#include <gtest/gtest.h>

#include "engine/device/Quality.h"

using namespace engine;

namespace {

TEST(Quality, AntiAliasingTakesTheNearestSupportedLevel)
{
    const std::pair<int, int> cases[] = { { 0, 0 }, { 2, 2 }, { 4, 4 }, { 8, 8 }, { 1, 2 }, { 3, 4 }, { 5, 4 },
        { 6, 8 }, { 16, 8 }, { -1, 0 } };
    Quality q;
    EXPECT_EQ(q.AntiAliasing(), 2);
    for (auto [in, out] : cases) {
        q.SetAntiAliasing(in);
        EXPECT_EQ(q.AntiAliasing(), out) << in;
    }
}

}
