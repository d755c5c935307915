/*
 * Checks on a stepped engine that a coroutine waiting for n frames resumes on frame n, and that
 * zero and negative counts resume it at frame 0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/utils/WaitFor.h"
#include "tests/support/SceneHarness.h"

namespace {

TEST(WaitFor, FramesResumesTheWaiterOnTheNthFrame)
{
    struct Host : engine::Component {
    };
    for (int n : { 3, 1, 0, -1 }) {
        qvtest::SceneHarness h;
        auto& host = h.Add<Host>("host");
        // No expected count is 99, so a waiter that never resumes fails.
        std::uint64_t resumed = 99;
        auto waiter = [&]() -> engine::Routine {
            co_await Tamrix::Helper::WaitFor::Frames(n);
            resumed = h.Engine().FrameCount();
        };
        (void)host.StartRoutine(waiter());
        h.Step(5);
        EXPECT_EQ(resumed, std::uint64_t(std::max(n, 0))) << "Frames(" << n << ")";
    }
}

}
