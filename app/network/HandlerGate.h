#pragma once

#include <memory>
#include <mutex>

// The way socket completions reach their handler. The handler's owner closes
// the gate before the handler goes; Close waits for a call in progress, so no
// completion ever runs on a handler that is gone.
template<class Handler>
class HandlerGate {
public:
    explicit HandlerGate(Handler* target)
        : target_(target)
    {
    }
    static std::shared_ptr<HandlerGate> Make(Handler* target) { return std::make_shared<HandlerGate>(target); }

    // Runs f on the handler unless the gate is closed; true when it ran.
    template<class F>
    bool Call(F&& f)
    {
        std::lock_guard lock(mutex_);
        if (!target_)
            return false;
        f(*target_);
        return true;
    }
    void Close()
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }
    bool IsOpen() const
    {
        std::lock_guard lock(mutex_);
        return target_ != nullptr;
    }

private:
    // Recursive: a handler may start the next step, which may fail at once
    // and report through the same gate.
    mutable std::recursive_mutex mutex_;
    Handler* target_;
};
