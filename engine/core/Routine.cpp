/*
 * Records what a routine waits for and lets a handle query or stop it. Each wait is written into
 * the promise of the routine that awaits, together with the current frame number, before it
 * suspends. A nested routine records no wait in its parent: its frame passes to the awaiter, which
 * runs it at once.
 */
#include "engine/core/Routine.h"

#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/RoutineState.h"

namespace engine {

namespace {
Engine& CurrentEngine()
{
    auto* e = Engine::Current();
    if (!e)
        throw std::logic_error("A routine waited with no engine running");
    return *e;
}
}

bool RoutineHandle::Running() const
{
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
}

void RoutineHandle::Stop()
{
    // A routine may stop itself through its own handle. Destroying a coroutine that is not
    // suspended is undefined, so while it runs only the flag is set.
    if (auto s = state_.lock()) {
        s->stopped = true;
        if (!s->running)
            s->DestroyFrames();
    }
}

std::suspend_always Routine::promise_type::await_transform(NextFrame)
{
    wait = WaitKind::NextFrame;
    waitFrame = CurrentEngine().FrameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(EndOfFrame)
{
    wait = WaitKind::EndOfFrame;
    waitFrame = CurrentEngine().FrameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w)
{
    auto& e = CurrentEngine();
    wait = WaitKind::Seconds;
    waitFrame = e.FrameCount();
    // Measured in frame-loop time: 2 seconds awaited at time 10 gives 12.
    waitUntil = e.Time() + double(w.seconds);
    return {};
}

std::suspend_always Routine::promise_type::await_transform(const RoutineHandle& h)
{
    wait = WaitKind::Handle;
    waitFrame = CurrentEngine().FrameCount();
    // Held weakly, so waiting does not keep the other routine's record alive.
    waitFor = h.state_;
    return {};
}

Routine::promise_type::NestedAwaiter Routine::promise_type::await_transform(Routine&& nested)
{
    return NestedAwaiter { nested.Release() };
}

}
