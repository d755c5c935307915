#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

// Deferred routines: C++20 coroutines that the frame loop runs in steps on a
// component. A routine waits with
//   co_await NextFrame{};        resumes in the next frame's routine step
//   co_await EndOfFrame{};       resumes after this frame's drawing
//   co_await WaitSeconds{2.0f};  resumes on the first frame whose frame-loop
//                                time has reached the start time plus 2 s
//   co_await OtherRoutine();     runs the other routine at once, resumes when
//                                it has ended (its failure propagates here)
//   co_await handle;             waits for a routine started elsewhere
namespace engine {

struct NextFrame { };
struct EndOfFrame { };
struct WaitSeconds {
    float seconds { 0 };
};

namespace detail {
struct RoutineState;
}

// Identifies a started routine; empty when it could not be started.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s)
        : state_(std::move(s))
    {
    }
    bool Running() const;
    void Stop();

private:
    friend class Routine;
    std::weak_ptr<detail::RoutineState> state_;
};

class [[nodiscard]] Routine {
public:
    enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, Handle };

    struct promise_type {
        WaitKind wait { WaitKind::None };
        std::uint64_t waitFrame { 0 };
        double waitUntil { 0 };
        std::weak_ptr<detail::RoutineState> waitFor;
        std::coroutine_handle<promise_type> parent;
        std::coroutine_handle<promise_type> child;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                if (auto p = h.promise().parent) {
                    p.promise().child = {};
                    return p;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept { }
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(EndOfFrame);
        std::suspend_always await_transform(WaitSeconds);
        std::suspend_always await_transform(const RoutineHandle&);

        // Owns the nested routine's frame for as long as the parent waits on it.
        struct NestedAwaiter {
            std::coroutine_handle<promise_type> nested;
            explicit NestedAwaiter(std::coroutine_handle<promise_type> h)
                : nested(h)
            {
            }
            NestedAwaiter(NestedAwaiter&& o) noexcept
                : nested(std::exchange(o.nested, {}))
            {
            }
            NestedAwaiter(const NestedAwaiter&) = delete;
            ~NestedAwaiter()
            {
                if (nested)
                    nested.destroy();
            }
            bool await_ready() { return !nested || nested.done(); }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h)
            {
                h.promise().child = nested;
                nested.promise().parent = h;
                return nested;
            }
            void await_resume()
            {
                if (nested && nested.promise().error)
                    std::rethrow_exception(nested.promise().error);
            }
        };
        NestedAwaiter await_transform(Routine&& nested);
        NestedAwaiter await_transform(Routine& nested) { return await_transform(std::move(nested)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h)
        : handle_(h)
    {
    }
    Routine(Routine&& o) noexcept
        : handle_(std::exchange(o.handle_, {}))
    {
    }
    Routine& operator=(Routine&& o) noexcept
    {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    bool Valid() const { return bool(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    void Reset()
    {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    Handle handle_ {};
};

}
