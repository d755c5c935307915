/*
 * Pins down when a routine runs and what ends it: its body runs at once up to the first wait, goes
 * on in later frames, and stops with the object that owns it. Tests start a coroutine on a
 * component in a SceneHarness, step frames and compare what the body recorded. The lambda bodies
 * are kept in named variables because a lambda coroutine reads its captures through the closure
 * object, which has to live as long as the routine can still resume.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

struct Host : Component {
};

// Notes the frame on which each step of a routine ran.
Routine Waiter(Engine& e, std::vector<std::uint64_t>& frames, float seconds)
{
    // The coroutine holds references to the engine and the vector, not copies, so the caller keeps
    // both alive until the routine is done.
    frames.push_back(e.FrameCount());
    co_await WaitSeconds { seconds };
    frames.push_back(e.FrameCount());
}

TEST(Routine, RunsAtOnceThenResumesOnNextFrames)
{
    qvtest::SceneHarness h;
    auto& host = h.Add<Host>("host");
    std::vector<std::uint64_t> frames;
    auto body = [&]() -> Routine {
        frames.push_back(h.Engine().FrameCount());
        co_await NextFrame {};
        frames.push_back(h.Engine().FrameCount());
        co_await NextFrame {};
        frames.push_back(h.Engine().FrameCount());
    };
    auto handle = host.StartRoutine(body());
    EXPECT_EQ(frames, (std::vector<std::uint64_t> { 0 })) << "the body runs up to its first wait at once";
    // Two waits need two frames. The third step shows that a finished body is not resumed again.
    h.Step(3);
    EXPECT_EQ(frames, (std::vector<std::uint64_t> { 0, 1, 2 }));
    EXPECT_FALSE(handle.Running());
}

struct TimedCase {
    float seconds;
    std::uint64_t frame;
};
void PrintTo(const TimedCase& c, std::ostream* os) { *os << c.seconds << "s"; }
class RoutineSeconds : public ::testing::TestWithParam<TimedCase> { };

// With frames of 0.1 s, a wait of 0.25 s is still short at 0.2 and ends at 0.3, on frame 3. A wait
// of zero does not go on at once but on frame 1.
TEST_P(RoutineSeconds, ResumeExactlyOnTheFrameTheTimeIsReached)
{
    qvtest::SceneHarness h(0.1);
    auto& host = h.Add<Host>("host");
    std::vector<std::uint64_t> frames;
    (void)host.StartRoutine(Waiter(h.Engine(), frames, GetParam().seconds));
    // Forty frames are 4 s, longer than the longest case of 3 s, so a missing second entry means
    // the routine never resumed. The size is asserted first because frames[1] is read next.
    h.Step(40);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], GetParam().frame);
}

// Adding 0.1 ten times in double gives slightly less than 1, so the cases of 1 s and 3 s check
// that rounding does not push the resume one frame late, to 11 or 31.
INSTANTIATE_TEST_SUITE_P(Times, RoutineSeconds,
    ::testing::Values(TimedCase { 0.0f, 1 }, TimedCase { 0.1f, 1 }, TimedCase { 0.25f, 3 }, TimedCase { 1.0f, 10 },
        TimedCase { 3.0f, 30 }));

TEST(Routine, StopsWhenItsObjectBecomesInactive)
{
    qvtest::SceneHarness h;
    auto& host = h.Add<Host>("host");
    int steps = 0;
    auto body = [&]() -> Routine {
        for (;;) {
            ++steps;
            co_await NextFrame {};
        }
    };
    auto handle = host.StartRoutine(body());
    h.Step(2);
    // One pass inside StartRoutine and one in each of the two frames.
    EXPECT_EQ(steps, 3);
    host.GetSceneObject().SetActive(false);
    // The routine ends inside SetActive, with no frame needed in between.
    EXPECT_FALSE(handle.Running());
    host.GetSceneObject().SetActive(true);
    h.Step(3);
    EXPECT_EQ(steps, 3) << "reactivation does not bring it back";
    host.GetSceneObject().SetActive(false);
    EXPECT_THROW((void)host.StartRoutine(body()), std::logic_error) << "no routine on an inactive object";
    // Neither the stopped routine nor the refused one may stay in the engine's count.
    EXPECT_EQ(h.Engine().RunningRoutineCount(), 0u);
}

TEST(Routine, DisablingTheComponentDoesNotStopIt)
{
    qvtest::SceneHarness h;
    auto& host = h.Add<Host>("host");
    int steps = 0;
    auto body = [&]() -> Routine {
        for (;;) {
            ++steps;
            co_await NextFrame {};
        }
    };
    (void)host.StartRoutine(body());
    // Only the state of the object ends a routine. The component's own flag does not, so the count
    // still reaches 1 + 2 = 3.
    host.SetEnabled(false);
    h.Step(2);
    EXPECT_EQ(steps, 3);
}

TEST(Routine, AwaitsAnotherRoutineAndItsFailure)
{
    qvtest::SceneHarness h;
    auto& host = h.Add<Host>("host");
    std::vector<std::string> log;
    auto inner = [&](bool fail) -> Routine {
        log.push_back("inner begins");
        co_await NextFrame {};
        if (fail)
            throw std::runtime_error("inner failed");
        log.push_back("inner ends");
    };
    auto outer = [&](bool fail) -> Routine {
        log.push_back("outer begins");
        // Awaiting a routine runs it at once to its own first wait, so both "begins" lines are
        // there before any frame is stepped. When it ends, the outer one goes on in the same
        // frame, here frame 1.
        co_await inner(fail);
        log.push_back("outer resumes on frame " + std::to_string(h.Engine().FrameCount()));
    };
    (void)host.StartRoutine(outer(false));
    EXPECT_EQ(log, (std::vector<std::string> { "outer begins", "inner begins" }));
    h.Step(2);
    EXPECT_EQ(log, (std::vector<std::string> { "outer begins", "inner begins", "inner ends", "outer resumes on frame 1" }));

    log.clear();
    (void)host.StartRoutine(outer(true));
    h.Step(2);
    EXPECT_EQ(log, (std::vector<std::string> { "outer begins", "inner begins" }));
    // The failure also ends the outer routine at its co_await, so its resume line is missing, yet
    // the error is logged once and not once for each routine.
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Error, "inner failed"), 1u);
}

TEST(Routine, EndOfFrameResumesAfterUpdatesOfTheSameFrame)
{
    struct Counter : Component {
        int updates { 0 };
        void OnUpdate() override { ++updates; }
    };
    qvtest::SceneHarness h;
    auto& c = h.Add<Counter>("c");
    std::vector<int> seen;
    auto body = [&]() -> Routine {
        co_await EndOfFrame {};
        seen.push_back(c.updates);
        co_await EndOfFrame {};
        seen.push_back(c.updates);
    };
    (void)c.StartRoutine(body());
    // Each wait ends after the OnUpdate of one frame, so the first sees 1 update. The second wait,
    // begun at the end of frame 1, holds until the end of frame 2 and sees 2.
    h.Step(2);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2 }));
}

TEST(Routine, WaitsForARoutineStartedElsewhere)
{
    qvtest::SceneHarness h;
    auto& host = h.Add<Host>("host");
    std::uint64_t resumedOn = 0;
    auto slow = [&]() -> Routine { co_await WaitSeconds { 0.05f }; };
    auto handle = host.StartRoutine(slow());
    auto waiter = [&]() -> Routine {
        // Here the awaited routine is already running on the host, and the handle only lets this
        // one wait for its end.
        co_await handle;
        resumedOn = h.Engine().FrameCount();
    };
    (void)host.StartRoutine(waiter());
    h.Step(6);
    EXPECT_EQ(resumedOn, 3u);
}

}

namespace {

enum class SelfEnd { Deactivate, DestroyObjectNow, DestroyComponentNow, DestroyObjectLater };

struct SelfEndCase {
    const char* name;
    SelfEnd how;
    // A destruction asked between frames takes effect at the end of the next.
    bool resumesOnceWhenStartedBetweenFrames { false };
};
void PrintTo(const SelfEndCase& c, std::ostream* os) { *os << c.name; }
class RoutineEndingItsOwner : public ::testing::TestWithParam<SelfEndCase> { };

TEST_P(RoutineEndingItsOwner, RunsToItsNextWaitAndNeverResumes)
{
    // Both starting points matter: with atOnce the body ends its owner inside StartRoutine,
    // between frames, otherwise while a frame is being run.
    for (bool atOnce : { true, false }) {
        qvtest::SceneHarness h;
        auto& host = h.Add<Host>("host");
        std::vector<std::string> steps;
        auto body = [&](Host& self) -> Routine {
            steps.push_back("before");
            switch (GetParam().how) {
            case SelfEnd::Deactivate:
                self.GetSceneObject().SetActive(false);
                break;
            case SelfEnd::DestroyObjectNow:
                self.GetEngine().DestroyImmediate(self.GetSceneObject());
                break;
            case SelfEnd::DestroyComponentNow:
                self.GetEngine().DestroyImmediate(self);
                break;
            case SelfEnd::DestroyObjectLater:
                self.GetEngine().Destroy(self.GetSceneObject());
                break;
            }
            // Like a hook, the step may still use its component until it waits.
            steps.push_back(self.Enabled() ? "after" : "after, disabled");
            co_await NextFrame {};
            steps.push_back("resumed");
        };
        // Puts one wait ahead of the body, so that its first part runs inside frame 1.
        auto later = [&]() -> Routine {
            co_await NextFrame {};
            co_await body(host);
        };
        auto handle = host.StartRoutine(atOnce ? body(host) : later());
        h.Step(4);
        // "after" without "disabled" in all cases: deactivating or destroying the owner leaves the
        // component's own enabled flag set.
        std::vector<std::string> expected { "before", "after" };
        // A delayed destruction asked between frames happens at the end of frame 1, and the resume
        // in frame 1 comes before it. Asked within a frame, it happens at the end of that same
        // frame, before the next resume.
        if (atOnce && GetParam().resumesOnceWhenStartedBetweenFrames)
            expected.push_back("resumed");
        EXPECT_EQ(steps, expected) << (atOnce ? "started between frames" : "in a frame");
        // The handle outlives the host, which may be destroyed by now, and can still be asked.
        EXPECT_FALSE(handle.Running());
        EXPECT_EQ(h.Engine().RunningRoutineCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RoutineEndingItsOwner,
    ::testing::Values(SelfEndCase { "Deactivate", SelfEnd::Deactivate }, SelfEndCase { "DestroyObjectNow", SelfEnd::DestroyObjectNow },
        SelfEndCase { "DestroyComponentNow", SelfEnd::DestroyComponentNow },
        SelfEndCase { "DestroyObjectLater", SelfEnd::DestroyObjectLater, true }),
    [](const auto& info) { return std::string(info.param.name); });

}
